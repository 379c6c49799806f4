#pragma once
// What a chart of a logged run shows and where it goes, as the commands
// decide it; the drawing itself is in the chart module (chart_module.h).

#include <QSize>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace qh {

enum class ChartFormat { Png, Svg };

// From the output file's suffix (.png or .svg, any case); none: neither.
std::optional<ChartFormat> ChartFormatFor(const QString& path);

// Why this build cannot write `format`; none: it can.
std::optional<QString> ChartFormatMissing(ChartFormat format);

struct ChartSpec {
    QString title;                          // the user's; empty: a heading of its own
    QString port;                           // empty: not known (a log does not say)
    std::optional<std::int64_t> fromMs;     // the time range asked for; none: the data's
    std::optional<std::int64_t> toMs;
    bool utc = false;                       // false: the local time zone
    long skippedRows = 0;
    QSize size{1200, 700};
};

inline constexpr QSize kMinChartSize{480, 320};
inline constexpr QSize kMaxChartSize{8000, 8000};

// Columns for the reducer of a chart this size: about two per pixel.
std::size_t ReducerCapacityFor(QSize size);

}  // namespace qh
