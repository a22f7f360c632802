#pragma once

#include <QDialog>
#include <memory>

namespace Ui {
class TForm2;
}
class TrajectoryChartView;

// The chart window: one chart that fills it, on which the trajectory command draws its lines.
class TForm2 : public QDialog {
    Q_OBJECT
  public:
    explicit TForm2(QWidget* parent = nullptr);
    ~TForm2() override;

    TrajectoryChartView* Chart1 = nullptr;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    std::unique_ptr<Ui::TForm2> ui_;
};

// The chart window of the running program, created hidden at start-up after the main window.
extern TForm2* Form2;
