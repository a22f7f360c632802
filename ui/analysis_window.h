#pragma once

#include <QElapsedTimer>
#include <QFutureWatcher>
#include <QWidget>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

#include "model/classification.h"
#include "model/series_analysis.h"

namespace Ui {
class AnalysisWindow;
}
class QFileDialog;
class QTableWidget;
class QTimer;
class TForm1;

// The analysis window beside the main window: how sure each cell of the table is, where the chain goes in
// the long run and a fan of simulated futures beside the real series. It reads copies of the main window's
// stores when it opens and at each refresh (F5) and analyses them off the window's thread, with a progress
// bar and Cancel; Cancel keeps the figures shown. The fan draws with a seed of its own, shown, never with
// the main window's generator, so the trajectory command's draws stay as they were.
class AnalysisWindow : public QWidget {
    Q_OBJECT
  public:
    explicit AnalysisWindow(TForm1& form, QWidget* parent = nullptr);
    ~AnalysisWindow() override;

    // Starts a new analysis of the main window's stores now, with a new seed; one running is cancelled.
    void refresh();
    // Stops the running analysis; the figures shown stay.
    void cancel();
    bool isComputing() const;

    // Asks for a file and saves the fan as a PNG or SVG picture; copies it to the clipboard as an image.
    void saveFan();
    void copyFan();

    // The analysis shown, if any, and the seed of its fan.
    const markov::SeriesAnalysis* shownAnalysis() const { return shown_ ? &*shown_ : nullptr; }
    std::uint32_t shownSeed() const { return shownSeed_; }

  signals:
    // An analysis ended: shown, cancelled or failed.
    void analysisEnded();

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    // What the analysis ran on, for the window to say what it describes.
    struct Source {
        QString file;
        qint64 fileLines = 0;
        std::vector<std::optional<markov::Bounds>> conversions;
        markov::Bounds bounds;
        bool converted = false;
        char separator = '.';
        std::int32_t paths = 0;
        std::uint32_t seed = 0;
    };
    struct Outcome {
        std::optional<markov::SeriesAnalysis> analysis;
        bool cancelled = false;
        std::exception_ptr failure;
    };

    void connectControls();
    // The outcome of the analysis watched is handled by finish(), on this window's thread.
    void connectOutcome();
    void finish();
    void showProgress();
    void showAnalysis(const markov::SeriesAnalysis& analysis, const Source& source);
    void showSource(const markov::SeriesAnalysis& analysis, const Source& source);
    void showCounts();
    void showLongRun(const markov::SeriesAnalysis& analysis);
    void showFigures(const markov::SeriesAnalysis& analysis);
    void copySelection(const QTableWidget& table);

    std::unique_ptr<Ui::AnalysisWindow> ui_;
    TForm1& form_;
    std::shared_ptr<markov::AnalysisProgress> progress_;
    QFutureWatcher<Outcome>* watcher_ = nullptr;
    QTimer* poll_ = nullptr;
    QElapsedTimer clock_;
    bool computing_ = false;  // from the start of an analysis until its outcome is handled
    Source running_;
    std::optional<markov::SeriesAnalysis> shown_;
    Source shownSource_;
    std::uint32_t shownSeed_ = 0;
    QFileDialog* saveDialog_ = nullptr;
};
