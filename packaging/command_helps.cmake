# Writes a help2man include file with the --help of each subcommand of
# qh7421d-cli, so that its manual page describes them all.
# cmake -DPROGRAM=<qh7421d-cli> -DOUTPUT=<file> -P command_helps.cmake
execute_process(COMMAND ${PROGRAM} --help OUTPUT_VARIABLE overview RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${PROGRAM} --help failed")
endif()
string(REGEX MATCH "Commands:\n(  [a-z][^\n]*\n)+" listing "${overview}")
string(REGEX MATCHALL "\n  [a-z][a-z0-9-]*" names "${listing}")
set(text "[COMMANDS]\n")
foreach(name ${names})
  string(STRIP "${name}" name)
  execute_process(COMMAND ${PROGRAM} ${name} --help OUTPUT_VARIABLE help RESULT_VARIABLE failed)
  if(failed OR help STREQUAL "")
    continue()  # a command without a help of its own is in the overview only
  endif()
  # Backslashes and lines starting with a dot or quote would be taken as troff.
  string(REPLACE "\\" "\\e" help "${help}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" help "${help}")
  string(APPEND text ".SS \"qh7421d-cli ${name}\"\n.nf\n${help}.fi\n")
endforeach()
file(WRITE ${OUTPUT} "${text}")
