// Running out of memory ends in a message, never in a crash or a broken box: the program runs as a child
// process under an address-space limit.

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "app/markov_application.h"

class tst_OutOfMemory : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

    struct Run {
        int exitCode = -1;
        QStringList output;
    };

    static Run run(const QStringList& arguments) {
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        child.setProcessEnvironment(environment);
        child.start(QStringLiteral(OUT_OF_MEMORY_CHILD), arguments);
        Run result;
        if (!child.waitForFinished(120000) || child.exitStatus() != QProcess::NormalExit) return result;
        result.exitCode = child.exitCode();
        result.output = QString::fromUtf8(child.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
        return result;
    }

    // Four million lines: 16 MB to read, about 130 MB in a text box.
    QString bigFile() {
        const QString path = dir_.filePath(QStringLiteral("big.txt"));
        if (QFile::exists(path)) return path;
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly)) return {};
        const QByteArray block = QByteArray("1.5\n").repeated(4'000'000);
        if (file.write(block) != block.size()) return {};
        return path;
    }

  private slots:
    // A file the box has no room for is refused before the box is touched; with room it loads.
    void loadRefusedBeforeTheBox() {
        const QString path = bigFile();
        QVERIFY(!path.isEmpty());
        const Run refused = run({QStringLiteral("load"), path, QStringLiteral("100")});
        QCOMPARE(refused.exitCode, 0);
        QCOMPARE(refused.output,
                 (QStringList{QStringLiteral("Out of memory."), QStringLiteral("1 lines, first kept")}));

        const Run loaded = run({QStringLiteral("load"), path, QStringLiteral("2000")});
        QCOMPARE(loaded.exitCode, 0);
        QCOMPARE(loaded.output, QStringList{QStringLiteral("4000000 lines, first 1.5")});
    }

    // The longest trajectory allowed follows the memory there is: the message names a shorter one.
    void trajectoryLimitFollowsMemory() {
        const Run run = tst_OutOfMemory::run(
            {QStringLiteral("trajectory"), QStringLiteral("5000000"), QStringLiteral("200")});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.output.size(), 1);
        const QRegularExpression message(QStringLiteral(
            R"(^A trajectory of 5000000 steps does not fit in memory; the longest allowed is (\d+) steps\.$)"));
        const QRegularExpressionMatch match = message.match(run.output.front());
        QVERIFY2(match.hasMatch(), qPrintable(run.output.front()));
        QVERIFY(match.captured(1).toLongLong() < 5000000);
    }

    // The analysis of a big series fits with its real line thinned; where it does not fit, or its fan
    // does not, it is refused with the message, the main window as it was and the program running.
    void analysisUnderALimit_data() {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("megabytes");
        QTest::addColumn<bool>("fits");
        const QString path = bigFile();
        QTest::newRow("big series, no room")
            << QStringLiteral("analysis") << path << QStringLiteral("150") << false;
        QTest::newRow("big series, room")
            << QStringLiteral("analysis") << path << QStringLiteral("300") << true;
        QTest::newRow("long fan, no room")
            << QStringLiteral("fan") << QStringLiteral("1000000") << QStringLiteral("200") << false;
    }
    void analysisUnderALimit() {
        QFETCH(QString, mode);
        QFETCH(QString, argument);
        QFETCH(QString, megabytes);
        QFETCH(bool, fits);
        QVERIFY(!argument.isEmpty());
        const Run run = tst_OutOfMemory::run({mode, argument, megabytes});
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.output.size() >= 3, qPrintable(run.output.join(u'|')));
        const QString before = run.output.front();
        if (!fits) {
            QCOMPARE(run.output, (QStringList{before, QStringLiteral("Out of memory."), before,
                                              QStringLiteral("no figures")}));
            return;
        }
        QCOMPARE(run.output.mid(0, 3), (QStringList{before, before, QStringLiteral("figures shown")}));
        QCOMPARE(run.output.size(), 4);
        const QRegularExpressionMatch real =
            QRegularExpression(QStringLiteral(R"(^real line of (\d+) points$)")).match(run.output[3]);
        QVERIFY2(real.hasMatch(), qPrintable(run.output[3]));
        // A few points per pixel column, not one per value.
        QVERIFY(real.captured(1).toLongLong() > 100);
        QVERIFY(real.captured(1).toLongLong() < 20000);
    }

    // An allocation that fails inside Qt's own code, between commands, shows the message and ends the
    // program with its own exit status.
    void failureInTheEventLoopEndsTheProgram() {
        const Run run = tst_OutOfMemory::run({QStringLiteral("event"), QString(), QStringLiteral("200")});
        QCOMPARE(run.exitCode, kOutOfMemoryExitStatus);
        QCOMPARE(run.output, QStringList{QStringLiteral("Out of memory.")});
    }
};

QTEST_MAIN(tst_OutOfMemory)
#include "tst_out_of_memory.moc"
