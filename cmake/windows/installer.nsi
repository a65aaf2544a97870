; The Windows installer of the Morva tools: the zip's files, Start-menu
; entries, "Open with" entries and an entry in the system's list of
; programs that removes it all again. For the user alone by default, with
; no administrator rights; for everyone on the computer where the user
; chooses it (its first page, or /AllUsers).
;
; makensis -DVERSION=1.2.0 -DOUTFILE=... -DICON=... -DCOPYRIGHT=...
;          -DFILES=install.nsh -DUNFILES=uninstall.nsh installer.nsi
; FILES installs the files, UNFILES removes exactly those.
Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
ManifestDPIAware true
RequestExecutionLevel user

!include MUI2.nsh
!include LogicLib.nsh
!include nsDialogs.nsh
!include FileFunc.nsh

!define PRODUCT "Morva tools"
!define PUBLISHER "The Morva tools developers"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\MorvaTools"
!define CLASSES "Software\Classes"
; Windows refuses what needs an administrator to a program that is none.
!define ERROR_ELEVATION_REQUIRED 740

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
BrandingText "${PRODUCT} ${VERSION}"
VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey /LANG=1033 ProductName "${PRODUCT}"
VIAddVersionKey /LANG=1033 ProductVersion "${VERSION}"
VIAddVersionKey /LANG=1033 FileVersion "${VERSION}"
VIAddVersionKey /LANG=1033 FileDescription "Installer of the ${PRODUCT} ${VERSION}"
VIAddVersionKey /LANG=1033 CompanyName "${PUBLISHER}"
VIAddVersionKey /LANG=1033 LegalCopyright "${COPYRIGHT}; MIT License"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"

Var AllUsers      ; 1 for everyone on the computer, 0 for the user alone
Var GivenFolder   ; 1 when /D= named the folder
Var ForMe
Var ForEveryone

Page custom ModePage ModePageLeave
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE English

!macro IsAdministrator RESULT
  UserInfo::GetAccountType
  Pop ${RESULT}
!macroend

; Where each kind of install lives, and which registry and Start menu it
; uses. A folder of an earlier install of the same kind is taken again, so
; that it is replaced where it is.
Function UseMode
  ${If} $AllUsers == 1
    SetShellVarContext all
  ${Else}
    SetShellVarContext current
  ${EndIf}
  ${If} $GivenFolder != 1
    ReadRegStr $0 SHCTX "${UNINSTALL_KEY}" "InstallLocation"
    ${If} $0 != ""
      StrCpy $INSTDIR $0
    ${ElseIf} $AllUsers == 1
      StrCpy $INSTDIR "$PROGRAMFILES64\${PRODUCT}"
    ${Else}
      StrCpy $INSTDIR "$LOCALAPPDATA\Programs\${PRODUCT}"
    ${EndIf}
  ${EndIf}
FunctionEnd

Function .onInit
  ${If} $INSTDIR != ""
    StrCpy $GivenFolder 1
  ${EndIf}
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/AllUsers" $1
  ${If} ${Errors}
    StrCpy $AllUsers 0
  ${Else}
    StrCpy $AllUsers 1
    !insertmacro IsAdministrator $1
    ${If} $1 != "Admin"
      ${IfNot} ${Silent}
        MessageBox MB_ICONSTOP "Installing for everyone on this computer needs administrator rights."
      ${EndIf}
      SetErrorLevel ${ERROR_ELEVATION_REQUIRED}
      Quit
    ${EndIf}
  ${EndIf}
  Call UseMode
FunctionEnd

Function ModePage
  ; Chosen already: by /AllUsers, or by the user before Windows asked an
  ; administrator's consent.
  ${If} $AllUsers == 1
    Abort
  ${EndIf}
  !insertmacro MUI_HEADER_TEXT "Who uses the tools" "Install them for you alone, or for everyone on this computer."
  nsDialogs::Create 1018
  Pop $0
  UserInfo::GetName
  Pop $1
  ${NSD_CreateRadioButton} 0 10u 100% 12u "For &me alone ($1); needs no administrator rights"
  Pop $ForMe
  ${NSD_CreateRadioButton} 0 30u 100% 12u "For &everyone on this computer; needs administrator rights"
  Pop $ForEveryone
  ${NSD_Check} $ForMe
  nsDialogs::Show
FunctionEnd

Function ModePageLeave
  ${NSD_GetState} $ForEveryone $0
  ${If} $0 == ${BST_CHECKED}
    !insertmacro IsAdministrator $1
    ${If} $1 != "Admin"
      ; Windows asks for an administrator's consent; the installer it then
      ; starts goes on for everyone.
      ExecShell "runas" "$EXEPATH" "/AllUsers"
      Quit
    ${EndIf}
    StrCpy $AllUsers 1
  ${Else}
    StrCpy $AllUsers 0
  ${EndIf}
  Call UseMode
FunctionEnd

; A program in the "Open with" list of files of one extension, never the
; one that opens them by default.
!macro OpenWith EXE NAME PROGID TYPE EXTENSION
  WriteRegStr SHCTX "${CLASSES}\${PROGID}" "" "${TYPE}"
  WriteRegStr SHCTX "${CLASSES}\${PROGID}\DefaultIcon" "" "$INSTDIR\${EXE},0"
  WriteRegStr SHCTX "${CLASSES}\${PROGID}\shell\open\command" "" '"$INSTDIR\${EXE}" "%1"'
  WriteRegStr SHCTX "${CLASSES}\${EXTENSION}\OpenWithProgids" "${PROGID}" ""
  WriteRegStr SHCTX "${CLASSES}\Applications\${EXE}" "FriendlyAppName" "${NAME}"
  WriteRegStr SHCTX "${CLASSES}\Applications\${EXE}\SupportedTypes" "${EXTENSION}" ""
  WriteRegStr SHCTX "${CLASSES}\Applications\${EXE}\shell\open\command" "" '"$INSTDIR\${EXE}" "%1"'
!macroend

!macro NoOpenWith EXE PROGID EXTENSION
  DeleteRegKey SHCTX "${CLASSES}\${PROGID}"
  DeleteRegKey SHCTX "${CLASSES}\Applications\${EXE}"
  DeleteRegKey /ifempty SHCTX "${CLASSES}\Applications"
  DeleteRegValue SHCTX "${CLASSES}\${EXTENSION}\OpenWithProgids" "${PROGID}"
  DeleteRegKey /ifempty SHCTX "${CLASSES}\${EXTENSION}\OpenWithProgids"
  DeleteRegKey /ifempty SHCTX "${CLASSES}\${EXTENSION}"
!macroend

Section
  ; An earlier install here goes first, through its own uninstaller, so that
  ; nothing this version no longer has stays behind.
  ReadRegStr $0 SHCTX "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 != ""
  ${AndIf} ${FileExists} "$0\uninstall.exe"
    ExecWait '"$0\uninstall.exe" /S _?=$0'
    Delete "$0\uninstall.exe"
    RMDir "$0"
  ${EndIf}

  !include "${FILES}"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  !insertmacro OpenWith "morvapaint.exe" "morvapaint" "Morva.Maze" "Morva maze" ".bin"
  !insertmacro OpenWith "tapewright.exe" "tapewright" "Morva.Dump" "Morva dump" ".txt"

  ; The editor edits Morva.bin where it starts: in the Documents folder of
  ; whoever starts it.
  CreateDirectory "$SMPROGRAMS\${PRODUCT}"
  ${If} $AllUsers == 1
    StrCpy $OUTDIR "%USERPROFILE%\Documents"
  ${Else}
    StrCpy $OUTDIR "$DOCUMENTS"
  ${EndIf}
  CreateShortcut "$SMPROGRAMS\${PRODUCT}\morvapaint.lnk" "$INSTDIR\morvapaint.exe" "" \
    "$INSTDIR\morvapaint.exe" 0 SW_SHOWNORMAL "" "Maze editor for the ZX Spectrum game Morva"
  StrCpy $OUTDIR "$INSTDIR"
  CreateShortcut "$SMPROGRAMS\${PRODUCT}\Morva tools README.lnk" "$INSTDIR\README.txt"

  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\morvapaint.exe,0"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "EstimatedSize" $0

  ; Explorer reads the "Open with" entries anew.
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
SectionEnd

; The uninstaller is of the kind its folder was installed as.
Function un.onInit
  ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 == $INSTDIR
    !insertmacro IsAdministrator $1
    ${If} $1 != "Admin"
      ${IfNot} ${Silent}
        MessageBox MB_ICONSTOP "Removing the tools installed for everyone needs administrator rights."
      ${EndIf}
      SetErrorLevel ${ERROR_ELEVATION_REQUIRED}
      Quit
    ${EndIf}
    SetShellVarContext all
    StrCpy $AllUsers 1
  ${Else}
    SetShellVarContext current
    StrCpy $AllUsers 0
  ${EndIf}
FunctionEnd

; Only what the installer made goes: the user's own files, in the folder
; too, and other programs' "Open with" entries stay.
Section Uninstall
  !include "${UNFILES}"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  ; The folder of every user's own programs, made by the first installer
  ; that used it, goes when nothing is left in it.
  ${If} $AllUsers != 1
    RMDir "$LOCALAPPDATA\Programs"
  ${EndIf}

  Delete "$SMPROGRAMS\${PRODUCT}\morvapaint.lnk"
  Delete "$SMPROGRAMS\${PRODUCT}\Morva tools README.lnk"
  RMDir "$SMPROGRAMS\${PRODUCT}"

  !insertmacro NoOpenWith "morvapaint.exe" "Morva.Maze" ".bin"
  !insertmacro NoOpenWith "tapewright.exe" "Morva.Dump" ".txt"
  DeleteRegKey SHCTX "${UNINSTALL_KEY}"
  ; Keys the installer made on the way to its own go when nothing else is
  ; in them.
  DeleteRegKey /ifempty SHCTX "Software\Microsoft\Windows\CurrentVersion\Uninstall"
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
SectionEnd
