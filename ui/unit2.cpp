#include "unit2.h"

#include "trajectory_chart_view.h"
#include "ui_unit2.h"

TForm2* Form2 = nullptr;

TForm2::TForm2(QWidget* parent) : QDialog(parent), ui_(std::make_unique<Ui::TForm2>()) {
    ui_->setupUi(this);
    Chart1 = ui_->Chart1;
}

TForm2::~TForm2() = default;
