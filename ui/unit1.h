#pragma once

#include <QColor>
#include <QMainWindow>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "model/markov_model.h"
#include "ui/made_at_first_use.h"

namespace Ui {
class TForm1;
}
class QAction;
class QDragEnterEvent;
class QDropEvent;
class QUrl;
class QColorDialog;
class QFileDialog;
class QFrame;
class QLabel;
class QLineEdit;
class QMenuBar;
class QPushButton;
class QTableWidget;
class TextBox;
class DeferredClose;
class AnalysisWindow;
struct AnalysisSnapshot;

// The main window. It carries the analysis state and operations, and its widgets are the stores they
// read and write: Memo1 the observation list, Memo2 the output list, StringGrid2 the transition table,
// Edit1..Edit4 the bounds and LabeledEdit1 the trajectory length. Ctrl+C in StringGrid2 puts the
// selected cells on the clipboard as tab-separated lines, headers included when selected.
class TForm1 : public QMainWindow, public markov::MarkovModel {
    Q_OBJECT
  public:
    // Longest trajectory the trajectory command accepts where memory allows (bench/NOTES.md has its
    // time and memory).
    static constexpr std::int64_t kMaxTrajectoryLength = 20'000'000;

    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // Seeds the random generator with the milliseconds since the machine started, cut to 32 bits.
    void FormCreate();
    // Load: asks for a file in OpenDialog1 and puts its text into Memo1.
    void Button1Click();
    // The conversion command on the window's stores.
    void Button2Click();
    // The estimation command on the window's stores.
    void Button3Click();
    // The trajectory command: the length from LabeledEdit1, the simulation, then the drawing.
    void Button4Click();
    // The About box.
    void MenuItem1Click();
    // Opens the analysis window beside this one, or brings it up, and analyses the stores as they are.
    void MenuItem2Click();

    // The load of files dropped on the window: exactly one file, loaded by loadObservations; several files
    // or a folder fail with a message saying so, and nothing changes.
    void loadDropped(const QList<QUrl>& urls);

    // Replaces Memo1's text by the file's, in one step. The bytes are UTF-8 (an invalid sequence shows
    // as '?', a leading byte-order mark is dropped); CR LF, LF and CR each end a line. Throws
    // MarkovError "Unable to open file \"<path>\"" if the file cannot be opened or read, leaving Memo1 as
    // it was.
    void loadObservations(const QString& path);

    // Adds the last trajectory (points 0..LiczbaObserwacji) to the chart as a new line in a colour picked
    // in ColorDialog1, black if the dialog is cancelled, then shows the chart window until it is closed.
    void RysujTrajektorie();

    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;
    QPushButton* Button3 = nullptr;
    QPushButton* Button4 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* Label5 = nullptr;
    QLineEdit* Edit1 = nullptr;
    QLineEdit* Edit2 = nullptr;
    QLineEdit* Edit3 = nullptr;
    QLineEdit* Edit4 = nullptr;
    QLineEdit* LabeledEdit1 = nullptr;
    QTableWidget* StringGrid2 = nullptr;
    QFrame* Panel1 = nullptr;
    TextBox* Memo1 = nullptr;
    TextBox* Memo2 = nullptr;
    // The dialogs are made at their first use (made_at_first_use.h), each as it always was.
    MadeAtFirstUse<QFileDialog> OpenDialog1{[this] { return makeOpenDialog(); }};
    MadeAtFirstUse<QFileDialog> SaveDialog1{[this] { return makeSaveDialog(); }};
    MadeAtFirstUse<QColorDialog> ColorDialog1{[this] { return makeColorDialog(); }};
    QMenuBar* INFO = nullptr;
    QAction* MenuItem1 = nullptr;
    QAction* MenuItem2 = nullptr;
    AnalysisWindow* analysisWindow = nullptr;  // made at its first opening

    // What the analysis window reads of this window now: copies of Memo2, Memo1 and StringGrid2, the
    // bounds of the last conversion, LabeledEdit1's text, the file last loaded and the conversions whose
    // symbols Memo2 holds.
    AnalysisSnapshot analysisSnapshot() const;

    // Whether one of the window's commands is running, its dialogs included.
    bool commandRunning() const;
    // What keeps a close asked for during a command until the command has ended.
    DeferredClose& deferredClose() { return *closer_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // A file dropped on the window from a file manager is loaded as the load command loads it.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    // Runs `command` as one of the window's commands: guarded, and with a close asked for meanwhile
    // waiting until it has ended.
    void runCommand(const std::function<void()>& command);
    // Runs a model command on stores bound to the widgets and writes the lists back, also when the
    // command fails; after an out-of-memory failure the boxes keep what they held before.
    void runOnStores(const std::function<void()>& command);
    // The constructor's steps, in order.
    void nameControls();
    QFileDialog* makeOpenDialog();
    QFileDialog* makeSaveDialog();
    QColorDialog* makeColorDialog();
    void prepareTable();
    void fitCaptions();
    void connectCommands();
    void placeWindow();
    void addAnalysisMenu();
    // After a conversion: what Memo2 now holds the symbols of.
    void noteConversion(bool appendedToSymbols, std::size_t bytesBefore);

    void placePanel();
    void fitToCaption(QWidget* control);

    std::unique_ptr<Ui::TForm1> ui_;
    std::unique_ptr<DeferredClose> closer_;
    QColor confirmedColour_ = Qt::black;
    // The file the load command last put into Memo1, and its lines; an empty path before any.
    struct LoadedFile {
        QString path;
        qint64 lines = 0;
    };
    LoadedFile lastLoaded_;
    // The bounds of each conversion whose symbols Memo2 holds, oldest first; none for symbols that were
    // there before the first of them.
    std::vector<std::optional<markov::Bounds>> conversions_;
};

// The main window of the running program.
extern TForm1* Form1;
