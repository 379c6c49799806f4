# Cross toolchain for 64-bit Windows with Debian's MinGW-w64 (posix threads).
# The posix flavour is needed: Qt and std::thread use winpthreads.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(QH_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${QH_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QH_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${QH_MINGW_TRIPLE}-windres)

# APPEND keeps roots given with -DCMAKE_FIND_ROOT_PATH (e.g. the cross Qt).
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${QH_MINGW_TRIPLE})
# Host tools run here; libraries, headers and packages must be Windows ones,
# or host libs such as /usr/lib/*/libz.so would leak into the link.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
