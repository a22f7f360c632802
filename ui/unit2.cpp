#include "unit2.h"

#include "screen_fit.h"
#include "trajectory_chart_view.h"
#include "ui_unit2.h"

TForm2* Form2 = nullptr;

TForm2::TForm2(QWidget* parent) : QDialog(parent), ui_(std::make_unique<Ui::TForm2>()) {
    ui_->setupUi(this);
    // The generated code keeps only the size of a top-level window, but its place belongs to the
    // definition too (the client area's, hence geometry and not the frame's move); a placed dialog is
    // also not centred over its parent.
    setGeometry(433, 205, width(), height());
    fitToScreen(*this);
    Chart1 = ui_->Chart1;
}

void TForm2::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Once shown the window may have a frame, which must fit too.
    fitToScreen(*this);
}

TForm2::~TForm2() = default;
