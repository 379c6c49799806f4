#pragma once
// The settings file comm.set: one line "<port>,<baud>" ended by CR LF.

#include <QString>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "protocol/settings_place.h"  // kCommSetName

namespace qh {

// Reading stops after this many bytes: the two fields of a sound file fit many
// times over, and a huge or endless file cannot stall start-up.
inline constexpr std::size_t kCommSetReadLimit = 4096;

// What could be read, field by field: the port may have been read even when
// the baud rate could not.
struct CommSetFields {
    std::optional<std::int16_t> port;
    std::optional<std::int16_t> rate;
    bool Complete() const { return port.has_value() && rate.has_value(); }
};

// Reads the first two fields of the file's bytes. Each field ends at a comma
// or a line end (CR LF, CR or LF) or, for the last, the end of the bytes;
// blanks (space, tab) around a field are ignored, and so is everything after
// the second field. A field is a whole number with an optional sign that fits
// 16 bits; a baud field that is present but empty reads as 0. When `whole` is
// false the bytes are only the start of the file, so a field running to their
// end is cut off and does not count.
CommSetFields ParseCommSet(std::string_view bytes, bool whole = true);

// "<port>,<rate>\r\n" in decimal.
std::string FormatCommSet(std::int16_t port, std::int16_t rate);

// The port list offers COM1 to COM16; a saved port outside it stays closed.
inline constexpr int kListedPortCount = 16;
// The baud rate a saved field stands for: 0 means 9600.
std::int16_t EffectiveRate(std::int16_t saved);

// Reads at most kCommSetReadLimit bytes of the file; nothing when it cannot
// be opened.
CommSetFields ReadCommSet(const QString& path);

// Replaces the file whole: either the new line is in place or the old file
// is left untouched. False when it could not be written.
bool WriteCommSet(const QString& path, std::int16_t port, std::int16_t rate);

}  // namespace qh
