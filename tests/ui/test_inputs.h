#pragma once

// Inputs the window tests share: the texts the windows start with or print, and files to load.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <string>
#include <string_view>

#include "model/number_text.h"
#include "model/state_alphabet.h"

// The nine symbols in state order, as the table's headers and the conversion's output hold them.
inline const QStringList kSymbols = [] {
    QStringList symbols;
    for (const std::string_view symbol : markov::kSymbols)
        symbols << QString::fromLatin1(symbol.data(), qsizetype(symbol.size()));
    return symbols;
}();

// The bound texts R0, W1, W2 and W3 the main window starts with.
inline const QStringList kDefaultBounds = {"0.5", "2", "5", "8"};

// The same bounds as a user of the decimal `separator` types them.
inline QStringList defaultBoundsWith(char separator) {
    QStringList bounds = kDefaultBounds;
    bounds.replaceInStrings(QStringLiteral("."), QString(QChar(separator)));
    return bounds;
}

// The text of the About box.
inline const QString kAboutText = QStringLiteral("Autor: Wolnerath, Dravenholm");

// What the program prints for `x`.
inline QString printed(double x, char separator) {
    const std::string text = markov::printNumber(x, separator);
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// Writes `bytes` to the file `name` in `dir`; its path, or "" if it could not be written whole.
inline QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) return {};
    return path;
}
