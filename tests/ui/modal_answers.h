#pragma once

// Answers the modal windows of a command under test, from a timer, so a test never blocks on them.

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QObject>
#include <QPushButton>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <deque>
#include <functional>

// Answers, in order, the modal windows a command opens: each step waits until the active modal widget is
// of its type, then acts on it. Whatever else comes up modal is dismissed harmlessly (OK for a message
// box, never Cancel, which would end the test process) and recorded, so a wrong path fails the test
// instead of hanging it. Only the newest of several living answerers acts.
class ModalAnswers : public QObject {
  public:
    ModalAnswers() : outer_(newest_) {
        newest_ = this;
        connect(&timer_, &QTimer::timeout, this, &ModalAnswers::poll);
        timer_.start(5);
    }
    ~ModalAnswers() override { newest_ = outer_; }

    template <class Dialog, class Act>
    ModalAnswers& then(Act act) {
        steps_.push_back([act](QWidget* widget) mutable {
            auto* dialog = qobject_cast<Dialog*>(widget);
            if (!dialog) return false;
            act(dialog);
            return true;
        });
        return *this;
    }

    bool finished() const { return steps_.empty(); }
    QStringList unexpected;

  private:
    void poll() {
        if (newest_ != this) return;
        QWidget* widget = QApplication::activeModalWidget();
        if (!widget || !widget->isVisible()) return;
        if (!steps_.empty() && steps_.front()(widget)) {
            steps_.pop_front();
            return;
        }
        if (!steps_.empty()) return;
        if (auto* box = qobject_cast<QMessageBox*>(widget)) {
            unexpected << box->text();
            if (QAbstractButton* ok = box->button(QMessageBox::Ok)) ok->click();
        } else if (auto* dialog = qobject_cast<QDialog*>(widget)) {
            unexpected << dialog->metaObject()->className();
            dialog->reject();
        }
    }

    static inline ModalAnswers* newest_ = nullptr;
    ModalAnswers* outer_;
    QTimer timer_;
    std::deque<std::function<bool(QWidget*)>> steps_;
};

// Types `path` into Qt's file dialog and confirms it with its Open or Save button, as a user would.
inline void chooseFile(QFileDialog* dialog, const QString& path) {
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    auto* buttons = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    QAbstractButton* confirm = nullptr;
    if (buttons) {
        confirm = buttons->button(QDialogButtonBox::Open);
        if (!confirm) confirm = buttons->button(QDialogButtonBox::Save);
    }
    if (!name || !confirm) {
        dialog->reject();
        return;
    }
    // Qt's dialog prefers a file selected in its list over the typed name, and only drops that selection
    // for a name typed with the focus in the name box; a user's click there does both.
    for (auto* view : dialog->findChildren<QAbstractItemView*>())
        view->clearSelection();
    name->setFocus();
    name->setText(path);
    confirm->click();
}
