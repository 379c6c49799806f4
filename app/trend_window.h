#pragma once
// The trend of the session: temperature (left axis) and humidity (right
// axis) of each device address over time, drawn from the session's readings
// as the chart of `plot` is (chart/chart_drawing.h). It follows the newest
// reading, redrawn at most a few times a second; the mouse wheel zooms and a
// drag pans the time axis, a double-click follows again.

#include <QTimer>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>

#include "chart/plot_reducer.h"
#include "protocol/result.h"

class QCustomPlot;
class QCPGraph;
class QLabel;
class QPushButton;

namespace qh {

class TrendStore;

class TrendWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRedrawMs = 250;

    TrendWindow(const TrendStore& store, QWidget* parent);

    // A reading was added to the store.
    void Added();
    void Follow();
    bool Following() const { return following_; }
    // Draws now what the timer would draw next.
    void Redraw();

    // PNG, or SVG by the suffix where the build has it; else the reason.
    Result<void, QString> SavePicture(const QString& path);
    void AskAndSave();
    // Where the desktop is asked: a test answers instead.
    std::function<QString(QWidget* parent, const QString& suggested, const QString& filter)> choosePath;

    QCustomPlot* Plot() const { return plot_; }
    // Null for a device without readings yet.
    QCPGraph* Graph(int device, Series series) const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Draw(std::int64_t fromMs, std::int64_t toMs);
    void UserRange();
    std::array<QCPGraph*, kSeriesCount>& GraphsFor(int device);

    const TrendStore& store_;
    QCustomPlot* plot_;
    QLabel* hint_;
    QPushButton* save_;
    QTimer redraw_;
    bool following_ = true;
    bool settingRange_ = false;
    std::optional<std::int64_t> originMs_;  // time 0 of the axis: the session's first reading
    std::map<int, std::array<QCPGraph*, kSeriesCount>> graphs_;
};

}  // namespace qh
