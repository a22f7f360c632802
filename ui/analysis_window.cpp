/*
 * Runs the series analysis beside the window and shows its figures, tables and fan chart. start()
 * takes a snapshot on the window's thread, adds the choices of the boxes and hands both to a
 * worker; the watcher's finished signal brings the outcome back to finish(), which replaces
 * shown_, shownSnapshot_ and shownSeconds_ together. What is displayed, saved and copied comes
 * from these, so the figures stay beside the request that gave them even when the boxes have moved
 * on. While a run lasts, a timer reads the progress object shared with the worker, and its cancel
 * flag is the way to stop it.
 */
#include "ui/analysis_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QScrollBar>
#include <QShortcut>
#include <QSignalBlocker>
#include <QStyle>
#include <QTableWidget>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <array>
#include <charconv>
#include <random>
#include <span>
#include <utility>

#include "app/memory_budget.h"
#include "model/core_count.h"
#include "model/number_text.h"
#include "model/state_alphabet.h"
#include "ui/analysis_window_texts.h"
#include "ui/charts/chart_picture.h"
#include "ui/charts/picture_save.h"
#include "ui/command_guard.h"
#include "ui/results_commands.h"
#include "ui/results_dialogs.h"
#include "ui/stores/grid_copy.h"
#include "ui_analysis_window.h"

namespace {

// What a copy of a cell gives: the number in full where the cell shows it short.
constexpr int kCopiedText = Qt::UserRole;

// The long run's table: a row per state, and its figures each beside its posterior interval, then the
// increment.
constexpr int kLongRunColumns = 8;
// The last of the eight columns: 0 holds the state, and 1 to 6 hold three pairs of figure and
// interval, written at 1 + 2r and 2 + 2r for r = 0 to 2.
constexpr int kIncrementColumn = 7;

// The fan's pane keeps at least this width when the tables take the rest.
constexpr int kFanLeastWidth = 360;

// The base of the other item makers. It puts the shown text under kCopiedText as well, so that a
// copy finds a text in each cell; numberItem() and intervalItem() then overwrite that entry with
// the full number. The item has no owner until setItem() gives it to a table.
QTableWidgetItem* cellItem(const QString& text) {
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    item->setData(kCopiedText, text);
    return item;
}

// A number shown in four significant digits and copied in full, both in the window's number texts.
QTableWidgetItem* numberItem(double x, char separator) {
    // QString::number() writes a point in every locale, so replacing the point is enough to get
    // the window's separator. 0.123456 shows as 0.1235 and 1234567 as 1.235e+06.
    QString shown = QString::number(x, 'g', 4);
    if (separator != '.') shown.replace(QLatin1Char('.'), QLatin1Char(separator));
    QTableWidgetItem* item = cellItem(shown);
    item->setData(kCopiedText, QString::fromStdString(markov::printNumber(x, separator)));
    return item;
}

// An interval "a – b" in four significant digits each, copied in full as "a – b".
QTableWidgetItem* intervalItem(double lower, double upper, char separator) {
    // The 'g' format drops trailing zeros, so the ends 0.23456 and 0.5 show as "0.2346 – 0.5".
    const auto shortText = [separator](double x) {
        QString shown = QString::number(x, 'g', 4);
        if (separator != '.') shown.replace(QLatin1Char('.'), QLatin1Char(separator));
        return shown;
    };
    const QString dash = QStringLiteral(" \u2013 ");
    QTableWidgetItem* item = cellItem(shortText(lower) + dash + shortText(upper));
    item->setData(kCopiedText, QString::fromStdString(markov::printNumber(lower, separator)) + dash +
                                   QString::fromStdString(markov::printNumber(upper, separator)));
    return item;
}

QTableWidgetItem* headerItem(const QString& text) {
    QTableWidgetItem* item = cellItem(text);
    item->setBackground(QApplication::palette().color(QPalette::Button));
    QFont font = item->font();
    font.setBold(true);
    item->setFont(font);
    return item;
}

// A table whose first row and column are headers held as cells, so that a copy takes them along as the
// main window's table does.
void prepareTable(QTableWidget& table, int rows, int columns) {
    // The sizes set here stay: the filling methods only put items at fixed indices and never add a
    // row or a column.
    table.clear();
    table.setRowCount(rows);
    table.setColumnCount(columns);
    table.horizontalHeader()->hide();
    table.verticalHeader()->hide();
    table.setEditTriggers(QAbstractItemView::NoEditTriggers);
    table.setSelectionMode(QAbstractItemView::ExtendedSelection);
    table.setWordWrap(false);
}

// The heat of a probability: white for 0 to a deep blue for 1.
QColor heat(double p) {
    // The clamp keeps the channels within the two end colours. For p = 0.5 the mix gives 142.5,
    // 162.5 and 212.5, rounded to the colour (143, 163, 213).
    const double t = std::clamp(p, 0.0, 1.0);
    const auto mix = [t](int from, int to) { return static_cast<int>(std::lround(from + (to - from) * t)); };
    return QColor(mix(255, 30), mix(255, 70), mix(255, 170));
}

// Columns as wide as their texts, and the table as high as its rows: the figures below get the room.
void fitRows(QTableWidget& table) {
    table.resizeColumnsToContents();
    table.resizeRowsToContents();
    // The height of a horizontal scroll bar is counted in whether or not the bar shows, so that it
    // doesn't cover the last row when it appears. Call this after the cells are filled, since the
    // row heights are read from them.
    int height = 2 * table.frameWidth() + table.horizontalScrollBar()->sizeHint().height();
    for (int r = 0; r < table.rowCount(); ++r)
        height += table.rowHeight(r);
    table.setFixedHeight(height);
}

}  // namespace

AnalysisWindow::AnalysisWindow(std::function<AnalysisSnapshot()> snapshot, QWidget* parent)
    : QWidget(parent, Qt::Window),
      ui_(std::make_unique<Ui::AnalysisWindow>()),
      snapshot_(std::move(snapshot)) {
    ui_->setupUi(this);
    // The watcher and the timer belong to this window through their parent, and both must exist
    // before connectControls() connects them.
    watcher_ = new QFutureWatcher<Outcome>(this);
    poll_ = new QTimer(this);
    poll_->setInterval(50);
    // One column for the state's symbol, one for n, then one per state: the cell of the pair (i,
    // j) sits in row i, column j + 1.
    prepareTable(*ui_->countsTable, 1 + markov::kStateCount, 2 + markov::kStateCount);
    prepareTable(*ui_->longRunTable, 1 + markov::kStateCount, kLongRunColumns);
    // A header row and four more: showChain() puts order k in row k + 1, so there is room for the
    // orders 0 to 3.
    prepareTable(*ui_->orderTable, 5, 8);
    // The long run's table, seven columns of figures and intervals after the states, fits the left pane
    // beside its scroll bar.
    ui_->splitter->setSizes({770, 510});
    // Wide enough for the largest seed and the most steps, so that neither is shown cut.
    const auto fitDigits = [](QLineEdit& edit, int digits) {
        // One digit more than asked for, plus the frame on both sides and 8 pixels. The largest
        // seed accepted, 4294967295, has ten digits and so gets the width of eleven.
        edit.setFixedWidth(edit.fontMetrics().horizontalAdvance(QString(digits + 1, QLatin1Char('0'))) +
                           2 * edit.style()->pixelMetric(QStyle::PM_DefaultFrameWidth) + 8);
    };
    fitDigits(*ui_->seedEdit, 10);
    fitDigits(*ui_->fanStepsEdit, 7);
    // The forecast's boxes on a row of their own under the fan's steps, so that the fan's pane leaves the
    // tables beside it the width of their columns.
    auto* forecastRow = new QHBoxLayout;
    // The casts give the list one element type, which the loop needs since the widgets are of
    // different classes.
    for (QWidget* widget :
         {static_cast<QWidget*>(ui_->forecastBox), static_cast<QWidget*>(ui_->forecastStepsLabel),
          static_cast<QWidget*>(ui_->forecastStepsEdit), static_cast<QWidget*>(ui_->lossLabel),
          static_cast<QWidget*>(ui_->lossEdit)}) {
        // Each widget leaves its old layout before it enters the new one, as a widget may be
        // managed by one layout only.
        ui_->forecastLayout->removeWidget(widget);
        forecastRow->addWidget(widget);
    }
    forecastRow->addStretch();
    // The index is looked up rather than fixed, so the row lands just under the forecast layout
    // wherever the form has placed that.
    ui_->fanLayout->insertLayout(ui_->fanLayout->indexOf(ui_->forecastLayout) + 1, forecastRow);
    connectControls();
    addResultsButtons();
}

AnalysisWindow::~AnalysisWindow() {
    // The analysis reads only its own copies, but its outcome would arrive at a window that is gone.
    cancel();
    // Disconnected before the wait, so that a finished signal can't call finish() on a window
    // being destroyed. The cancel above comes first, so that the wait is for a run told to stop
    // and not for a whole analysis.
    watcher_->disconnect(this);
    watcher_->waitForFinished();
}

// Commands that may throw run inside runGuarded(), because an exception must not travel through
// Qt's signal delivery. finish() depends on this: it throws the worker's failure again on this
// thread.
void AnalysisWindow::connectControls() {
    connect(ui_->refreshButton, &QPushButton::clicked, this, [this] { runGuarded([this] { refresh(); }); });
    connect(ui_->cancelButton, &QPushButton::clicked, this, [this] { cancel(); });
    connect(ui_->boundsButton, &QPushButton::clicked, this,
            [this] { runGuarded([this] { chooseBounds(); }); });
    connectOutcome();
    connect(poll_, &QTimer::timeout, this, &AnalysisWindow::showProgress);
    connect(ui_->newSeedButton, &QPushButton::clicked, this, [this] { runGuarded([this] { refresh(); }); });
    // The seed, the steps, the forecast and the loss draw again with the seed shown, so that only what
    // changed changes.
    for (QLineEdit* edit : {ui_->seedEdit, ui_->fanStepsEdit, ui_->forecastStepsEdit, ui_->lossEdit}) {
        // Enter starts a run whatever its estimated time, while the level, the paths and the
        // increments go through recomputeOrMarkStale(), which may only mark the figures.
        connect(edit, &QLineEdit::returnPressed, this,
                [this] { runGuarded([this] { refreshWithTypedSeed(); }); });
        // Typed but not yet entered: the figures shown are no longer those of the box.
        connect(edit, &QLineEdit::textEdited, this, [this] { runGuarded([this] { showStaleness(); }); });
    }
    // textEdited comes from the user's typing and not from setText(), so the default that finish()
    // writes into the box doesn't count as typed. Emptying the box brings the default back for the
    // next run.
    connect(ui_->fanStepsEdit, &QLineEdit::textEdited, this,
            [this](const QString& text) { stepsTyped_ = !text.trimmed().isEmpty(); });
    connect(ui_->forecastBox, &QCheckBox::toggled, this,
            [this] { runGuarded([this] { refreshWithTypedSeed(); }); });
    // Another view of the cells needs no analysis: showCounts() draws it from the figures held.
    connect(ui_->cellsBox, &QComboBox::currentIndexChanged, this,
            [this] { runGuarded([this] { showCounts(); }); });
    // The level, the paths and the increments change figures shown: computed again, or marked.
    connect(ui_->levelBox, &QComboBox::currentIndexChanged, this,
            [this] { runGuarded([this] { recomputeOrMarkStale(); }); });
    // Only a value entered or stepped to, not each digit on the way.
    ui_->pathsBox->setKeyboardTracking(false);
    connect(ui_->pathsBox, &QSpinBox::valueChanged, this,
            [this] { runGuarded([this] { recomputeOrMarkStale(); }); });
    connect(ui_->incrementsBox, &QComboBox::currentIndexChanged, this, [this] {
        bool marked = false;
        // `marked` tells two cases without a run apart. If the figures were only marked stale, the
        // new choice stays in the box for the next run; if the seed was refused or the start
        // threw, `marked` is still false and the box goes back.
        runGuarded([this, &marked] { marked = !recomputeOrMarkStale(); });
        // An analysis refused goes back to the choice of the figures shown.
        if (!isComputing() && !marked) showChoiceOfShown();
    });
    // A shortcut acts for the whole window by default, whichever child has the focus, which is why
    // copyFocused() must find out for itself what to copy.
    auto* refreshKey = new QShortcut(QKeySequence::Refresh, this);
    connect(refreshKey, &QShortcut::activated, this, [this] { runGuarded([this] { refresh(); }); });
    auto* save = new QShortcut(QKeySequence::Save, this);
    connect(save, &QShortcut::activated, this, [this] { runGuarded([this] { saveFan(); }); });
    auto* copy = new QShortcut(QKeySequence::Copy, this);
    connect(copy, &QShortcut::activated, this, [this] { runGuarded([this] { copyFocused(); }); });
}

// Tries the tables, then a label, then an edit box, and copies the fan's picture when the focus is
// in none of them. Without a focus widget every test fails too, so the picture is copied.
void AnalysisWindow::copyFocused() {
    QWidget* focus = QApplication::focusWidget();
    for (QTableWidget* table : {ui_->countsTable, ui_->longRunTable, ui_->orderTable}) {
        // The focus may be on the table itself or on a child of it, and isAncestorOf() is false
        // for the widget itself, so both are asked.
        if (focus == table || table->isAncestorOf(focus)) return copySelection(*table);
    }
    // A label's text takes no Ctrl+C of its own while a shortcut of the window claims it: its selection
    // is copied here. A text without a selection copies nothing, rather than a picture not asked for.
    if (const auto* label = qobject_cast<const QLabel*>(focus);
        label && label->textInteractionFlags().testFlag(Qt::TextSelectableByMouse)) {
        if (label->hasSelectedText()) QGuiApplication::clipboard()->setText(label->selectedText());
        return;
    }
    if (const auto* line = qobject_cast<const QLineEdit*>(focus)) {
        if (line->hasSelectedText()) QGuiApplication::clipboard()->setText(line->selectedText());
        return;
    }
    copyFan();
}

// Makes the two buttons in code and adds them to the row of the bounds button. They start
// disabled, since there is nothing to save before the first outcome.
void AnalysisWindow::addResultsButtons() {
    auto* save = new QPushButton(QStringLiteral("zapisz wyniki"), this);
    save->setObjectName(QStringLiteral("saveResultsButton"));
    auto* report = new QPushButton(QStringLiteral("raport"), this);
    report->setObjectName(QStringLiteral("reportButton"));
    for (QPushButton* button : {save, report}) {
        button->setAccessibleName(button->text());
        button->setEnabled(false);
        ui_->boundsLayout->addWidget(button);
    }
    connect(save, &QPushButton::clicked, this, [this] { runGuarded([this] { saveResults(); }); });
    connect(report, &QPushButton::clicked, this, [this] { runGuarded([this] { saveReport(); }); });
    // This depends on the figures held and not on how the run ended: after a cancelled or failed
    // run the earlier figures are still there and can still be saved.
    connect(this, &AnalysisWindow::analysisEnded, this, [this, save, report] {
        save->setEnabled(shown_.has_value());
        report->setEnabled(shown_.has_value());
    });
}

// Kept apart because start() drops this connection when it leaves a run behind and must make it
// again. There must be one at a time, or finish() would run twice for one outcome.
void AnalysisWindow::connectOutcome() {
    connect(watcher_, &QFutureWatcher<Outcome>::finished, this, [this] { runGuarded([this] { finish(); }); });
}

// The window's own flag rather than the worker's state: it stays true after the worker has ended
// until finish() has taken the outcome on this thread.
bool AnalysisWindow::isComputing() const {
    return computing_;
}

// Draws a new seed each time, so the fan changes even when no box does; refreshWithTypedSeed() is
// the way to repeat a run.
void AnalysisWindow::refresh() {
    start(std::random_device{}());
}

void AnalysisWindow::refreshWithTypedSeed() {
    const QString text = ui_->seedEdit->text().trimmed();
    if (text.isEmpty()) return refresh();
    bool ok = false;
    // Parsed in 64 bits and then checked against the 32-bit range, so that 4294967296 is refused
    // instead of wrapping to 0. A refusal only writes the state line: no run starts, and one in
    // progress goes on.
    const qulonglong seed = text.toULongLong(&ok);
    if (!ok || seed > 0xFFFFFFFFULL) {
        ui_->stateLabel->setText(seedRefusal(text));
        return;
    }
    start(static_cast<std::uint32_t>(seed));
}

bool AnalysisWindow::boxesMatchShown() const {
    // With no figures there is nothing to be out of date.
    if (!shown_) return true;
    const markov::AnalysisRequest& r = shownSnapshot_.request;
    // An example of the second test below: a run with the default takes 250 steps and finish()
    // writes 250. The user types 251 and then 250 again; the request's text is empty, but 250
    // equals the steps taken, so the figures still match.
    const QString steps = ui_->fanStepsEdit->text().trimmed();
    // Steps typed as many as the figures' are theirs, the default written back included.
    const bool sameSteps =
        stepsTyped_ ? steps.toStdString() == r.steps || (shown_->steps > 0 && steps.toInt() == shown_->steps)
                    : r.steps.empty();
    const QString seed = ui_->seedEdit->text().trimmed();
    // The level is parsed as in start(), so the same text gives the same double and the exact
    // comparison holds. An empty seed box matches, since showAnalysis() leaves it empty when the
    // figures have neither a fan nor a posterior.
    return sameSteps && ui_->levelBox->currentText().toDouble() == r.level &&
           ui_->pathsBox->value() == r.paths && (seed.isEmpty() || seed == QString::number(r.seed)) &&
           (ui_->incrementsBox->currentIndex() == 1) == (r.increments == markov::IncrementChoice::kMeans) &&
           ui_->forecastBox->isChecked() == r.forecast &&
           ui_->forecastStepsEdit->text().trimmed().toStdString() == r.forecastSteps &&
           ui_->lossEdit->text().trimmed().toStdString() == r.loss;
}

namespace {

// The work of an analysis in units of one path's step, for estimating its time from another's: the fan
// (twice with a fall probability) and a fixed share for the rest. On the DAX series of 1,859 changes
// 500 paths took 0.27 s and 10,000 paths 0.77 s, which puts the rest at about ten million path steps.
double analysisWork(std::int32_t paths, std::int64_t steps, bool fall) {
    // For 1,859 steps, 500 paths give 10 + 0.93 = 10.93 million and 10,000 paths give 10 + 18.59 =
    // 28.59 million, a ratio of about 2.6. The fixed part also keeps the result above zero, so
    // estimatedSeconds() can divide by it.
    constexpr double kRest = 1e7;
    return kRest + static_cast<double>(paths) * static_cast<double>(steps) * (fall ? 2 : 1);
}

}  // namespace

// Scales the time of the last run shown by the ratio of work. If 500 paths of 1,859 steps took
// 0.27 s, 10,000 paths are put at 0.27 × 28.59 / 10.93, about 0.71 s. Before any figures it
// returns 0, so nothing is held back.
double AnalysisWindow::estimatedSeconds() const {
    if (!shown_) return 0.0;
    const markov::AnalysisRequest& r = shownSnapshot_.request;
    const auto stepsOfBox = [this](const QLineEdit& edit, std::int64_t otherwise) {
        // A text that is no positive whole number counts as no steps, which leaves just the fixed
        // part of the work; a number above the limit counts as the limit.
        bool ok = false;
        const int steps = edit.text().trimmed().toInt(&ok);
        return ok && steps > 0 ? std::min<std::int64_t>(steps, markov::kMaxFanSteps) : otherwise;
    };
    const bool forecast = ui_->forecastBox->isChecked();
    // A forecast has steps of its own and so comes before the fan's box; an untouched fan box
    // stands for the default last taken.
    const std::int64_t steps = forecast      ? stepsOfBox(*ui_->forecastStepsEdit, 0)
                               : stepsTyped_ ? stepsOfBox(*ui_->fanStepsEdit, 0)
                                             : shown_->steps;
    const double now =
        analysisWork(ui_->pathsBox->value(), steps, !ui_->lossEdit->text().trimmed().isEmpty());
    // The length of the fan is the number of steps really drawn, and is 0 when that run gave no
    // fan.
    const double then = analysisWork(r.paths, static_cast<std::int64_t>(shown_->fan.size()), !r.loss.empty());
    return shownSeconds_ * now / then;
}

void AnalysisWindow::showStaleness() {
    if (shown_) showSource(*shown_);
}

// False means that the figures were only marked; true means that a start was asked for, though the
// seed may still have been refused. During a run no estimate is made: the run is replaced at once,
// as its choices are already outdated.
bool AnalysisWindow::recomputeOrMarkStale() {
    if (shown_ && !isComputing() && estimatedSeconds() > kQuickSeconds) {
        showStaleness();
        return false;
    }
    refreshWithTypedSeed();
    return true;
}

void AnalysisWindow::start(std::uint32_t seed) {
    if (isComputing()) {
        // The outcome of the analysis left behind is never shown.
        cancel();
        // The order matters: the old outcome is cut off, the worker is waited for so that two
        // analyses don't run at once, and the connection is made again before the new future is
        // set, or its end would go unheard. The window stands still during the wait.
        watcher_->disconnect(this);
        watcher_->waitForFinished();
        connectOutcome();
        computing_ = false;
    }

    // Taken here because widgets may be read on the window's thread only; the worker gets nothing
    // but the copies.
    AnalysisSnapshot snapshot = snapshot_();
    markov::AnalysisRequest& request = snapshot.request;
    request.level = ui_->levelBox->currentText().toDouble();
    request.paths = ui_->pathsBox->value();
    request.seed = seed;
    request.threads = coreCount();
    // Sent empty unless the user typed the steps. The box may hold a default written by finish(),
    // and passing that on would pin an old default to a series of another length.
    request.steps = stepsTyped_ ? ui_->fanStepsEdit->text().trimmed().toStdString() : std::string();
    request.forecast = ui_->forecastBox->isChecked();
    request.forecastSteps = ui_->forecastStepsEdit->text().trimmed().toStdString();
    request.loss = ui_->lossEdit->text().trimmed().toStdString();
    request.increments = ui_->incrementsBox->currentIndex() == 1 ? markov::IncrementChoice::kMeans
                                                                 : markov::IncrementChoice::kMidpoints;
    // Refused here, with the figures shown as they were, rather than by Qt's code when the figures are
    // drawn, which cannot fail but crashes.
    const auto lines = [](const std::string& text) {
        // Line breaks plus one, so an empty text counts as 1 line and a text of two lines with a
        // closing break as 3: the count may be one too high but never too low.
        return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
    };
    // Comes after the choices are set, since fanSteps() reads them from the request. Without steps
    // there is no fan, and the paths cost nothing.
    requireMemory(analysisCost(request.symbols.size(), lines(request.symbols), request.observations.size(),
                               lines(request.observations), markov::fanSteps(request),
                               markov::fanSteps(request) > 0 ? request.paths : 0));
    // A new object for each run, so that the cancel flag of an earlier run can't stop this one.
    // The worker holds its own share and may go on using it after the window has turned to another
    // run.
    progress_ = std::make_shared<markov::AnalysisProgress>();
    computing_ = true;
    clock_.start();
    ui_->progressBar->setValue(0);
    ui_->cancelButton->setEnabled(true);
    ui_->stateLabel->setText(QStringLiteral("Computing..."));
    poll_->start();
    // The lambda owns the snapshot and doesn't capture the window. No exception leaves it: a
    // cancel becomes a flag and any other failure is kept as a pointer, which finish() throws
    // again where it can be reported. It is mutable because it empties and moves its own snapshot.
    watcher_->setFuture(QtConcurrent::run([snapshot = std::move(snapshot), progress = progress_]() mutable {
        Outcome outcome;
        try {
            outcome.analysis =
                std::make_shared<markov::SeriesAnalysis>(markov::analyseSeries(snapshot.request, *progress));
        } catch (const markov::AnalysisCancelled&) {
            outcome.cancelled = true;
        } catch (...) {
            outcome.failure = std::current_exception();
        }
        // The texts are freed here, beside the window: only the figures and the facts are kept.
        std::string().swap(snapshot.request.symbols);
        std::string().swap(snapshot.request.observations);
        outcome.snapshot = std::move(snapshot);
        return outcome;
    }));
}

// Only asks: the run ends when the analysis throws AnalysisCancelled, and finish() then reports
// it. If the outcome was already made, the request comes too late and the new figures are shown.
// Before the first run there is no progress object and nothing happens.
void AnalysisWindow::cancel() {
    if (progress_) progress_->cancel = true;
}

void AnalysisWindow::closeEvent(QCloseEvent* event) {
    cancel();
    QWidget::closeEvent(event);
}

void AnalysisWindow::showProgress() {
    if (!progress_) return;
    // At least 1, as the total may still be 0 when the timer first fires. The bar counts in
    // thousandths, so 3 of 8 gives 375.
    const double total = static_cast<double>(std::max<std::int64_t>(1, progress_->total.load()));
    ui_->progressBar->setValue(static_cast<int>(1000 * static_cast<double>(progress_->done.load()) / total));
}

void AnalysisWindow::finish() {
    // Cleared before anything that can throw, so that a failed outcome doesn't leave the window
    // computing for good.
    computing_ = false;
    poll_->stop();
    ui_->cancelButton->setEnabled(false);
    // Emitted when the function is left by any way, the rethrow included, and so after the new
    // figures are in place for those who listen.
    const auto ended = qScopeGuard([this] { emit analysisEnded(); });
    Outcome outcome = watcher_->result();
    // The increments box goes back to the figures that stay; the other boxes keep what was
    // entered.
    if (outcome.cancelled || outcome.failure) showChoiceOfShown();
    if (outcome.cancelled) {
        ui_->progressBar->setValue(0);
        ui_->stateLabel->setText(
            shown_ ? QStringLiteral("Cancelled: the figures shown are those of the last analysis.")
                   : QStringLiteral("Cancelled."));
        return;
    }
    if (outcome.failure) {
        ui_->progressBar->setValue(0);
        ui_->stateLabel->setText(QStringLiteral("Failed: the figures shown are those of the last analysis."));
        // Last in its branch, since nothing after it would run: the bar and the state line are
        // already set when the exception reaches runGuarded() in connectOutcome().
        std::rethrow_exception(outcome.failure);
    }
    ui_->progressBar->setValue(1000);
    // The chart reads the shown running sum, which goes now.
    ui_->fanChart->clearFan();
    // The figures are moved out of an object that the watcher's future still shares, so its result
    // must not be read a second time. The snapshot follows before anything is drawn, because the
    // show methods take the separator and the request from it.
    shown_ = std::move(*outcome.analysis);
    shownSnapshot_ = std::move(outcome.snapshot);
    // The default steps taken, written where the user would type others.
    if (!stepsTyped_ && shown_->steps > 0) ui_->fanStepsEdit->setText(QString::number(shown_->steps));
    showAnalysis(*shown_);
    // From the refresh to the figures in their widgets: the time a user waits, but the last paint.
    const double seconds = static_cast<double>(clock_.elapsed()) / 1000;
    // Holds the drawing as well as the analysis, so estimatedSeconds() scales the whole wait.
    shownSeconds_ = seconds;
    ui_->stateLabel->setText(QStringLiteral("Done in %1 s.").arg(seconds, 0, 'f', 2));
}

void AnalysisWindow::showChoiceOfShown() {
    if (!shown_) return;
    // Without the blocker, setting the index would count as a new choice and start another
    // analysis or mark the figures. Index 1 stands for the means and 0 for the midpoints, as in
    // start().
    const QSignalBlocker quiet(ui_->incrementsBox);
    ui_->incrementsBox->setCurrentIndex(shown_->incrementChoice == markov::IncrementChoice::kMeans ? 1 : 0);
}

void AnalysisWindow::showAnalysis(const markov::SeriesAnalysis& analysis) {
    // Before the first line, which says whether the boxes hold the figures' choices.
    ui_->seedEdit->setText(analysis.fan.empty() && !analysis.posterior ? QString()
                                                                       : QString::number(shownSeed()));
    showSource(analysis);
    ui_->noDescriptionLabel->setText(QString::fromStdString(analysis.noDescription));
    // This label takes the place of the tables and figures: it shows exactly when they are hidden.
    ui_->noDescriptionLabel->setVisible(!analysis.description);
    ui_->countsTable->setVisible(analysis.description.has_value());
    ui_->longRunTable->setVisible(analysis.description.has_value());
    ui_->figuresLabel->setVisible(analysis.description.has_value());
    showCounts();
    showLongRun(analysis);
    showFigures(analysis);
    showChain(analysis);

    // Each reason why something is missing from the fan goes on a line of its own, and the label
    // disappears when there is none.
    QStringList noFan;
    if (!analysis.noFan.empty()) noFan << QString::fromStdString(analysis.noFan);
    // A forecast takes its own steps, so the steps box's fault is said apart.
    if (analysis.forecast && !analysis.noSteps.empty()) noFan << QString::fromStdString(analysis.noSteps);
    if (!analysis.noRunningSum.empty()) noFan << QString::fromStdString(analysis.noRunningSum);
    if (!analysis.noFall.empty()) noFan << QString::fromStdString(analysis.noFall);
    ui_->noFanLabel->setText(noFan.join(QLatin1Char('\n')));
    ui_->noFanLabel->setVisible(!noFan.isEmpty());
    ui_->fanFiguresLabel->setText(fanFiguresText(analysis, shownSnapshot_.request.separator));
    ui_->fanFiguresLabel->setVisible(!ui_->fanFiguresLabel->text().isEmpty());
    // A view into the analysis, as with the series passed on below. That is why finish() clears
    // the chart before it replaces the figures.
    const std::span<const std::uint8_t> inside =
        analysis.coverage ? std::span<const std::uint8_t>(analysis.coverage->inside)
                          : std::span<const std::uint8_t>();
    ui_->fanChart->showFan(analysis.fan, analysis.expected, analysis.runningSum,
                           QPointF(static_cast<double>(analysis.fanOrigin), analysis.fanBase), inside);
    ui_->fanLegend->setVisible(!analysis.fan.empty() || !analysis.runningSum.empty());
    // Last, because it needs the final column widths and must know which tables are hidden.
    fitFiguresPane();
}

void AnalysisWindow::fitFiguresPane() {
    int tables = 0;
    for (const QTableWidget* table : {ui_->countsTable, ui_->longRunTable, ui_->orderTable}) {
        // isHidden() asks whether the table itself was hidden; isVisible() would be false for all
        // of them while the window isn't yet on the screen.
        if (table->isHidden()) continue;
        int width = 2 * table->frameWidth();
        for (int c = 0; c < table->columnCount(); ++c)
            width += table->columnWidth(c);
        tables = std::max(tables, width);
    }
    const QMargins margins = ui_->figuresLayout->contentsMargins();
    const int needed = tables + margins.left() + margins.right() +
                       ui_->figuresScroll->verticalScrollBar()->sizeHint().width() +
                       2 * ui_->figuresScroll->frameWidth();
    QList<int> sizes = ui_->splitter->sizes();
    // The pane is only ever widened, so a splitter the user has moved further stays where it is.
    if (sizes.size() != 2 || sizes[0] >= needed) return;
    const int total = sizes[0] + sizes[1];
    // With 770 and 510 the total is 1280, so the tables may take up to 920. If they need 850 they
    // get it and the fan keeps 430; if they need 1000 they get 920 and the fan keeps 360. In a
    // narrow window, 400 and 200 say, the 400 stays and the fan isn't cut further.
    sizes[0] = std::min(needed, std::max(sizes[0], total - kFanLeastWidth));
    sizes[1] = total - sizes[0];
    ui_->splitter->setSizes(sizes);
}

// Builds the text anew from what was kept with the figures, so it can run at each keystroke; the
// stale line appears and goes again as the boxes leave and regain the figures' choices.
void AnalysisWindow::showSource(const markov::SeriesAnalysis& analysis) {
    const AnalysisSnapshot& source = shownSnapshot_;
    const char separator = source.request.separator;
    QString text = sourceText(analysis, source.file, source.fileLines, !source.conversions.empty(),
                              source.request.bounds, source.boundBoxes, separator, source.request.paths);
    if (!boxesMatchShown()) text = staleText() + QLatin1Char('\n') + text;
    ui_->sourceLabel->setText(text);
    ui_->warningLabel->setText(warningText(analysis, source.conversions, separator));
    ui_->warningLabel->setVisible(!ui_->warningLabel->text().isEmpty());
}

// Reads shown_ and takes no argument, as the box that chooses the view calls it as well as
// showAnalysis().
void AnalysisWindow::showCounts() {
    QTableWidget& table = *ui_->countsTable;
    if (!shown_ || !shown_->description) {
        table.clearContents();
        return;
    }
    const markov::ChainDescription& d = *shown_->description;
    const char separator = shownSnapshot_.request.separator;
    // 0 shows the probability, 1 the count, 2 the lower end of the interval and any other index
    // the upper end.
    const int view = ui_->cellsBox->currentIndex();
    table.setItem(0, 0, headerItem(QString()));
    table.setItem(0, 1, headerItem(QStringLiteral("n")));
    for (int k = 1; k <= markov::kStateCount; ++k) {
        const QString symbol = symbolText(k);
        table.setItem(0, k + 1, headerItem(symbol));
        table.setItem(k, 0, headerItem(symbol));
    }
    for (int i = 1; i <= markov::kStateCount; ++i) {
        const auto row = static_cast<std::size_t>(i);
        table.setItem(i, 1, cellItem(QString::number(d.successors[row])));
        for (int j = 1; j <= markov::kStateCount; ++j) {
            const auto column = static_cast<std::size_t>(j);
            // A state without an estimate in this cell gives "-" in every view but the counts.
            // Where there is a probability, the code relies on there being an interval too.
            const auto& p = d.probabilities[row][column];
            const auto& interval = d.intervals[row][column];
            QTableWidgetItem* item = nullptr;
            if (view == 1) {
                item = cellItem(QString::number(d.counts[row][column]));
            } else if (p) {
                item = numberItem(view == 0 ? *p : view == 2 ? interval->lower : interval->upper, separator);
            } else {
                item = cellItem(QStringLiteral("-"));
            }
            // The colour follows the probability in all views, so the pattern stays put when the
            // view changes. Above 0.55 the blue is dark enough for white text.
            if (p) {
                item->setBackground(heat(*p));
                item->setForeground(*p > 0.55 ? QColor(Qt::white) : QColor(Qt::black));
            }
            item->setToolTip(cellTip(d, i, j, separator));
            table.setItem(i, j + 1, item);
        }
    }
    fitRows(table);
}

void AnalysisWindow::showLongRun(const markov::SeriesAnalysis& analysis) {
    QTableWidget& table = *ui_->longRunTable;
    table.clearContents();
    if (!analysis.description) return;
    const markov::ChainDescription& d = *analysis.description;
    const markov::PosteriorLongRun* posterior = analysis.posterior ? &*analysis.posterior : nullptr;
    const char separator = shownSnapshot_.request.separator;
    const QString interval = QStringLiteral("przedział");
    const QStringList headers = {
        QString(), QStringLiteral("rozkład stacjonarny"), interval, QStringLiteral("czas powrotu"),
        interval,  QStringLiteral("kroki z R0"),          interval, QStringLiteral("przyrost")};
    for (int c = 0; c < kLongRunColumns; ++c)
        table.setItem(0, c, headerItem(headers[c]));
    for (int k = 1; k <= markov::kStateCount; ++k) {
        const auto s = static_cast<std::size_t>(k);
        table.setItem(k, 0, headerItem(symbolText(k)));
        // r = 0 is the stationary share, 1 the recurrence time and 2 the steps from R0; each fills
        // its figure's column and the interval's beside it.
        for (int r = 0; r < 3; ++r) {
            std::optional<double> figure;
            if (d.longRun) {
                figure = r == 0   ? std::optional<double>(d.longRun->stationary[s])
                         : r == 1 ? d.longRun->recurrence[s]
                                  : d.longRun->firstPassageFromR0[s];
            }
            QTableWidgetItem* item = figure ? numberItem(*figure, separator) : cellItem(QStringLiteral("-"));
            // Only a missing figure gets a tip, which says why there is a dash.
            if (!figure) item->setToolTip(missingFigureTip(d, r, k));
            table.setItem(k, 1 + 2 * r, item);
            const markov::PosteriorFigure* f = nullptr;
            if (posterior) {
                f = r == 0   ? &posterior->stationary[s]
                    : r == 1 ? &posterior->recurrence[s]
                             : &posterior->firstPassageFromR0[s];
            }
            // An interval shows only when both its ends exist; a posterior with one end open gives
            // "-" like no posterior at all.
            table.setItem(k, 2 + 2 * r,
                          f && f->lower && f->upper ? intervalItem(*f->lower, *f->upper, separator)
                                                    : cellItem(QStringLiteral("-")));
        }
        // The steps the drift and the expected running sum are taken with.
        QTableWidgetItem* item = numberItem(d.increments[s], separator);
        item->setToolTip(incrementTip(analysis, k));
        table.setItem(k, kIncrementColumn, item);
    }
    fitRows(table);
}

void AnalysisWindow::showFigures(const markov::SeriesAnalysis& analysis) {
    if (!analysis.description) {
        ui_->figuresLabel->clear();
        return;
    }
    QString text = figuresText(*analysis.description, analysis.posterior ? &*analysis.posterior : nullptr,
                               shownSnapshot_.request.separator);
    if (const QString note = posteriorNoteText(analysis); !note.isEmpty()) text += QLatin1Char('\n') + note;
    ui_->figuresLabel->setText(text);
}

void AnalysisWindow::showChain(const markov::SeriesAnalysis& analysis) {
    const char separator = shownSnapshot_.request.separator;
    QTableWidget& table = *ui_->orderTable;
    table.clearContents();
    // Hidden when there is no comparison of orders, which also keeps fitFiguresPane() from
    // counting its width.
    table.setVisible(analysis.order.has_value());
    if (analysis.order) {
        const QStringList headers = {QStringLiteral("rząd"),      QStringLiteral("log L"),
                                     QStringLiteral("parametry"), QStringLiteral("AIC"),
                                     QStringLiteral("BIC"),       QStringLiteral("G²"),
                                     QStringLiteral("df"),        QStringLiteral("p")};
        for (int c = 0; c < headers.size(); ++c)
            table.setItem(0, c, headerItem(headers[c]));
        for (const markov::OrderFit& fit : analysis.order->orders) {
            const int r = fit.order + 1;
            QTableWidgetItem* order = headerItem(QString::number(fit.order));
            // setText() changes only what is shown. The text under kCopiedText stays the bare
            // number, so a copied table has "2" where the cell says "2 (BIC)".
            if (fit.order == analysis.order->chosen)
                order->setText(QStringLiteral("%1 (BIC)").arg(fit.order));
            table.setItem(r, 0, order);
            table.setItem(r, 1, numberItem(fit.logLikelihood, separator));
            table.setItem(r, 2, cellItem(QString::number(fit.parameters)));
            table.setItem(r, 3, numberItem(fit.aic, separator));
            table.setItem(r, 4, numberItem(fit.bic, separator));
            // G², df and p stand or fall together: without a p-value all three show "-", and the
            // p-value is read only once this holds.
            const bool tested = fit.test && fit.test->pG2;
            table.setItem(r, 5, tested ? numberItem(fit.test->g2, separator) : cellItem(QStringLiteral("-")));
            table.setItem(r, 6,
                          tested ? cellItem(QString::number(fit.test->df)) : cellItem(QStringLiteral("-")));
            table.setItem(r, 7,
                          tested ? numberItem(*fit.test->pG2, separator) : cellItem(QStringLiteral("-")));
        }
        fitRows(table);
    }
    ui_->chainLabel->setText(chainText(analysis, separator));
    // Outside the condition above, since the suggested bounds don't depend on the comparison of
    // orders.
    ui_->boundsButton->setEnabled(analysis.suggestedBounds.has_value());
}

void AnalysisWindow::chooseBounds() {
    if (!shown_ || !shown_->suggestedBounds) return;
    const markov::Bounds& b = shown_->suggestedBounds->bounds;
    const char separator = shownSnapshot_.request.separator;
    QStringList texts;
    for (const double bound : {b.r0, b.w1, b.w2, b.w3}) {
        // to_chars() gives the shortest text that reads back as the same double, 0.1 as "0.1", and
        // a double needs at most 24 characters of the 32. It writes no closing zero, so the length
        // comes from the returned pointer.
        std::array<char, 32> text{};
        const auto end = std::to_chars(text.data(), text.data() + text.size(), bound).ptr;
        QString shown = QString::fromLatin1(text.data(), end - text.data());
        if (separator != '.') shown.replace(QLatin1Char('.'), QLatin1Char(separator));
        texts << shown;
    }
    const QString question =
        QStringLiteral(
            "Write the bounds from the data into the main window's boxes: R0 %1, W1 %2, W2 %3, W3 %4? "
            "They fill the nine states as evenly as symmetric bounds can; the next conversion uses "
            "them, and the symbols already in the lower box stay as they are.")
            .arg(texts[0], texts[1], texts[2], texts[3]);
    // The dialog runs an event loop of its own, in which finish() may replace the figures that `b`
    // refers to. From here on only `texts` is used, so the bounds sent are those the user was
    // asked about.
    if (QMessageBox::question(this, QStringLiteral("granice z danych"), question) != QMessageBox::Yes) return;
    emit boundsChosen(texts);
}

// Copies the full numbers and not the four digits on the screen, by naming the role they are
// stored under.
void AnalysisWindow::copySelection(const QTableWidget& table) {
    QGuiApplication::clipboard()->setText(selectedCellsText(table, kCopiedText));
}

void AnalysisWindow::saveFan() {
    PictureOptions options;
    options.title = QStringLiteral("Fan of simulated trajectories (Markov Chain Tool)");
    // Without a fan the picture is still saved, with its title alone. The paths and the seed come
    // from the kept request and not from the boxes, which may have changed since.
    if (shown_ && !shown_->fan.empty()) {
        options.description = QStringLiteral(
                                  "%1 paths of %2 steps from seed %3, their 5-95 % and 25-75 % bands, "
                                  "median and expected running sum, beside the real series; the walk %4")
                                  .arg(shownSnapshot_.request.paths)
                                  .arg(shown_->fan.size())
                                  .arg(shownSeed())
                                  .arg(incrementsText(shown_->incrementChoice)) +
                              QStringLiteral("; repeated by ") + fanCommandLine(*shown_, shownSnapshot_);
        options.caption = fanCaption(*shown_, shownSnapshot_);
    }
    // The chart with its legend, as a paper shows it.
    saveChartAs(*this, saveDialog_, QStringLiteral("SaveFanDialog"), *ui_->fanPane, options);
}

// Does nothing before the first figures. The kept snapshot goes along, so the results name the
// choices they were computed with.
void AnalysisWindow::saveResults() {
    if (shown_) saveResultsAs(*this, ResultsInput{*shown_, shownSnapshot_, *ui_->fanPane});
}

void AnalysisWindow::saveReport() {
    if (shown_) saveReportAs(*this, ResultsInput{*shown_, shownSnapshot_, *ui_->fanPane});
}

// The picture carries its caption within the image, as the clipboard takes no description beside
// it; before the first figures the caption is empty.
void AnalysisWindow::copyFan() {
    const QStringList caption = shown_ ? fanCaption(*shown_, shownSnapshot_) : QStringList();
    QGuiApplication::clipboard()->setImage(captionedImage(chartImage(*ui_->fanPane), caption));
}
