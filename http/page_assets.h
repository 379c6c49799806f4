#pragma once
// The page's files (http/page/), built into the program by CMake: nothing is
// served from disk.

#include <span>
#include <string_view>

namespace qh {

struct PageAsset {
    std::string_view name;  // "index.html", "app.js", ...
    std::string_view contentType;
    std::string_view bytes;
};

std::span<const PageAsset> PageAssets();
const PageAsset* FindPageAsset(std::string_view name);

}  // namespace qh
