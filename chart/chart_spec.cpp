#include "chart/chart_spec.h"

#include <QFileInfo>
#include <algorithm>

namespace qh {

std::optional<ChartFormat> ChartFormatFor(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == u"png")
        return ChartFormat::Png;
    if (suffix == u"svg")
        return ChartFormat::Svg;
    return std::nullopt;
}

std::optional<QString> ChartFormatMissing(ChartFormat format)
{
#ifdef QH_CHART_WITHOUT_SVG
    if (format == ChartFormat::Svg)
        return QStringLiteral("SVG charts are not in the Windows build (its Qt has no SVG module); "
                              "write a .png, or draw the CSV log as SVG with the Linux build");
#else
    Q_UNUSED(format);
#endif
    return std::nullopt;
}

std::size_t ReducerCapacityFor(QSize size) { return std::size_t(std::max(size.width(), 2)) * 2; }

}  // namespace qh
