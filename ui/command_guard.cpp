#include "ui/command_guard.h"

#include <QMessageBox>
#include <QPushButton>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>

#include "model/markov_error.h"

QString errorBoxText(const QString& message) {
    // A refused line can be megabytes long; the box shows its two ends so that it fits the screen.
    constexpr qsizetype kShownEnd = 200;
    const QString sentence = QString::fromStdString(markov::withFullStop(message.toStdString()));
    QString text = sentence.size() <= 3 * kShownEnd
                       ? sentence
                       : sentence.left(kShownEnd) + QStringLiteral(" \u2026 ") + sentence.right(kShownEnd);
    text += QStringLiteral(
        "\n\nPress OK to ignore the failure and go on working.\nPress Cancel to end the program.");
    return text;
}

void showErrorBox(const QString& message) {
    // No parent, so the box is centred on the screen rather than on a window.
    QMessageBox box(QMessageBox::Critical, applicationTitle(), errorBoxText(message),
                    QMessageBox::Ok | QMessageBox::Cancel);
    // The message quotes what the user typed or loaded, which must show as it is, never as markup.
    box.setTextFormat(Qt::PlainText);
    // The text names the buttons, so they keep these words in every language.
    box.button(QMessageBox::Ok)->setText(QStringLiteral("OK"));
    box.button(QMessageBox::Cancel)->setText(QStringLiteral("Cancel"));
    box.setDefaultButton(QMessageBox::Ok);
    box.setEscapeButton(QMessageBox::Cancel);
    if (box.exec() == QMessageBox::Ok) return;
    // Nothing is ever saved, so skipping destructors loses nothing, and it spares tearing down Qt's
    // globals under a live application from inside an event handler.
    std::fflush(nullptr);
    std::_Exit(EXIT_SUCCESS);
}

void runGuarded(const std::function<void()>& command) {
    QString message;
    try {
        command();
        return;
    } catch (...) {
        message = QString::fromStdString(markov::userMessage(std::current_exception()));
    }
    // Shown outside the handlers, so the exception (a large allocation's bad_alloc, say) is gone first.
    showErrorBox(message);
}
