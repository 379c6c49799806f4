// A request's path, its Accept-Language and a listen address, from any bytes:
// the first byte picks which. A route names only what exists; an address that
// is accepted reads the same when written out again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "http/accept_language.h"
#include "http/listen_address.h"
#include "http/route.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

void Path(std::string_view path) {
    const qh::Route route = qh::RouteOf(path);
    switch (route.kind) {
    case qh::RouteKind::Device:
    case qh::RouteKind::History:
        Check(route.address >= 1 && route.address <= 255);
        Check(path.starts_with("/api/v1/devices/"));
        break;
    case qh::RouteKind::Asset:
        // A name within the path, never a way out of the page's files.
        Check(!route.asset.empty() && route.asset.size() <= 64 && route.asset.find('/') == std::string_view::npos);
        Check(route.asset.find("..") != 0 && route.asset[0] != '.');
        Check(route.asset.data() >= path.data() && route.asset.data() + route.asset.size() <= path.data() + path.size());
        break;
    case qh::RouteKind::Healthy:
    case qh::RouteKind::Ready:
        Check(path == "/-/healthy" || path == "/-/ready");
        Check(route.address == 0 && route.asset.empty());
        break;
    default:
        Check(route.address == 0 && route.asset.empty());
    }
}

void Address(std::string_view text) {
    const qh::Result<qh::ListenAddress, qh::Failure> address = qh::ParseListenAddress(text);
    if (!address) {
        Check(address.error().kind == qh::FailureKind::Usage && !address.error().text.empty());
        return;
    }
    Check(address->port >= 1 && address->port <= 65535 && !address->host.empty());
    const std::string written = qh::ListenAddressText(*address);
    const qh::Result<qh::ListenAddress, qh::Failure> again = qh::ParseListenAddress(written);
    Check(again.ok() && again->host == address->host && again->port == address->port);
    Check(qh::IsLoopback(*again) == qh::IsLoopback(*address));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 3) {
    case 0: Path(text); break;
    case 1: {
        const qh::PageLanguage language = qh::PageLanguageFor(text);
        Check(language == qh::PageLanguage::English || language == qh::PageLanguage::Chinese);
        break;
    }
    default: Address(text);
    }
    return 0;
}
