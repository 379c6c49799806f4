#include "process/console_text.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace qh {

void UseUtf8Console() {
#ifdef _WIN32
    ::SetConsoleOutputCP(CP_UTF8);
#endif
}

}  // namespace qh
