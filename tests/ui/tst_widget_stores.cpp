// The adapters that bind the model's stores to the main window's widgets, on widgets of their own.

#include <QTableWidget>
#include <QtTest>
#include <string>
#include <string_view>
#include <vector>

#include "model/memory_stores.h"
#include "model/state_alphabet.h"
#include "tests/ui/store_access.h"
#include "ui/stores/text_box.h"
#include "ui/stores/widget_stores.h"

class tst_WidgetStores : public QObject {
    Q_OBJECT

  private slots:
    void lineRule_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("lines");
        QTest::addRow("empty") << QString() << QStringList{};
        QTest::addRow("one line break") << QStringLiteral("\n") << QStringList{""};
        QTest::addRow("final line break") << QStringLiteral("a\nb\n") << QStringList{"a", "b"};
        QTest::addRow("no final line break") << QStringLiteral("a\nb") << QStringList{"a", "b"};
        QTest::addRow("empty last entry") << QStringLiteral("a\n\n") << QStringList{"a", ""};
        QTest::addRow("CR LF and CR") << QStringLiteral("a\r\nb\rc\r\n") << QStringList{"a", "b", "c"};
        // The box shows a line separator inside its line, so it is part of the entry.
        QTest::addRow("line separator")
            << QStringLiteral("a") + QChar(QChar::LineSeparator) + QStringLiteral("b")
            << QStringList{QStringLiteral("a") + QChar(QChar::LineSeparator) + QStringLiteral("b")};
        QTest::addRow("no-break space") << QStringLiteral("1") + QChar(QChar::Nbsp)
                                        << QStringList{QStringLiteral("1") + QChar(QChar::Nbsp)};
    }

    // The list adapter reads a box's lines by the list rule.
    void lineRule() {
        QFETCH(QString, text);
        QFETCH(QStringList, lines);
        TextBox box;
        store_access::setText(&box, text);
        TextBoxLines list(box);
        QStringList read;
        for (std::size_t p = 0; p < list.count(); ++p) {
            const std::string_view line = list.line(p);
            read << store_access::fromUtf8(line);
        }
        QCOMPARE(read, lines);
    }

    // No line of a box grows past TextBox::kLongestLine bytes, and a text whose lines all fit goes in as
    // it is, around the length where a line starts to be broken: the look for long lines jumps over many
    // lines at once, so the rows put a line that fits or just does not after many short ones, at the
    // end, after CRs and after text already in the box.
    void longLinesBrokenAtTheLimit_data() {
        QTest::addColumn<QByteArray>("before");  // in the box first; the text is appended to it
        QTest::addColumn<bool>("append");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("after");
        const auto sevens = [](std::size_t n) { return QByteArray(qsizetype(n), '7'); };
        const std::size_t longest = TextBox::kLongestLine;
        const QByteArray shortLines = QByteArray("1\n").repeated(5000);
        QTest::addRow("empty") << QByteArray() << false << QByteArray() << QByteArray();
        QTest::addRow("a line of the longest length")
            << QByteArray() << false << sevens(longest) << sevens(longest);
        QTest::addRow("a line one byte longer")
            << QByteArray() << false << sevens(longest + 1) << sevens(longest) + "\n7";
        QTest::addRow("short lines, then one too long at the end without a line break")
            << QByteArray() << false << shortLines + sevens(longest + 1)
            << shortLines + sevens(longest) + "\n7";
        QTest::addRow("short lines, then one of the longest length without a line break")
            << QByteArray() << false << shortLines + sevens(longest) << shortLines + sevens(longest);
        QTest::addRow("lines of the longest length ended by CR LF")
            << QByteArray() << false << (sevens(longest) + "\r\n").repeated(3)
            << (sevens(longest) + "\r\n").repeated(3);
        QTest::addRow("lines of the longest length ended by CR")
            << QByteArray() << false << sevens(longest) + "\r" + sevens(longest)
            << sevens(longest) + "\r" + sevens(longest);
        QTest::addRow("a line of three longest lengths and more")
            << QByteArray() << false << sevens(3 * longest + 5) + "\n"
            << (sevens(longest) + "\n").repeated(3) + sevens(5) + "\n";
        QTest::addRow("a line of two longest lengths between short ones")
            << QByteArray() << false << "1\n" + sevens(2 * longest) + "\n2\n"
            << "1\n" + sevens(longest) + "\n" + sevens(longest) + "\n2\n";
        QTest::addRow("appended to a last line that then holds the longest length")
            << sevens(longest - 4) << true << QByteArray("1234\n6") << sevens(longest - 4) + "1234\n6";
        QTest::addRow("appended to a last line that then holds one byte more")
            << sevens(longest - 4) << true << QByteArray("12345\n6") << sevens(longest - 4) + "1234\n5\n6";
        QTest::addRow("appended after a line break")
            << shortLines << true << sevens(longest + 1) << shortLines + sevens(longest) + "\n7";
    }

    void longLinesBrokenAtTheLimit() {
        QFETCH(QByteArray, before);
        QFETCH(bool, append);
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, after);
        TextBox box;
        box.replaceAll(std::string_view(before.constData(), std::size_t(before.size())));
        const std::string_view added(text.constData(), std::size_t(text.size()));
        if (append) {
            box.appendAtEnd(added);
        } else {
            box.replaceAll(added);
        }
        QCOMPARE(QByteArray(box.bytes().data(), qsizetype(box.bytes().size())), after);
        // The editor's own count of lines: one more than the line ends, a CR LF being one.
        const qsizetype ends = after.count('\n') + after.count('\r') - after.count("\r\n");
        QCOMPARE(qsizetype(box.lines()), ends + 1);
    }

    void writeBack_data() {
        QTest::addColumn<QString>("before");
        QTest::addColumn<bool>("clear");
        QTest::addColumn<QStringList>("appended");
        QTest::addColumn<QString>("after");
        QTest::addColumn<bool>("changed");
        QTest::addRow("after one empty line")
            << QStringLiteral("\n") << false << QStringList{"S4"} << QStringLiteral("\nS4\n") << true;
        QTest::addRow("into an empty box")
            << QString() << false << QStringList{"a", "b"} << QStringLiteral("a\nb\n") << true;
        QTest::addRow("after a last line without break")
            << QStringLiteral("x") << false << QStringList{"a", "b", "c"} << QStringLiteral("x\na\nb\nc\n")
            << true;
        QTest::addRow("nothing appended")
            << QStringLiteral("x") << false << QStringList{} << QStringLiteral("x") << false;
        QTest::addRow("cleared and filled") << QStringLiteral("old\nlines\n") << true << QStringList{"1", "2"}
                                            << QStringLiteral("1\n2\n") << true;
        QTest::addRow("cleared only")
            << QStringLiteral("old\n") << true << QStringList{} << QString() << true;
        QTest::addRow("empty lines") << QStringLiteral("\n") << false << QStringList{"", ""}
                                     << QStringLiteral("\n\n\n") << true;
    }

    // A command's lines reach the box in one widget change, whatever their number, and only then.
    void writeBack() {
        QFETCH(QString, before);
        QFETCH(bool, clear);
        QFETCH(QStringList, appended);
        QFETCH(QString, after);
        QFETCH(bool, changed);
        // One block inserted at the end is one change; a replacement counts as one replacement.
        const int changes = !changed ? 0 : clear ? store_access::changesOfOneReplacement(before, after) : 1;
        TextBox box;
        store_access::setText(&box, before);
        const store_access::ChangeCount spy(&box);
        TextBoxLines list(box);
        if (clear) list.clear();
        for (const QString& line : appended)
            list.append(line.toStdString());
        QCOMPARE(spy.count(), 0);
        QCOMPARE(store_access::text(&box), before);
        const std::size_t expectedCount =
            std::size_t(store_access::lines(&box).size() * !clear + appended.size());
        QCOMPARE(list.count(), expectedCount);
        list.writeBack();
        QCOMPARE(store_access::text(&box), after);
        QCOMPARE(spy.count(), changes);
        list.writeBack();
        QCOMPARE(store_access::text(&box), after);
        QCOMPARE(spy.count(), changes);
    }

    // Lines appended before the box is first read come after the box's own lines.
    void readAfterAppend() {
        TextBox box;
        store_access::setText(&box, QStringLiteral("a\nb"));
        TextBoxLines list(box);
        list.append("c");
        QCOMPARE(list.count(), std::size_t(3));
        QCOMPARE(list.line(1), std::string_view("b"));
        QCOMPARE(list.line(2), std::string_view("c"));
        list.append("d");
        list.writeBack();
        QCOMPARE(store_access::text(&box), QStringLiteral("a\nb\nc\nd\n"));
    }

    // The whole text splits into exactly the lines: the box's own text, read in place (any line ends),
    // then with lines appended after reading and before it.
    void wholeText() {
        const auto linesOf = [](const TextBoxLines& list) {
            std::vector<std::string> lines;
            for (std::size_t p = 0; p < list.count(); ++p)
                lines.emplace_back(list.line(p));
            return lines;
        };
        for (const QString& text : {QStringLiteral("1\r\n22\r\n333"), QStringLiteral("1\r2\r3\r"),
                                    QStringLiteral("a\nbb\nccc\n"), QString()}) {
            TextBox box;
            store_access::setText(&box, text);
            {
                TextBoxLines list(box);
                QVERIFY(list.wholeText().has_value());
                QVERIFY(list.wholeText()->data() == box.bytes().data());  // read in place, not copied
                QCOMPARE(markov::splitLines(*list.wholeText()), linesOf(list));
                list.append("S4");
                QCOMPARE(markov::splitLines(*list.wholeText()), linesOf(list));
            }
            TextBoxLines early(box);
            early.append("S1");
            QCOMPARE(markov::splitLines(*early.wholeText()), linesOf(early));
            QCOMPARE(linesOf(early).back(), std::string("S1"));
        }
    }

    void tableCells() {
        constexpr int size = markov::kTableSize;
        QTableWidget table(size, size);
        TableCells cells(table);
        QCOMPARE(cells.cell(3, 4), std::string());
        cells.setCell(3, 4, "0,25");
        QCOMPARE(store_access::cell(&table, 3, 4), QStringLiteral("0,25"));
        QVERIFY(!(table.item(4, 3)->flags() & Qt::ItemIsEditable));
        cells.setCell(3, 4, "\xC5\xBC");
        QCOMPARE(cells.cell(3, 4), std::string("\xC5\xBC"));
        cells.setCell(size, 0, "x");
        cells.setCell(-1, 0, "x");
        cells.setCell(0, size, "x");
        QCOMPARE(cells.cell(size, 0), std::string());
        QCOMPARE(cells.cell(0, -1), std::string());
    }
};

QTEST_MAIN(tst_WidgetStores)
#include "tst_widget_stores.moc"
