#include "transport/line_port_factory.h"

#include "transport/line_url.h"
#include "transport/net_line_loader.h"

#ifdef Q_OS_WIN
#include "transport/win_line_port.h"
#else
#include "transport/qt_line_port.h"
#endif

namespace qh {

QString TransportOf(const QString& device) {
    if (device.startsWith(QLatin1String("rfc2217://"), Qt::CaseInsensitive)) return QStringLiteral("rfc2217");
    if (LooksLikeUrl(device)) return QStringLiteral("tcp");  // any other scheme fails to open there
    return QStringLiteral("serial");
}

std::unique_ptr<LinePort> MakeLinePort(const QString& device, QObject* parent) {
    const QString transport = TransportOf(device);
    if (transport != QLatin1String("serial")) return MakeNetLinePort(transport, parent);
#ifdef Q_OS_WIN
    return std::make_unique<WinLinePort>(parent);
#else
    return std::make_unique<QtLinePort>(parent);
#endif
}

}  // namespace qh
