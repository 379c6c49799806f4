#pragma once
// The network line of a kind, for the module's entry point and for the
// Windows build, which links the lines in.

#include "transport/net_line_loader.h"
#include "transport/net_line_port.h"
#include "transport/rfc2217_line_port.h"

namespace qh {

inline LinePort* MakeNetLine(NetLineKind kind, QObject* parent) {
    switch (kind) {
    case NetLineKind::Tcp: return new NetLinePort(parent);
    case NetLineKind::Rfc2217: return new Rfc2217LinePort(parent);
    }
    return new NetLinePort(parent);
}

}  // namespace qh
