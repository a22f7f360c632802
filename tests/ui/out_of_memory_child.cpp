// The program under an address-space limit, for the tests of running out of memory. The first argument
// picks the case; the limit is what the process holds after start-up plus the megabytes of the second:
//   load PATH          loads PATH into Memo1, which holds "kept"; prints the error box's first line,
//                      Memo1's line count and first line, then exits 0
//   trajectory STEPS   runs a trajectory of STEPS steps; prints the box's first line, exits 0
//   event              an allocation inside Qt's own code fails in the event loop, outside any command
//   analysis PATH      loads PATH into Memo1 and opens the analysis window, nothing else
//   fan STEPS          opens the analysis window on a small series with a fan of STEPS steps
// The two analysis cases print the main window's boxes and table before and after (windowState), whether
// figures are shown and the points of the real series' line, then exit 0.
// Every box is answered with OK.

#include <sys/resource.h>

#include <QEventLoop>
#include <QLineEdit>
#include <QLineSeries>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <fstream>

#include "app/markov_application.h"
#include "ui/analysis_window.h"
#include "ui/charts/fan_chart_view.h"
#include "ui/command_guard.h"
#include "ui/stores/text_box.h"
#include "ui/unit1.h"
#include "ui/unit2.h"

namespace {

void limitAddressSpace(long long extraMegabytes) {
    std::ifstream statm("/proc/self/statm");
    unsigned long long pages = 0;
    statm >> pages;
    const rlim_t limit = pages * 4096ull + static_cast<rlim_t>(extraMegabytes) * 1024 * 1024;
    const rlimit value{limit, limit};
    setrlimit(RLIMIT_AS, &value);
}

void print(const QString& text) {
    std::printf("%s\n", text.toUtf8().constData());
    std::fflush(stdout);
}

// What the main window holds: each box's lines and a hash of its text, and a hash of the table's cells.
QString windowState(const TForm1& form) {
    const auto box = [](const TextBox& text) {
        const std::string_view bytes = text.bytes();
        return QStringLiteral("%1 lines %2")
            .arg(std::count(bytes.begin(), bytes.end(), '\n'))
            .arg(qHash(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size()))), 0, 16);
    };
    QStringList cells;
    for (int row = 0; row < form.StringGrid2->rowCount(); ++row) {
        for (int column = 0; column < form.StringGrid2->columnCount(); ++column) {
            const QTableWidgetItem* item = form.StringGrid2->item(row, column);
            cells << (item ? item->text() : QString());
        }
    }
    return QStringLiteral("upper %1, lower %2, table %3")
        .arg(box(*form.Memo1), box(*form.Memo2))
        .arg(qHash(cells.join(u'\t')), 0, 16);
}

// Opens the analysis window, waits for its figures and prints what the windows hold before and after.
void openAnalysis(TForm1& form) {
    print(windowState(form));
    form.MenuItem2Click();
    AnalysisWindow* window = form.analysisWindow;
    QEventLoop loop;
    QObject::connect(window, &AnalysisWindow::analysisEnded, &loop, &QEventLoop::quit);
    if (window->isComputing()) loop.exec();
    // Some paints of the figures, and their thinning.
    QTimer::singleShot(300, &loop, &QEventLoop::quit);
    loop.exec();
    print(windowState(form));
    print(window->shownAnalysis() ? QStringLiteral("figures shown") : QStringLiteral("no figures"));
    for (const QLineSeries* line : window->findChild<FanChartView*>()->lines()) {
        if (line->name() == u"real") print(QStringLiteral("real line of %1 points").arg(line->count()));
    }
}

}  // namespace

int main(int argc, char* argv[]) {
    MarkovApplication application(argc, argv);
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    const QString argument = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    const long long megabytes = argc > 3 ? std::atoll(argv[3]) : 200;

    TForm1 form;
    Form1 = &form;
    TForm2 chart;
    Form2 = &chart;
    form.Memo1->replaceAll("kept\n");

    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            print(box->text().section(u'\n', 0, 0));
            box->button(QMessageBox::Ok)->click();
        } else if (modal) {
            modal->close();
        }
    });
    answer.start(5);
    if (mode == u"analysis") {
        form.loadObservations(argument);
        limitAddressSpace(megabytes);
        openAnalysis(form);
        return 0;
    }
    if (mode == u"fan") {
        form.Memo1->replaceAll("-9\n-6\n-3\n-1\n0\n1\n3\n6\n9\n-9\n");
        form.Button2Click();
        form.Button3Click();
        // The window made before the menu opens it, so that its first analysis takes the steps typed.
        form.analysisWindow = new AnalysisWindow([&form] { return form.analysisSnapshot(); }, &form);
        auto* steps = form.analysisWindow->findChild<QLineEdit*>(QStringLiteral("fanStepsEdit"));
        steps->setText(argument);
        emit steps->textEdited(argument);
        limitAddressSpace(megabytes);
        openAnalysis(form);
        return 0;
    }
    if (mode != u"trajectory") limitAddressSpace(megabytes);

    if (mode == u"load") {
        runGuarded([&] { form.loadObservations(argument); });
        const std::string_view text = form.Memo1->bytes();
        const auto lines = std::count(text.begin(), text.end(), '\n');
        print(QStringLiteral("%1 lines, first %2")
                  .arg(lines)
                  .arg(QString::fromUtf8(text.substr(0, text.find('\n')))));
        return 0;
    }
    if (mode == u"trajectory") {
        form.Memo1->replaceAll("-9\n-6\n-3\n-1\n0\n1\n3\n6\n9\n-9\n");
        form.Button2Click();
        form.Button3Click();
        form.LabeledEdit1->setText(argument);
        limitAddressSpace(megabytes);
        form.Button4Click();
        return 0;
    }
    if (mode == u"event") {
        QTimer::singleShot(0, [] {
            QByteArray huge(qsizetype(1) << 40, 'x');
            print(QStringLiteral("allocated %1").arg(huge.size()));
        });
        QApplication::exec();
        print(QStringLiteral("returned"));
        return 0;
    }
    return 1;
}
