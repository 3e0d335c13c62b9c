; SPDX-License-Identifier: MIT
; The Windows installer: the unpacked zip's files into Program Files, a Start-menu entry and an
; uninstaller that leaves the player's scores, settings and replays (%APPDATA%\Fizzlark) alone.
; makensis -DVERSION=1.31 -DSTAGE=<the unpacked zip's folder> -DOUTFILE=<setup.exe> fizzlark.nsi
Unicode true
; 64-bit, as the game: it also runs under a Wine without 32-bit support.
Target amd64-unicode
SetCompressor /SOLID lzma

Name "Fizzlark ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Fizzlark"
InstallDirRegKey HKLM "Software\Fizzlark" "InstallDir"
RequestExecutionLevel admin
ShowInstDetails show

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Fizzlark"

Section "Fizzlark"
  SetRegView 64
  SetOutPath "$INSTDIR"
  File /r "${STAGE}\*.*"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  SetShellVarContext all
  CreateDirectory "$SMPROGRAMS\Fizzlark"
  CreateShortcut "$SMPROGRAMS\Fizzlark\Fizzlark.lnk" "$INSTDIR\fizzlark.exe" "" "$INSTDIR\fizzlark.exe" 0
  CreateShortcut "$SMPROGRAMS\Fizzlark\Read me.lnk" "$INSTDIR\README.txt"
  WriteRegStr HKLM "Software\Fizzlark" "InstallDir" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Fizzlark"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "The Fizzlark team"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\fizzlark.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; Only what the installer put there goes; the scores live in %APPDATA%\Fizzlark and stay.
Section "Uninstall"
  SetRegView 64
  Delete "$INSTDIR\fizzlark.exe"
  Delete "$INSTDIR\fizzlark-window.dll"
  Delete "$INSTDIR\*.dll"
  Delete "$INSTDIR\fizzlark.002"
  Delete "$INSTDIR\fizzlark.003"
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\LICENSE.txt"
  RMDir /r "$INSTDIR\licences"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  SetShellVarContext all
  Delete "$SMPROGRAMS\Fizzlark\Fizzlark.lnk"
  Delete "$SMPROGRAMS\Fizzlark\Read me.lnk"
  RMDir "$SMPROGRAMS\Fizzlark"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  DeleteRegKey HKLM "Software\Fizzlark"
SectionEnd
