// The module qh7421d-net: the network lines, with Qt Network, for the
// programs that load it (transport/net_line_loader.h).

#include <cstring>

#include "transport/net_line_port.h"
#include "transport/rfc2217_line_port.h"

extern "C" Q_DECL_EXPORT qh::LinePort* qh_net_make_line_port(const char* transport, QObject* parent)
{
    if (std::strcmp(transport, "rfc2217") == 0) return new qh::Rfc2217LinePort(parent);
    return new qh::NetLinePort(parent);
}
