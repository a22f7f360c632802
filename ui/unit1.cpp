#include "ui/unit1.h"

#include <QAbstractItemView>
#include <QChart>
#include <QClipboard>
#include <QCloseEvent>
#include <QColorDialog>
#include <QCompleter>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QList>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPen>
#include <QPointF>
#include <QPushButton>
#include <QShortcut>
#include <QTableWidget>
#include <QUrl>
#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include "app/deferred_close.h"
#include "app/memory_budget.h"
#include "model/clock_seed.h"
#include "model/file_text.h"
#include "model/line_rule.h"
#include "model/markov_error.h"
#include "model/number_text.h"
#include "model/state_alphabet.h"
#include "ui/analysis_snapshot.h"
#include "ui/analysis_window.h"
#include "ui/busy_cursor.h"
#include "ui/charts/trajectory_chart_view.h"
#include "ui/command_guard.h"
#include "ui/screen_fit.h"
#include "ui/stores/clipped_text_tips.h"
#include "ui/stores/grid_copy.h"
#include "ui/stores/text_box.h"
#include "ui/stores/widget_stores.h"
#include "ui/unit2.h"
#include "ui/window_placement.h"
#include "ui_unit1.h"

TForm1* Form1 = nullptr;

namespace {

// Whether some line of `text` is a symbol: whether a conversion appends to the symbols of another.
bool holdsSymbol(std::string_view text) {
    bool found = false;
    markov::forEachLine(text,
                        [&](std::string_view line) { found = found || markov::stateOfLine(line) != 0; });
    return found;
}

constexpr int kPanelWidth = 170;
constexpr int kClientHeight = 426;

// The sixteen custom colours the colour dialog shows at every opening, as six hexadecimal digits in
// blue, green, red byte order.
constexpr std::array<const char*, 16> kCustomColours = {
    "000000", "000080", "008000", "008080", "800000", "800080", "808000", "808080",
    "C0C0C0", "0000FF", "00FF00", "00FFFF", "FF0000", "FF00FF", "FFFF00", "FFFFFF",
};

QColor colourFromBgr(const char* hex) {
    const unsigned value = QByteArray(hex).toUInt(nullptr, 16);
    return QColor(int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF));
}

}  // namespace

TForm1::TForm1(QWidget* parent) : QMainWindow(parent), ui_(std::make_unique<Ui::TForm1>()) {
    ui_->setupUi(this);
    closer_ = std::make_unique<DeferredClose>(*this);
    nameControls();
    prepareTable();
    fitCaptions();
    connectCommands();
    placeWindow();
    addAnalysisMenu();
    setMaxTrajectoryLength(kMaxTrajectoryLength);
    FormCreate();
}

void TForm1::nameControls() {
    Button1 = ui_->Button1;
    Button2 = ui_->Button2;
    Button3 = ui_->Button3;
    Button4 = ui_->Button4;
    Label1 = ui_->Label1;
    Label2 = ui_->Label2;
    Label3 = ui_->Label3;
    Label4 = ui_->Label4;
    Label5 = ui_->Label5;
    Edit1 = ui_->Edit1;
    Edit2 = ui_->Edit2;
    Edit3 = ui_->Edit3;
    Edit4 = ui_->Edit4;
    LabeledEdit1 = ui_->LabeledEdit1;
    StringGrid2 = ui_->StringGrid2;
    Panel1 = ui_->Panel1;
    Memo1 = ui_->Memo1;
    Memo2 = ui_->Memo2;
    INFO = ui_->INFO;
    MenuItem1 = ui_->MenuItem1;
}

QFileDialog* TForm1::makeOpenDialog() {
    auto* dialog = new QFileDialog(this);
    dialog->setObjectName(QStringLiteral("OpenDialog1"));
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::AnyFile);
    return dialog;
}

QFileDialog* TForm1::makeSaveDialog() {
    auto* dialog = new QFileDialog(this);
    dialog->setObjectName(QStringLiteral("SaveDialog1"));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    return dialog;
}

QColorDialog* TForm1::makeColorDialog() {
    auto* dialog = new QColorDialog(this);
    dialog->setObjectName(QStringLiteral("ColorDialog1"));
    dialog->setCurrentColor(confirmedColour_);
    return dialog;
}

void TForm1::prepareTable() {
    // Every cell exists, selectable and read-only, so the adapters only ever change text and a copy of
    // the whole table takes the headers along; header cells look like buttons.
    const QBrush headerFace = palette().button();
    for (int row = 0; row < StringGrid2->rowCount(); ++row) {
        for (int column = 0; column < StringGrid2->columnCount(); ++column) {
            QTableWidgetItem* item = StringGrid2->item(row, column);
            if (!item) {
                item = new QTableWidgetItem;
                StringGrid2->setItem(row, column, item);
            }
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            if (row == 0 || column == 0) item->setBackground(headerFace);
        }
    }
    StringGrid2->installEventFilter(this);
    StringGrid2->setItemDelegate(new ClippedTextTips(StringGrid2));
}

void TForm1::fitCaptions() {
    const QList<QWidget*> captioned = {
        Button1, Button2, Button3, Button4, Label1,
        Label2,  Label3,  Label4,  Label5,  findChild<QLabel*>(QStringLiteral("EditLabel"))};
    for (QWidget* control : captioned)
        fitToCaption(control);
}

void TForm1::connectCommands() {
    // Return on a focused button presses it, as Space does; outside a dialog Qt does that only for
    // auto-default buttons.
    for (QPushButton* button : {Button1, Button2, Button3, Button4})
        button->setAutoDefault(true);

    connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TForm1::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &TForm1::Button3Click);
    connect(Button4, &QPushButton::clicked, this, &TForm1::Button4Click);
    connect(MenuItem1, &QAction::triggered, this, &TForm1::MenuItem1Click);
    // Files dropped on the window outside the boxes, which take dropped text as they always have.
    setAcceptDrops(true);
}

void TForm1::addAnalysisMenu() {
    // After INFO, an entry of its own; F10 takes the keyboard to the menu bar as Alt does.
    MenuItem2 = new QAction(QStringLiteral("analiza"), this);
    MenuItem2->setObjectName(QStringLiteral("MenuItem2"));
    INFO->addAction(MenuItem2);
    connect(MenuItem2, &QAction::triggered, this, &TForm1::MenuItem2Click);
    auto* menuKey = new QShortcut(QKeySequence(Qt::Key_F10), this);
    connect(menuKey, &QShortcut::activated, this, [this] {
        INFO->setFocus(Qt::MenuBarFocusReason);
        INFO->setActiveAction(MenuItem1);
    });
}

void TForm1::placeWindow() {
    // The definition's 850 x 446 assumes a 20-pixel menu bar; the client area is what must be 850 x 426.
    setGeometry(267, 202, 850, INFO->sizeHint().height() + kClientHeight);
    centralWidget()->installEventFilter(this);
    placePanel();
}

TForm1::~TForm1() = default;

void TForm1::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // At every showing, before the window appears: its frame, once it has one, must fit too.
    fitToScreen(*this);
}

void TForm1::closeEvent(QCloseEvent* event) {
    if (commandRunning()) {
        // The command's dialogs and results come first; the close follows when it has ended.
        event->ignore();
        closer_->askToClose();
        return;
    }
    QMainWindow::closeEvent(event);
}

void TForm1::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void TForm1::dropEvent(QDropEvent* event) {
    const QList<QUrl> urls = event->mimeData()->urls();
    event->acceptProposedAction();
    runCommand([this, urls] { loadDropped(urls); });
}

void TForm1::loadDropped(const QList<QUrl>& urls) {
    if (urls.size() != 1) {
        throw markov::MarkovError(std::to_string(urls.size()) +
                                  " files were dropped: drop one file to load it");
    }
    const QUrl& url = urls.front();
    if (!url.isLocalFile()) {
        throw markov::MarkovError("\"" + url.toDisplayString().toStdString() +
                                  "\" is no file on this computer: drop a file to load it");
    }
    const QString path = url.toLocalFile();
    if (QFileInfo(path).isDir()) {
        throw markov::MarkovError("\"" + path.toStdString() + "\" is a folder: drop a file to load it");
    }
    loadObservations(path);
}

bool TForm1::commandRunning() const {
    return closer_->commandRunning();
}

void TForm1::runCommand(const std::function<void()>& command) {
    const DeferredClose::Scope running(*closer_);
    runGuarded(command);
}

void TForm1::fitToCaption(QWidget* control) {
    control->resize(std::max(control->width(), control->sizeHint().width()), control->height());
}

void TForm1::placePanel() {
    const QWidget* client = centralWidget();
    Panel1->setGeometry(client->width() - kPanelWidth, 0, kPanelWidth, client->height());
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    if (watched == centralWidget() && event->type() == QEvent::Resize) placePanel();
    if (watched == StringGrid2 && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->matches(QKeySequence::Copy)) {
        // Qt's views copy only the current cell; with nothing selected the clipboard keeps what it has.
        if (StringGrid2->selectionModel()->hasSelection()) {
            runCommand([this] { QGuiApplication::clipboard()->setText(selectedCellsText(*StringGrid2)); });
        }
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void TForm1::FormCreate() {
    seedRandom(markov::clockSeed());
}

void TForm1::runOnStores(const std::function<void()>& command) {
    const BusyCursor busy;
    WidgetStores stores{.memo1 = TextBoxLines(*Memo1),
                        .memo2 = TextBoxLines(*Memo2),
                        .stringGrid2 = TableCells(*StringGrid2),
                        .edit1 = LineEditText(*Edit1),
                        .edit2 = LineEditText(*Edit2),
                        .edit3 = LineEditText(*Edit3),
                        .edit4 = LineEditText(*Edit4)};
    const markov::StoreBinding binding(*this, stores.view());
    try {
        command();
        BusyCursor::repaintWindows();
    } catch (const std::bad_alloc&) {
        // Half a result could not be shown either; the boxes stay as they were.
        throw;
    } catch (...) {
        // What the command did before it failed stays done, as its failure message expects.
        stores.writeBack();
        throw;
    }
    stores.writeBack();
}

void TForm1::loadObservations(const QString& path) {
    const auto unableToOpen = [&] { return markov::MarkovError::unableToOpen(path.toStdString()); };
    // Only regular files: a folder has no text, and reading a pipe or a device could wait for ever.
    if (!QFileInfo(path).isFile()) throw unableToOpen();
    const BusyCursor busy;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) throw unableToOpen();
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) throw unableToOpen();
    file.close();
    BusyCursor::repaintWindows();
    std::string text =
        markov::decodeFileText(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    bytes = QByteArray();  // the raw bytes are not needed beside the box's copy
    BusyCursor::repaintWindows();
    const auto lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
    requireMemory(textBoxCost(text.size(), lines, false));
    Memo1->replaceAll(text);
    // Entries as the box counts them: a final line break starts no empty last one.
    const bool endsOpen = !text.empty() && text.back() != '\n';
    lastLoaded_ = LoadedFile{.path = path, .lines = static_cast<qint64>(lines) - (endsOpen ? 0 : 1)};
}

void TForm1::Button1Click() {
    runCommand([this] {
        const bool accepted = OpenDialog1->exec() == QDialog::Accepted;
        auto* name = OpenDialog1->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        // Qt's own dialog closes on a Return typed while the name's completion list is open but leaves the
        // list open, taking the next key from the main window.
        if (name && name->completer() && name->completer()->popup()) name->completer()->popup()->hide();
        if (!accepted) {
            // Next time the name field starts empty; the folder stays. Qt's own dialog keeps whatever was
            // typed, and selectFile() ignores an empty name, so its name box is cleared directly.
            if (name) name->clear();
            return;
        }
        const QString path = OpenDialog1->selectedFiles().value(0);
        const QFileInfo chosen(path);
        OpenDialog1->setDirectory(chosen.absolutePath());
        OpenDialog1->selectFile(chosen.fileName());
        loadObservations(path);
    });
}

void TForm1::Button2Click() {
    runCommand([this] {
        const bool appendsToSymbols = holdsSymbol(Memo2->bytes());
        const std::size_t before = Memo2->byteCount();
        try {
            runOnStores([this] { KonwertujDane(); });
        } catch (...) {
            // A conversion that fails part way keeps the symbols it appended.
            noteConversion(appendsToSymbols, before);
            throw;
        }
        noteConversion(appendsToSymbols, before);
    });
}

void TForm1::noteConversion(bool appendedToSymbols, std::size_t bytesBefore) {
    if (Memo2->byteCount() == bytesBefore) return;
    if (!appendedToSymbols) {
        conversions_.clear();
    } else if (conversions_.empty()) {
        conversions_.emplace_back();
    }
    conversions_.emplace_back(bounds());
}

void TForm1::Button3Click() {
    runCommand([this] { runOnStores([this] { EstymujPrawdopodobienstwa(); }); });
}

void TForm1::Button4Click() {
    runCommand([this] {
        LiczbaObserwacji = markov::parseInteger(LabeledEdit1->text().toStdString());
        setMaxTrajectoryLength(longestTrajectoryThatFits(kMaxTrajectoryLength));
        runOnStores([this] { WyznaczTrajektorie(); });
        RysujTrajektorie();
    });
}

void TForm1::RysujTrajektorie() {
    QChart* chart = Form2->Chart1->chart();
    auto* line = new QLineSeries(chart);
    Form2->Chart1->addSeries(line);
    line->setPen(QPen(QColor(Qt::black), 1));

    for (int k = 0; k < int(kCustomColours.size()); ++k) {
        QColorDialog::setCustomColor(k, colourFromBgr(kCustomColours[std::size_t(k)]));
    }
    ColorDialog1->setCurrentColor(confirmedColour_);
    if (ColorDialog1->exec() == QDialog::Accepted) {
        confirmedColour_ = ColorDialog1->currentColor();
        line->setPen(QPen(confirmedColour_, 1));
    }

    const std::int32_t last = LiczbaObserwacji;
    QList<QPointF> points;
    points.reserve(qsizetype(last) + 1);
    for (std::int32_t i = 0; i <= last; ++i) {
        points.append(QPointF(double(i), Trajektoria[std::size_t(i)]));
    }
    Form2->Chart1->replacePoints(line, points);

    Form2->exec();
}

AnalysisSnapshot TForm1::analysisSnapshot() const {
    return {.request = {.symbols = std::string(Memo2->bytes()),
                        .observations = std::string(Memo1->bytes()),
                        .table = copyOfTable(*StringGrid2),
                        .bounds = bounds(),
                        .separator = decimalSeparator()},
            .file = lastLoaded_.path,
            .fileLines = lastLoaded_.lines,
            .conversions = conversions_,
            .boundBoxes = {Edit1->text(), Edit2->text(), Edit3->text(), Edit4->text()}};
}

void TForm1::MenuItem2Click() {
    runCommand([this] {
        if (!analysisWindow) {
            analysisWindow = new AnalysisWindow([this] { return analysisSnapshot(); }, this);
            analysisWindow->setObjectName(QStringLiteral("Analiza"));
            // The bounds from the data go into the boxes as a user would type them.
            connect(analysisWindow, &AnalysisWindow::boundsChosen, this, [this](const QStringList& texts) {
                QLineEdit* const boxes[] = {Edit1, Edit2, Edit3, Edit4};
                for (int k = 0; k < 4; ++k)
                    boxes[k]->setText(texts[k]);
            });
        }
        // Where it opens, beside this window or over its figures, never over the boxes it names.
        if (!analysisWindow->isVisible()) {
            placeBeside(*analysisWindow, *this,
                        {Label1, Edit1, Label2, Edit2, Label3, Edit3, Label4, Edit4, Label5, Button1, Button2,
                         Button3, Button4, ui_->EditLabel, LabeledEdit1});
        }
        analysisWindow->show();
        analysisWindow->raise();
        analysisWindow->activateWindow();
        analysisWindow->refresh();
    });
}

void TForm1::MenuItem1Click() {
    runCommand([] {
        // No parent, so the box is centred on the screen.
        QMessageBox::information(nullptr, applicationTitle(), QStringLiteral("Autor: Wolnerath, Dravenholm"));
    });
}
