#include "serial/line_settings.h"

#include <QStringList>

namespace qh {

namespace {

bool AllDigits(const QString& s)
{
    if (s.isEmpty())
        return false;
    for (QChar c : s) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

}  // namespace

std::optional<LineSettings> ParseLineSettings(const QString& text)
{
    QStringList fields = text.split(u',');
    if (fields.size() != 4)
        return std::nullopt;
    for (QString& f : fields)
        f = f.trimmed();

    if (!AllDigits(fields[0]))
        return std::nullopt;
    bool ok = false;
    const int baud = fields[0].toInt(&ok);
    if (!ok || baud <= 0)
        return std::nullopt;

    if (fields[1].compare(u"N", Qt::CaseInsensitive) != 0 || fields[2] != u"8" || fields[3] != u"1")
        return std::nullopt;

    return LineSettings{baud};
}

QString FormatLineSettings(const LineSettings& settings)
{
    return QStringLiteral("%1,N,8,1").arg(settings.baudRate);
}

}  // namespace qh
