#pragma once

#include <QElapsedTimer>
#include <QFutureWatcher>
#include <QWidget>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

#include "model/series_analysis.h"
#include "ui/analysis_snapshot.h"

namespace Ui {
class AnalysisWindow;
}
class QFileDialog;
class QTableWidget;
class QTimer;

// The analysis window beside the main window: how sure each cell of the table is, where the chain goes in
// the long run and a fan of simulated futures beside the real series. At each refresh (F5) it takes a
// snapshot of what the main window holds and analyses it off the window's thread, with a progress bar
// and Cancel; Cancel keeps the figures shown. The fan draws with a seed of its own, shown, never with the
// main window's generator, so the trajectory command's draws stay as they were.
class AnalysisWindow : public QWidget {
    Q_OBJECT
  public:
    // `snapshot` is called on this window's thread at each refresh.
    explicit AnalysisWindow(std::function<AnalysisSnapshot()> snapshot, QWidget* parent = nullptr);
    ~AnalysisWindow() override;

    // Starts a new analysis of a new snapshot now, with a new seed; one running is cancelled.
    void refresh();
    // The same with the seed the seed box holds (a new one when it is empty), so that a typed seed draws
    // the same fan and intervals again; a seed box that holds no seed is refused in the state line.
    void refreshWithTypedSeed();
    // After a change of a box: the analysis of the boxes as they are, with the seed shown, when it is
    // estimated to take at most kQuickSeconds; otherwise the figures are marked stale in the first line
    // until an analysis of the boxes replaces them.
    // Gives whether it started an analysis (or was refused one), false when it marked the figures.
    bool recomputeOrMarkStale();
    // Whether the boxes hold the choices of the figures shown (true when none are shown).
    bool boxesMatchShown() const;
    static constexpr double kQuickSeconds = 0.5;

    // Stops the running analysis; the figures shown stay.
    void cancel();
    bool isComputing() const;

    // Asks for a file and saves the fan as a PNG or SVG picture; copies it to the clipboard as an image.
    void saveFan();
    void copyFan();
    // "zapisz wyniki" and "raport": the figures shown as JSON or CSV tables, or as a report (HTML or
    // PDF), each asked for in a file dialog.
    void saveResults();
    void saveReport();

    // The analysis shown, if any, and the seed of its fan.
    const markov::SeriesAnalysis* shownAnalysis() const { return shown_ ? &*shown_ : nullptr; }
    std::uint32_t shownSeed() const { return shownSnapshot_.request.seed; }

    // Says which bounds the data suggest and, if the user agrees, hands them on by boundsChosen.
    void chooseBounds();

  signals:
    // An analysis ended: shown, cancelled or failed.
    void analysisEnded();
    // The bounds from the data, R0, W1, W2 and W3 as texts the main window's boxes read back exactly.
    void boundsChosen(const QStringList& texts);

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    struct Outcome {
        // Shared, so that taking the outcome from its future copies none of the figures, which may be
        // most of the memory there is.
        std::shared_ptr<markov::SeriesAnalysis> analysis;
        // What the analysis describes, without the texts it has read.
        AnalysisSnapshot snapshot;
        bool cancelled = false;
        std::exception_ptr failure;
    };

    void connectControls();
    // The buttons of saveResults and saveReport, enabled while there are figures to save.
    void addResultsButtons();
    void start(std::uint32_t seed);
    // The outcome of the analysis watched is handled by finish(), on this window's thread.
    void connectOutcome();
    void finish();
    void showProgress();
    // How long an analysis of the boxes as they are would take, from the time of the one shown.
    double estimatedSeconds() const;
    // The first line again, marked stale while the boxes differ from the figures shown.
    void showStaleness();
    // Sets the increments box to the choice of the figures shown, after an analysis of another choice
    // did not replace them.
    void showChoiceOfShown();
    void showAnalysis(const markov::SeriesAnalysis& analysis);
    void showSource(const markov::SeriesAnalysis& analysis);
    void showCounts();
    void showLongRun(const markov::SeriesAnalysis& analysis);
    void showFigures(const markov::SeriesAnalysis& analysis);
    void showChain(const markov::SeriesAnalysis& analysis);
    // Widens the tables' pane to the widest table's columns, taking from the fan no more than leaves it
    // a useful width.
    void fitFiguresPane();
    void copySelection(const QTableWidget& table);
    // Ctrl+C: what has the focus, as a user reads it: a table's selected cells as tab-separated text, a
    // text's selection as text, otherwise the fan as a picture.
    void copyFocused();

    std::unique_ptr<Ui::AnalysisWindow> ui_;
    std::function<AnalysisSnapshot()> snapshot_;
    std::shared_ptr<markov::AnalysisProgress> progress_;
    QFutureWatcher<Outcome>* watcher_ = nullptr;
    QTimer* poll_ = nullptr;
    QElapsedTimer clock_;
    bool computing_ = false;  // from the start of an analysis until its outcome is handled
    std::optional<markov::SeriesAnalysis> shown_;
    AnalysisSnapshot shownSnapshot_;  // what shown_ describes, without its texts
    QFileDialog* saveDialog_ = nullptr;
    // Whether the fan's steps box holds the user's steps rather than the default the window wrote.
    bool stepsTyped_ = false;
    // How long the analysis shown took, from its start to its figures.
    double shownSeconds_ = 0.0;
};
