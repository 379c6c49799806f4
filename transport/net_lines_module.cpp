// The module qh7421d-net: the network lines, with Qt Network, for the
// programs that load it (transport/net_line_loader.h).

#include "transport/net_line_make.h"

extern "C" Q_DECL_EXPORT qh::LinePort* qh_net_make_line_port(int kind, QObject* parent)
{
    return qh::MakeNetLine(static_cast<qh::NetLineKind>(kind), parent);
}
