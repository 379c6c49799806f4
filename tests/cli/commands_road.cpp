// qh7421d-cli's commands as a program of their own, without the front that
// does a plain read itself: what that read must print the same as.
#include "cli/commands.h"

int main(int argc, char* argv[]) { return qh::cli::RunCommandLine(argc, argv); }
