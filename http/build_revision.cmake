# Writes OUTPUT: BuildRevision() (http/build_revision.h) as the commit that
# git (GIT, empty when there is none) finds checked out in SOURCE, or
# "unknown". Run on every build; the file changes only when the commit does.
set(revision "unknown")
if(GIT)
  execute_process(COMMAND ${GIT} -C ${SOURCE} rev-parse --verify --quiet HEAD
                  OUTPUT_VARIABLE found OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE failed ERROR_QUIET)
  if(NOT failed AND found MATCHES "^[0-9a-f]+$")
    set(revision "${found}")
  endif()
endif()
file(WRITE ${OUTPUT}.new "// Made by http/build_revision.cmake.\n#include \"http/build_revision.h\"\n\nnamespace qh {\n\nstd::string_view BuildRevision() { return \"${revision}\"; }\n\n}  // namespace qh\n")
file(COPY_FILE ${OUTPUT}.new ${OUTPUT} ONLY_IF_DIFFERENT)
