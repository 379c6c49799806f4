#include "options/option_spec.h"

#include <algorithm>
#include <cstdlib>

namespace qh {

const OptionSpec* FindOption(const OptionTable& table, std::string_view name) {
    const auto found = std::find_if(table.begin(), table.end(), [name](const OptionSpec& spec) { return spec.name == name; });
    return found == table.end() ? nullptr : &*found;
}

const OptionSpec& OptionNamed(const OptionTable& table, std::string_view name) {
    const OptionSpec* spec = FindOption(table, name);
    if (!spec) std::abort();  // a name missing from its own table is a slip in the code
    return *spec;
}

}  // namespace qh
