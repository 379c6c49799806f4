#include "serial/line_port_factory.h"

#ifdef Q_OS_WIN
#include "serial/win_line_port.h"
#else
#include "serial/qt_line_port.h"
#endif

namespace qh {

std::unique_ptr<LinePort> MakeLinePort(const QString& device, QObject* parent) {
    Q_UNUSED(device);  // one kind of line for now; network lines will be told apart by it
#ifdef Q_OS_WIN
    return std::make_unique<WinLinePort>(parent);
#else
    return std::make_unique<QtLinePort>(parent);
#endif
}

}  // namespace qh
