; SPDX-License-Identifier: GPL-3.0-or-later
; The Windows installer, made by scripts/windows/package.sh, which passes:
;   VERSION   the project's version (x.y)      VERSION4  the same as a.b.c.d
;   STAGE     the folder of files to install   ICON      the .ico
;   LICENSE   the GPL text (CRLF)              OUTFILE   the setup.exe to write
;   FILES     an .nsh with the File lines      UNFILES   one with the matching Deletes
; Silent: setup.exe /S /D=C:\Folder; the uninstaller takes /S too.

Unicode true
; The Wine here is 64-bit only, and the default 32-bit stub does not start in it.
Target amd64-unicode

!include MUI2.nsh
!include FileFunc.nsh

!macro Needs def
  !ifndef ${def}
    !error "${def} is not defined: build with scripts/windows/package.sh"
  !endif
!macroend
!insertmacro Needs VERSION
!insertmacro Needs VERSION4
!insertmacro Needs STAGE
!insertmacro Needs ICON
!insertmacro Needs LICENSE
!insertmacro Needs OUTFILE
!insertmacro Needs FILES
!insertmacro Needs UNFILES

!define NAME_EN "QH7421D Sensor Tool"
!define NAME_ZH "QH7421D 温湿度传感器工具"
!define PUBLISHER "QH7421D service tool developers"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\QH7421D"
!define MENU_FOLDER "$SMPROGRAMS\QH7421D"

Name "${NAME_EN} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\QH7421D"
; An update goes where the last install went.
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
RequestExecutionLevel admin
SetCompressor /SOLID lzma
ManifestDPIAware true
ShowInstDetails show
; The product where NSIS would name itself, under the pages.
BrandingText "${NAME_EN} ${VERSION}"
ShowUninstDetails show

VIProductVersion "${VERSION4}"
VIFileVersion "${VERSION4}"
VIAddVersionKey /LANG=0 "ProductName" "${NAME_EN}"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=0 "FileDescription" "${NAME_EN} ${VERSION} Setup"
VIAddVersionKey /LANG=0 "LegalCopyright" "GPL-3.0-or-later"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING

; The GPL is no end-user agreement: say so, and go on with "Next".
!define MUI_LICENSEPAGE_TEXT_BOTTOM "$(LicenseBottom)"
!define MUI_LICENSEPAGE_BUTTON "$(^NextBtn)"
!insertmacro MUI_PAGE_LICENSE "${LICENSE}"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
; No "run now": it would start the window as administrator.
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

; The first is the fallback; Chinese is chosen on a Chinese Windows.
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "SimpChinese"

LangString LicenseBottom ${LANG_ENGLISH} "This program is free software under the GNU General Public License, version 3 or later. You need not accept it to use the program; it sets the terms for copying, changing and passing it on."
LangString LicenseBottom ${LANG_SIMPCHINESE} "本程序是自由软件，依 GNU 通用公共许可证第 3 版或更高版本发布。使用本程序无须接受本许可证；复制、修改和分发本程序时须遵守它。"
LangString DisplayName ${LANG_ENGLISH} "${NAME_EN}"
LangString DisplayName ${LANG_SIMPCHINESE} "${NAME_ZH}"

Function .onInit
  SetShellVarContext all
  SetRegView 64
FunctionEnd

Function un.onInit
  SetShellVarContext all
  SetRegView 64
FunctionEnd

Section "Install"
  !include "${FILES}"
  WriteUninstaller "$INSTDIR\Uninstall.exe"

  ; Shortcuts start in the program's folder, like a double-click on it.
  SetOutPath "$INSTDIR"
  CreateDirectory "${MENU_FOLDER}"
  CreateShortcut "${MENU_FOLDER}\${NAME_ZH}.lnk" "$INSTDIR\qh7421d.exe" "" "$INSTDIR\qh7421d.ico" 0
  CreateShortcut "${MENU_FOLDER}\${NAME_EN}.lnk" "$INSTDIR\qh7421d.exe" "" "$INSTDIR\qh7421d.ico" 0

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "$(DisplayName)"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\qh7421d.ico"
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  IntFmt $0 "0x%08X" $0
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" "$0"
SectionEnd

Section "Uninstall"
  Delete "${MENU_FOLDER}\${NAME_ZH}.lnk"
  Delete "${MENU_FOLDER}\${NAME_EN}.lnk"
  RMDir "${MENU_FOLDER}"

  ; Only the files the installer wrote: the folder may be one the user chose
  ; and holds their comm.set, which stays (and with it the folder).
  !include "${UNFILES}"
  Delete "$INSTDIR\Uninstall.exe"
  RMDir "$INSTDIR"

  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
