#pragma once

#include <QDialog>
#include <memory>

namespace Ui {
class TForm2;
}
class QFileDialog;
class TrajectoryChartView;

// The chart window: one chart that fills it, on which the trajectory command draws its lines. Ctrl+S
// saves what it shows as a PNG (at the window's pixels, or twice or four times as many in each direction)
// or SVG file chosen in SaveChartDialog; Ctrl+C copies it as an image. Resting the pointer on a line
// shows the step and value of its nearest point (TrajectoryChartView).
class TForm2 : public QDialog {
    Q_OBJECT
  public:
    explicit TForm2(QWidget* parent = nullptr);
    ~TForm2() override;

    // Asks for a file in SaveChartDialog and writes the chart to it: SVG for a name ending in .svg, PNG
    // for one ending in .png (at the chosen filter's scale when a PNG filter is chosen, else the
    // window's), otherwise the chosen filter's format and scale with its suffix appended. The SVG's
    // title names the chart, its description the lines and the ranges shown.
    void saveChart();
    // Puts the chart on the clipboard as an image.
    void copyChart();

    TrajectoryChartView* Chart1 = nullptr;
    QFileDialog* SaveChartDialog = nullptr;  // made at the first save

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    std::unique_ptr<Ui::TForm2> ui_;
};

// The chart window of the running program, created hidden at start-up after the main window.
extern TForm2* Form2;
