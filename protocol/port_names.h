#pragma once
// How a numbered port is named ("COM3", any case) and where COMn leads on a
// system without COM ports.

#include <optional>
#include <string>
#include <string_view>

#include "protocol/endpoint.h"
#include "protocol/result.h"

namespace qh {

// "COM3" -> 3, "com004" -> 4; nothing for anything else (up to six digits).
std::optional<int> ComPortNumber(std::string_view text);
// The serial control's port numbers: COM1 to COM255.
inline constexpr int kHighestPortNumber = 255;

// Where COMn leads on a system without COM ports, given what the file system
// says of <settings folder>/ports/COMn (PortEntryPath): the network line a
// link's text names, else the entry itself when it is there (a dangling link
// still counts: opening it then fails, instead of silently reaching some
// other device), else /dev/ttyS(n-1).
//
// Marks are files beside the entry, <entry>.<name>, whose presence alone
// counts. Kept apart, the link stays as every version reads it.
struct PortMarks {
    bool rs485 = false;  // <entry>.rs485: its device opens in RS-485 mode
    bool echo = false;   // <entry>.echo: its adapter echoes (a device, tcp://, rfc2217://)
    friend bool operator==(const PortMarks&, const PortMarks&) = default;
};
enum class PortMark { Rs485, Echo };
inline constexpr PortMark kPortMarks[] = {PortMark::Rs485, PortMark::Echo};
inline bool& MarkIn(PortMarks& marks, PortMark mark) { return mark == PortMark::Rs485 ? marks.rs485 : marks.echo; }
inline bool MarkIn(const PortMarks& marks, PortMark mark) { return mark == PortMark::Rs485 ? marks.rs485 : marks.echo; }

struct PortEntryFacts {
    bool exists = false;   // the entry, or a link of any kind
    bool isLink = false;
    std::string linkText;  // a link's own text
    PortMarks marks;       // the marks beside it (PortMarkPath)
};
std::string PortEntryPath(int number, std::string_view settingsFolder);
// ".rs485", ".echo": what the entry's name is followed by.
std::string_view PortMarkSuffix(PortMark mark);
std::string PortMarkPath(int number, std::string_view settingsFolder, PortMark mark);
inline std::string PortRs485MarkPath(int number, std::string_view settingsFolder) {
    return PortMarkPath(number, settingsFolder, PortMark::Rs485);
}
// The marks of COMn, `present(path)` telling whether a file is there.
template <class Present>
PortMarks PortMarksFound(int number, std::string_view settingsFolder, Present&& present) {
    PortMarks marks;
    for (const PortMark mark : kPortMarks) MarkIn(marks, mark) = present(PortMarkPath(number, settingsFolder, mark));
    return marks;
}

// A link whose text is a URL but no network line: opening its port fails so.
struct UnusableLink {
    std::string text;
    std::string why;  // as ParseNetworkLine says it
};
Result<Endpoint, UnusableLink> EndpointForPortEntry(int number, std::string_view settingsFolder,
                                                   const PortEntryFacts& entry);

}  // namespace qh
