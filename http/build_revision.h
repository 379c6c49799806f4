#pragma once
// The git commit the program was built from (http/build_revision.cmake
// looks at every build), "unknown" for a build outside a git checkout.

#include <string_view>

namespace qh {

std::string_view BuildRevision();

}  // namespace qh
