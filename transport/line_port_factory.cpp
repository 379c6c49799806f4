/*
 * Picks the transport by the endpoint's kind alone, without looking at its name or address.
 * Nothing is opened here: the caller owns the line and calls Open on it.
 */
#include "transport/line_port_factory.h"

#include "transport/net_line_loader.h"

#ifdef Q_OS_WIN
#include "transport/win_line_port.h"
#else
#include "transport/qt_line_port.h"
#endif

namespace qh {

std::unique_ptr<LinePort> MakeLinePort(const Endpoint& line, QObject* parent) {
    // All the lambdas must return the same type, so the serial one names the base pointer.
    return std::visit(Overloaded{
                          [parent](const SerialDevice&) -> std::unique_ptr<LinePort> {
#ifdef Q_OS_WIN
                              return std::make_unique<WinLinePort>(parent);
#else
                              return std::make_unique<QtLinePort>(parent);
#endif
                          },
                          [parent](const TcpServer&) { return MakeNetLinePort(NetLineKind::Tcp, parent); },
                          // The framing differs, not the byte pipe.
                          [parent](const ModbusTcpServer&) { return MakeNetLinePort(NetLineKind::Tcp, parent); },
                          [parent](const Rfc2217Server&) { return MakeNetLinePort(NetLineKind::Rfc2217, parent); },
                      },
                      line);
}

}  // namespace qh
