#pragma once

// Answers the modal windows of a command under test, from a timer, so a test never blocks on them.

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QColor>
#include <QColorDialog>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QObject>
#include <QPoint>
#include <QPushButton>
#include <QRect>
#include <QScreen>
#include <QStringList>
#include <QTextDocument>
#include <QTimer>
#include <QWidget>
#include <deque>
#include <functional>
#include <vector>

// Answers the modal windows a command opens. Steps given with then() answer in order: each waits until
// the active modal widget is of its type, then acts on it. Once no step waits, answers given with
// whenever() take any window of their type, as often as one comes up, for commands whose path a test
// does not know beforehand. Whatever else comes up modal is dismissed harmlessly (OK for a message box,
// never Cancel, which would end the test process) and recorded, so a wrong path fails the test instead
// of hanging it. Only the newest of several living answerers acts.
class ModalAnswers : public QObject {
  public:
    // More answers than any command needs: past them a window an answer failed to close is dismissed
    // and recorded like any other.
    static constexpr int kMostStandingAnswers = 4;

    ModalAnswers() : outer_(newest_) {
        newest_ = this;
        connect(&timer_, &QTimer::timeout, this, &ModalAnswers::poll);
        timer_.start(5);
    }
    ~ModalAnswers() override { newest_ = outer_; }

    template <class Dialog, class Act>
    ModalAnswers& then(Act act) {
        steps_.push_back(answerTo<Dialog>(std::move(act)));
        return *this;
    }

    template <class Dialog, class Act>
    ModalAnswers& whenever(Act act) {
        standing_.push_back(answerTo<Dialog>(std::move(act)));
        return *this;
    }

    bool finished() const { return steps_.empty(); }
    QStringList unexpected;

  private:
    using Answer = std::function<bool(QWidget*)>;

    template <class Dialog, class Act>
    static Answer answerTo(Act act) {
        return [act](QWidget* widget) mutable {
            auto* dialog = qobject_cast<Dialog*>(widget);
            if (!dialog) return false;
            act(dialog);
            return true;
        };
    }

    void poll() {
        if (newest_ != this) return;
        QWidget* widget = QApplication::activeModalWidget();
        if (!widget || !widget->isVisible()) return;
        if (!steps_.empty()) {
            if (steps_.front()(widget)) steps_.pop_front();
            return;
        }
        if (standingAnswers_ < kMostStandingAnswers) {
            for (Answer& answer : standing_) {
                if (!answer(widget)) continue;
                ++standingAnswers_;
                return;
            }
        }
        if (auto* box = qobject_cast<QMessageBox*>(widget)) {
            unexpected << box->text();
            if (QAbstractButton* ok = box->button(QMessageBox::Ok)) ok->click();
        } else if (auto* dialog = qobject_cast<QDialog*>(widget)) {
            unexpected << dialog->metaObject()->className();
            dialog->reject();
        } else {
            unexpected << widget->metaObject()->className();
            widget->close();
        }
    }

    static inline ModalAnswers* newest_ = nullptr;
    ModalAnswers* outer_;
    QTimer timer_;
    std::deque<Answer> steps_;
    std::vector<Answer> standing_;
    int standingAnswers_ = 0;
};

// What a message box showed, taken while it was up. The button pointers are only for comparing with
// each other: the box is gone once answered.
struct BoxSeen {
    BoxSeen() = default;
    explicit BoxSeen(QMessageBox* box)
        : shown(true),
          caption(box->windowTitle()),
          text(box->text()),
          icon(box->icon()),
          buttons(box->standardButtons()),
          defaultButton(box->defaultButton()),
          okButton(box->button(QMessageBox::Ok)),
          cancelButton(box->button(QMessageBox::Cancel)),
          escapeButton(box->escapeButton()),
          parentless(box->parentWidget() == nullptr),
          plainText(box->textFormat() == Qt::PlainText || !Qt::mightBeRichText(box->text())) {
        // What matters is that the user can reach the buttons; Qt lets a box of unbreakable text overhang
        // the screen's edge by its frame.
        const QScreen* screen = box->screen();
        for (const QAbstractButton* button : box->buttons()) {
            const QRect place(button->mapToGlobal(QPoint(0, 0)), button->size());
            if (!screen || !screen->availableGeometry().contains(place)) buttonsOnScreen = false;
        }
    }

    // An error box's text up to its note on OK and Cancel, which a blank line sets apart.
    QString message() const { return text.section(QStringLiteral("\n\n"), 0, 0); }
    QString note() const { return text.section(QStringLiteral("\n\n"), 1); }

    bool shown = false;
    QString caption;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    const QAbstractButton* defaultButton = nullptr;
    const QAbstractButton* okButton = nullptr;
    const QAbstractButton* cancelButton = nullptr;
    const QAbstractButton* escapeButton = nullptr;
    bool parentless = false;
    bool plainText = true;        // the text shows as it is, markup and all
    bool buttonsOnScreen = true;  // every button lies within the screen's available area
};

// An answer that records the message box into `seen`, then presses OK.
inline auto recordThenOk(BoxSeen& seen) {
    return [&seen](QMessageBox* box) {
        seen = BoxSeen(box);
        box->button(QMessageBox::Ok)->click();
    };
}

// Confirms `colour` in the colour dialog, or cancels the dialog when `colour` is invalid.
inline void pickColour(QColorDialog* dialog, const QColor& colour) {
    if (colour.isValid()) {
        dialog->setCurrentColor(colour);
        dialog->accept();
    } else {
        dialog->reject();
    }
}

// Types `path` into the name box of Qt's file dialog as a user would; false if it has none. Qt's dialog
// prefers a file selected in its list over the typed name, and only drops that selection for a name typed
// with the focus in the name box; a user's click there does both.
inline bool typeFileName(QFileDialog* dialog, const QString& path) {
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (!name) return false;
    for (auto* view : dialog->findChildren<QAbstractItemView*>())
        view->clearSelection();
    name->setFocus();
    name->setText(path);
    return true;
}

// Presses the file dialog's Open or Save button, or cancels the dialog if it has neither.
inline void confirmFileDialog(QFileDialog* dialog) {
    auto* buttons = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    QAbstractButton* confirm = nullptr;
    if (buttons) {
        confirm = buttons->button(QDialogButtonBox::Open);
        if (!confirm) confirm = buttons->button(QDialogButtonBox::Save);
    }
    if (confirm) {
        confirm->click();
    } else {
        dialog->reject();
    }
}

// Types `path` into Qt's file dialog and confirms it with its Open or Save button.
inline void chooseFile(QFileDialog* dialog, const QString& path) {
    if (typeFileName(dialog, path)) {
        confirmFileDialog(dialog);
    } else {
        dialog->reject();
    }
}
