#include "http/route.h"

#include <algorithm>
#include <cctype>

namespace qh {

namespace {

constexpr std::string_view kDevices = "/api/v1/devices";
constexpr std::size_t kLongestAssetName = 64;

// "1" to "255" without a sign or a leading zero; else 0.
int AddressOf(std::string_view text) {
    if (text.empty() || text.size() > 3 || text[0] == '0') return 0;
    int value = 0;
    for (const char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return 0;
        value = value * 10 + (c - '0');
    }
    return value <= 255 ? value : 0;
}

// One file name of the page: letters, digits, '.', '-', '_', not starting with a dot.
bool IsAssetName(std::string_view name) {
    return !name.empty() && name.size() <= kLongestAssetName && name[0] != '.' &&
           std::all_of(name.begin(), name.end(), [](char c) {
               return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_';
           });
}

}  // namespace

Route RouteOf(std::string_view path) {
    const auto only = [](RouteKind kind) { return Route{kind, 0, {}}; };
    if (path == "/" || path == "/index.html") return only(RouteKind::Page);
    if (path == "/metrics") return only(RouteKind::Metrics);
    if (path == "/-/healthy") return only(RouteKind::Healthy);
    if (path == "/-/ready") return only(RouteKind::Ready);
    if (path == "/api/v1/events") return only(RouteKind::Events);
    if (path == kDevices) return only(RouteKind::Devices);
    if (path.starts_with(kDevices) && path.size() > kDevices.size() && path[kDevices.size()] == '/') {
        std::string_view rest = path.substr(kDevices.size() + 1);
        const std::size_t slash = rest.find('/');
        const int address = AddressOf(rest.substr(0, slash));
        if (address == 0) return {};
        if (slash == std::string_view::npos) return {RouteKind::Device, address, {}};
        if (rest.substr(slash) == "/history") return {RouteKind::History, address, {}};
        return {};
    }
    if (path.size() > 1 && path[0] == '/' && IsAssetName(path.substr(1))) return {RouteKind::Asset, 0, path.substr(1)};
    return {};
}

}  // namespace qh
