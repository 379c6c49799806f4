# lupdate over the window's sources, into a copy of the English catalogue;
# the copy must come out unchanged. Options as in app/CMakeLists.txt.
set(ts ${SOURCE}/app/translations/qh7421d_en.ts)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
file(COPY_FILE ${ts} ${WORK}/qh7421d_en.ts)
file(GLOB sources ${SOURCE}/app/*.cpp ${SOURCE}/app/*.h)
execute_process(COMMAND ${LUPDATE} -silent -locations none -no-obsolete -I ${SOURCE} ${sources}
                        -ts ${WORK}/qh7421d_en.ts
                RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "lupdate failed")
endif()
file(READ ${ts} kept)
file(READ ${WORK}/qh7421d_en.ts fresh)
if(NOT kept STREQUAL fresh)
  execute_process(COMMAND diff -u ${ts} ${WORK}/qh7421d_en.ts)
  message(FATAL_ERROR "app/translations/qh7421d_en.ts is behind the sources: "
                      "cmake --build <dir> --target update_translations, then translate what is new")
endif()
