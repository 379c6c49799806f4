# SPDX-License-Identifier: GPL-3.0-or-later
# Read by cpack once per generator (CPACK_PROJECT_CONFIG_FILE): the
# installer is qh7421d-<version>-win64-setup.exe beside the zip of the
# same name, which unpacks into qh7421d-<version>-win64\.
if(CPACK_GENERATOR STREQUAL "NSIS")
  string(APPEND CPACK_PACKAGE_FILE_NAME "-setup")
endif()
