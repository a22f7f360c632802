#pragma once

// The main window and the chart window of a window test, made as the program makes them.

#include <QLineEdit>
#include <QStringList>
#include <QtTest>
#include <array>
#include <memory>

#include "ui/unit1.h"
#include "ui/unit2.h"

// A test class derives from this to have both windows as form_ and chartWindow_, made in its init() by
// openWindows() and gone after closeWindows() or the end of the test object. While they live, the
// globals Form1 and Form2 name them, as in the running program, whose trajectory command draws on Form2.
class WindowPair {
  protected:
    WindowPair() = default;
    ~WindowPair() { closeWindows(); }
    WindowPair(const WindowPair&) = delete;
    WindowPair& operator=(const WindowPair&) = delete;

    // New windows in place of any earlier ones; the main window reads and prints numbers with
    // `separator`, and neither window shows yet.
    void openWindows(char separator = '.') {
        closeWindows();
        form_ = std::make_unique<TForm1>();
        Form1 = form_.get();
        form_->setDecimalSeparator(separator);
        chartWindow_ = std::make_unique<TForm2>();
        Form2 = chartWindow_.get();
    }

    // The globals are cleared before the windows go, so they never name a window that is gone; the chart
    // window goes first, as in the program.
    void closeWindows() {
        Form2 = nullptr;
        Form1 = nullptr;
        chartWindow_.reset();
        form_.reset();
    }

    // Shows the main window; true once it is on the screen.
    [[nodiscard]] bool showMainWindow() {
        form_->show();
        return QTest::qWaitForWindowExposed(form_.get());
    }

    // Shows the main window and gives it the keyboard; true once it is the active window.
    [[nodiscard]] bool activateMainWindow() {
        form_->show();
        form_->activateWindow();
        return QTest::qWaitForWindowActive(form_.get());
    }

    // The boxes of the bounds R0, W1, W2 and W3, in that order.
    std::array<QLineEdit*, 4> boundEdits() const {
        return {form_->Edit1, form_->Edit2, form_->Edit3, form_->Edit4};
    }

    void setBoundTexts(const QStringList& texts) const {
        for (std::size_t k = 0; k < 4; ++k)
            boundEdits()[k]->setText(texts[qsizetype(k)]);
    }

    std::unique_ptr<TForm1> form_;
    std::unique_ptr<TForm2> chartWindow_;
};
