#pragma once

// Generated input for the robustness tests: files of numbers, bytes and other encodings, and a seeded
// stream of what a user may type or paste into the main window.

#include <QByteArray>
#include <QChar>
#include <QColor>
#include <QString>
#include <QStringList>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <random>

#include "model/number_text.h"
#include "tests/ui/test_inputs.h"

// About `bytes` bytes of observations, one printed value per CR LF line, the same at every run.
inline QByteArray numberFile(qsizetype bytes) {
    std::mt19937 random(1234);
    std::normal_distribution<double> change(0.0, 4.0);
    QByteArray text;
    text.reserve(bytes + 64);
    char buffer[markov::kMaxNumberTextLength];
    while (text.size() < bytes) {
        text.append(buffer, qsizetype(markov::printNumberTo(buffer, change(random), '.')));
        text.append("\r\n");
    }
    return text;
}

// `bytes` bytes of noise, the same at every run.
inline QByteArray randomBinary(qsizetype bytes) {
    std::mt19937 random(77);
    QByteArray data(bytes, '\0');
    for (qsizetype i = 0; i < bytes; ++i) {
        // A NUL in every 16 bytes or so on top of the ones chance brings.
        data[i] = random() % 16 == 0 ? '\0' : char(random() & 0xFF);
    }
    return data;
}

// `text` as UTF-16 after its byte-order mark.
inline QByteArray utf16(const QString& text, bool bigEndian) {
    QByteArray bytes = bigEndian ? QByteArray("\xFE\xFF") : QByteArray("\xFF\xFE");
    for (QChar c : text) {
        const char high = char(c.unicode() >> 8);
        const char low = char(c.unicode() & 0xFF);
        bytes.append(bigEndian ? high : low);
        bytes.append(bigEndian ? low : high);
    }
    return bytes;
}

// Random input of the kinds a user may type or paste, from one seeded generator.
class RandomInput {
  public:
    RandomInput(std::uint32_t seed, char separator) : random_(seed), separator_(separator) {}

    int below(int n) { return int(random_() % std::uint32_t(n)); }
    bool chance(int percent) { return below(100) < percent; }
    QString symbol() { return kSymbols[below(int(kSymbols.size()))]; }

    // A number text the parser takes, in one of its many forms.
    QString number() {
        static const QStringList edges = {
            "0",
            "-0",
            " 7 ",
            ".5",
            "5.",
            "+.5",
            "1e5",
            "1E+05",
            "-2.5e-3",
            "1e308",
            "-1e308",
            "1.7976931348623157e308",
            "-1.79769313486232E308",
            "1e-400",
            "4.9e-324",
            "0.5",
        };
        static const double scales[] = {1e-7, 0.01, 1, 4, 10, 1e3, 1e15, 1e100, 1e300, 1e307};
        switch (below(7)) {
            case 0:
            case 1:
            case 2:
            case 3: {
                const double scale = scales[below(int(std::size(scales)))];
                return printed(normal_(random_) * scale, separator_);
            }
            case 4:
                return edges[below(int(edges.size()))];
            case 5:
                return QString::number(below(41) - 20);
            default: {
                // Padding that the parser trims: spaces, tabs, NUL and other control characters.
                static const QString pads[] = {" ", "\t", QString(QChar(0)), "\x01", "\x1F", "  \t"};
                return pads[below(6)] + printed(normal_(random_), separator_) + pads[below(6)];
            }
        }
    }

    // A text just beside the number forms: other separators, overflow, words the parser refuses.
    QString nearNumber() {
        static const QStringList texts = {
            "1e999", "-1e400", "0,5",   "1 000", "0x10", "Inf", "NaN", "--1",  "1e",
            "+",     ".",      "1.2.3", "١٢",    "１",   "1e+", "e5",  "0.5.", "1,5,5",
        };
        if (chance(30)) return printed(normal_(random_) * 4, separator_ == '.' ? ',' : '.');
        return texts[below(int(texts.size()))];
    }

    // Random text: symbols, markup, control characters, other scripts, empty, or a very long line.
    QString junk() {
        switch (below(7)) {
            case 0:
                return QString();
            case 1:
                return chance(70) ? symbol() : QStringList{"r0", "S10", "W", " R0", "R0 "}[below(5)];
            case 2: {
                static const QStringList texts = {"<b>1</b>", "&amp;", "%1",  "\"",         "\\",
                                                  "'",        "<",     "a&b", "<!-- x -->", "%s%s%n"};
                return texts[below(int(texts.size()))];
            }
            case 3:
            case 4: {
                QString text;
                const int length = 1 + below(24);
                for (int k = 0; k < length; ++k)
                    text += character();
                return text;
            }
            case 5: {
                // Longer than the parser reads, so the message quotes it whole.
                const int length = 256 + below(chance(20) ? 20000 : 2000);
                QString text(length, u'7');
                if (chance(50)) {
                    for (int k = 0; k < length; k += 1 + below(40))
                        text[k] = character();
                }
                return text;
            }
            default:
                return nearNumber();
        }
    }

    // A line of Memo1: mostly numbers.
    QString observation() { return chance(80) ? number() : junk(); }

    // Lines joined as a user's paste may join them: LF, CR LF or CR, with or without a final break. A
    // paragraph separator, which the boxes' line rule does not count as a break, joins some into one.
    QString joined(const QStringList& lines) {
        static const QString breaks[] = {"\n", "\n", "\r\n", "\r", QString(QChar(QChar::ParagraphSeparator))};
        const QString& lineBreak = breaks[below(5)];
        QString text = lines.join(lineBreak);
        if (!lines.isEmpty() && chance(60)) text += lineBreak;
        return text;
    }

    QString observationText() {
        QStringList lines;
        switch (below(6)) {
            case 0:
            case 1:
            case 2: {
                const int count = below(80);
                for (int k = 0; k < count; ++k)
                    lines << number();
                if (!lines.isEmpty() && chance(40)) lines[below(int(lines.size()))] = junk();
                break;
            }
            case 3: {
                const int count = 1 + below(10);
                for (int k = 0; k < count; ++k)
                    lines << observation();
                break;
            }
            case 4:
                return QStringList{"", "\n", "\n\n", " ", "\r\n\r\n"}[below(5)];
            default: {
                // Every state twice at least, so a following estimation can fill the table.
                const QStringList cycle = {"-9", "-6", "-3", "-1", "0", "1", "3", "6", "9"};
                const int rounds = 2 + below(6);
                for (int r = 0; r < rounds; ++r) {
                    for (int k = 0; k < cycle.size(); ++k)
                        lines << cycle[chance(70) ? k : below(int(cycle.size()))];
                }
                break;
            }
        }
        return joined(lines);
    }

    QString outputText() {
        QStringList lines;
        switch (below(5)) {
            case 0:
            case 1: {
                // A symbol list such as a conversion writes, often holding every state with a successor.
                lines << QString();
                const int count = 10 + below(200);
                for (int k = 0; k < count; ++k)
                    lines << symbol();
                break;
            }
            case 2:
                return QStringList{"", "\n", "\n\n", "S4"}[below(4)];
            case 3: {
                const int count = 1 + below(20);
                for (int k = 0; k < count; ++k)
                    lines << (chance(60) ? symbol() : junk());
                break;
            }
            default: {
                const int count = 1 + below(30);
                for (int k = 0; k < count; ++k)
                    lines << number();
                break;
            }
        }
        return joined(lines);
    }

    QString boundText(int k) {
        const int kind = below(100);
        if (kind < 50) return defaultBoundsWith(separator_)[k];
        if (kind < 70) return printed(std::abs(normal_(random_)) * (k + 1) * 2, separator_);
        if (kind < 80) return number();
        if (kind < 94) return QStringList{"1e308", "-1e308", "1.7e308", "0", "-1"}[below(5)];
        if (kind < 98) return junk();
        return QString();
    }

    // A length text: mostly short walks, and the texts at and past the ends of the integers, which fail
    // before anything is allocated. Nothing between a few thousand and the longest allowed, which would
    // take this test minutes per run.
    QString lengthText() {
        static const QStringList edges = {
            "2147483647", "-2147483648", "0x7FFFFFFF",  "$7FFFFFFF", "0x80000000", "0xFFFFFFFF", "-1",
            "-2",         "2147483648",  "99999999999", "20000001",  "0",          "$1A",        "%101",
            "&17",        "x10",         " 12",         "\t3",       "12 ",        "",           "abc",
            "1e3",        "12.0",        "+5",          "-0",        "0x",         "%2",         "&8",
        };
        if (chance(15)) return edges[below(int(edges.size()))];
        if (chance(5)) return junk();
        return QString::number(chance(90) ? below(300) : below(3000));
    }

    QColor colour() { return chance(50) ? QColor() : QColor(below(256), below(256), below(256)); }

  private:
    QChar character() {
        static const char16_t extra[] = {u'ą',   u'€',   0x00A0, 0x2028, 0x2029, 0xFEFF, 0xFFFC, 0x200B,
                                         0xFFFD, 0xD83D, 0xDE00, 0x0085, u'\t',  u'\r',  u'\n'};
        switch (below(4)) {
            case 0:
            case 1:
                return QChar(char16_t(0x20 + below(0x5F)));
            case 2:
                return QChar(char16_t(chance(90) ? below(0x20) : 0x7F));
            default:
                return QChar(extra[below(int(std::size(extra)))]);
        }
    }

    std::mt19937 random_;
    std::normal_distribution<double> normal_{0.0, 1.0};
    char separator_;
};
