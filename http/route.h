#pragma once
// What a request's path asks for. Only these paths exist; everything else
// is "not found" before anything is looked up.

#include <string_view>

namespace qh {

enum class RouteKind { NotFound, Metrics, Devices, Device, History, Events, Page, Asset, Healthy, Ready };

struct Route {
    RouteKind kind = RouteKind::NotFound;
    int address = 0;         // Device and History: 1 to 255
    std::string_view asset;  // Asset: a file name of the page, within the path given
};

Route RouteOf(std::string_view path);

}  // namespace qh
