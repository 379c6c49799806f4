#include "cli/exit_code_help.h"

namespace qh::cli {

const char* ExitCodeHelp()
{
    return "Exit codes:\n"
           "  0  success\n"
           "  1  no reply or a bad reply (the message names the outcome)\n"
           "  2  usage error (the message names the option and its accepted range)\n"
           "  3  the port cannot be opened (missing, busy or permission denied)\n"
           "  4  a file cannot be read or written\n"
           "  5  scan: no sensor found\n"
           "  6  MQTT: the broker cannot be reached\n"
           "  7  MQTT: the broker refused the credentials\n"
           "  8  plot: the log holds no readable row\n";
}

}  // namespace qh::cli
