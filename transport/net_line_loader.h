#pragma once
// The network lines (tcp://, rfc2217://) need Qt Network, and loading it and
// the libraries it pulls in would slow every start of qh7421d-cli. On Linux
// they are a module, qh7421d-net, loaded by the first run that opens one;
// the Windows build has them linked in.

#include <QObject>
#include <QString>
#include <memory>

#include "transport/line_port.h"

namespace qh {

// The module's lines, by number across its C entry point.
enum class NetLineKind : int { Tcp = 0, Rfc2217 = 1 };

// The line of that kind. When the module cannot be loaded, a line whose
// Open fails and says why.
std::unique_ptr<LinePort> MakeNetLinePort(NetLineKind kind, QObject* parent);

}  // namespace qh
