// The comm.set reader on arbitrary bytes, read whole and as a cut-off start.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "serial/comm_set.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const qh::CommSetFields whole = qh::ParseCommSet(bytes, true);
    // The baud rate is only read after a port number.
    Check(whole.port || !whole.rate);

    // A cut-off start of the file never yields a field the whole file does not.
    for (const std::size_t cut : {size, size / 2, size / 3}) {
        const qh::CommSetFields start = qh::ParseCommSet(bytes.substr(0, cut), false);
        Check(start.port || !start.rate);
        if (start.port) Check(whole.port == start.port);
        if (start.rate) Check(whole.rate == start.rate);
    }

    if (whole.Complete()) {
        // What was read, written back, reads the same, with or without
        // whatever followed the line.
        const std::string line = qh::FormatCommSet(*whole.port, *whole.rate);
        for (const std::string& again : {line, line + std::string(bytes)}) {
            const qh::CommSetFields reread = qh::ParseCommSet(again, true);
            Check(reread.port == whole.port && reread.rate == whole.rate);
            const qh::CommSetFields rereadStart = qh::ParseCommSet(again, false);
            Check(rereadStart.port == whole.port && rereadStart.rate == whole.rate);
        }
    }
    return 0;
}
