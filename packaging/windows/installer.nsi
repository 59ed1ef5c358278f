; Per-user Windows installer of the program: the host and the local core side
; by side, a Start-menu shortcut and an uninstaller; no administrator rights and
; no autostart entry (launch at login stays off until the user turns it on).
;   makensis -INPUTCHARSET UTF8 -DCONFIG=<build>/packaging/nsis_config.nsh installer.nsi
; (`cmake --build <build> --target nsis_installer` runs it; packaging/build_nsis.sh
; makes the build.)
;
; Switches (the update path passes them; see docs/packaging.md):
;   /S        silent                     /P  passive: progress only, no questions
;   /R        start the program afterwards, with the arguments after /ARGS
;   /UPDATE   update of an installed copy: same folder, the running copy is closed
;   /ARGS …   arguments for the started program
;   /D=<dir>  installation folder (last, unquoted; NSIS's own switch)

Unicode true
Target amd64-unicode
ManifestDPIAware true
RequestExecutionLevel user
SetCompressor /SOLID lzma

!include "${CONFIG}"
!define HOST_FILE "nirvel-saklavar.exe"
!define CORE_FILE "nrv-kasa-core.exe"
!define UNINSTALLER_FILE "uninstall.exe"
; Shipped only by a build with the WebView2 SDK (WEBVIEW2_LOADER_DLL is then its path).
!define WEBVIEW2_LOADER_FILE "WebView2Loader.dll"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT_IDENTIFIER}"
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"
!define STARTUP_APPROVED_KEY "Software\Microsoft\Windows\CurrentVersion\Explorer\StartupApproved\Run"
!define SHORTCUT "$SMPROGRAMS\${PRODUCT_NAME}.lnk"

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include "command_line.nsh"
!include "running_program.nsh"
!include "webview2.nsh"

Name "${PRODUCT_NAME}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT_NAME}"
; An installed copy is updated where it is.
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${PRODUCT_FILE_VERSION}"
VIFileVersion "${PRODUCT_FILE_VERSION}"
VIAddVersionKey /LANG=0 "ProductName" "${PRODUCT_NAME}"
VIAddVersionKey /LANG=0 "ProductVersion" "${PRODUCT_VERSION}"
VIAddVersionKey /LANG=0 "FileVersion" "${PRODUCT_VERSION}"
VIAddVersionKey /LANG=0 "CompanyName" "${PRODUCT_PUBLISHER}"
VIAddVersionKey /LANG=0 "FileDescription" "${PRODUCT_NAME} ${PRODUCT_VERSION} kurulumu"
VIAddVersionKey /LANG=0 "LegalCopyright" "${PRODUCT_PUBLISHER}"

Var Passive
Var Restart
Var Update
Var ForwardedArgs

; ---- pages: a passive or restarting run shows only the progress ----
!define MUI_ABORTWARNING
!define MUI_PAGE_CUSTOMFUNCTION_PRE SkipUnlessInteractive
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_PAGE_CUSTOMFUNCTION_PRE SkipUnlessInteractive
!define MUI_FINISHPAGE_RUN "$INSTDIR\${HOST_FILE}"
!define MUI_FINISHPAGE_RUN_TEXT "$(SaklavarStartNow)"
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Turkish"

!include "strings.nsh"

!insertmacro SAKLAVAR_RUNNING_PROGRAM_FUNCTIONS ""
!insertmacro SAKLAVAR_RUNNING_PROGRAM_FUNCTIONS "un."

Function .onInit
  ${GetParameters} $0
  Push $0
  Call SplitInstallerCommandLine
  Pop $1 ; switches
  Pop $ForwardedArgs
  StrCpy $Passive 0
  StrCpy $Restart 0
  StrCpy $Update 0
  ClearErrors
  ${GetOptions} $1 "/P" $2
  ${IfNot} ${Errors}
    StrCpy $Passive 1
  ${EndIf}
  ClearErrors
  ${GetOptions} $1 "/R" $2
  ${IfNot} ${Errors}
    StrCpy $Restart 1
  ${EndIf}
  ClearErrors
  ${GetOptions} $1 "/UPDATE" $2
  ${IfNot} ${Errors}
    StrCpy $Update 1
  ${EndIf}
  ${If} $Passive = 1
    SetAutoClose true
  ${EndIf}
FunctionEnd

Function SkipUnlessInteractive
  ${If} $Passive = 1
  ${OrIf} $Update = 1
  ${OrIf} $Restart = 1
    Abort
  ${EndIf}
FunctionEnd

; Stops the installation with MESSAGE: shown unless silent, always in the
; details, and as a non-zero exit code.
!macro SAKLAVAR_FAIL MESSAGE
  DetailPrint "${MESSAGE}"
  MessageBox MB_OK|MB_ICONSTOP "${MESSAGE}" /SD IDOK
  SetErrorLevel 2
  Abort
!macroend

; Puts one program file in place. A running copy cannot be overwritten, and a
; silent installation must not end "successfully" with the old file left: the
; file is first opened for writing, which Windows refuses while it runs.
!macro SAKLAVAR_INSTALL_PROGRAM_FILE SOURCE NAME
  ${If} ${FileExists} "$INSTDIR\${NAME}"
    ClearErrors
    FileOpen $0 "$INSTDIR\${NAME}" a
    ${If} ${Errors}
      !insertmacro SAKLAVAR_FAIL "$(SaklavarFileInUse) $INSTDIR\${NAME}$\r$\n$(SaklavarCloseAndRetry)"
    ${EndIf}
    FileClose $0
  ${EndIf}
  ClearErrors
  File "/oname=${NAME}" "${SOURCE}"
  ${If} ${Errors}
    !insertmacro SAKLAVAR_FAIL "$(SaklavarFileNotWritten) $INSTDIR\${NAME}$\r$\n$(SaklavarCloseAndRetry)"
  ${EndIf}
!macroend

Section "-${PRODUCT_NAME}"
  SetOutPath "$INSTDIR"
  ; An updating program is exiting on its own; otherwise a running copy is ended at once.
  ${If} $Update = 1
    StrCpy $0 5000
  ${Else}
    StrCpy $0 0
  ${EndIf}
  Call CloseRunningProgram

  !insertmacro SAKLAVAR_INSTALL_PROGRAM_FILE "${HOST_EXE}" "${HOST_FILE}"
  !insertmacro SAKLAVAR_INSTALL_PROGRAM_FILE "${CORE_EXE}" "${CORE_FILE}"
  ; The host opens the loader from its own folder only.
  !ifdef WEBVIEW2_LOADER_DLL
    !insertmacro SAKLAVAR_INSTALL_PROGRAM_FILE "${WEBVIEW2_LOADER_DLL}" "${WEBVIEW2_LOADER_FILE}"
  !endif
  WriteUninstaller "$INSTDIR\${UNINSTALLER_FILE}"

  CreateShortCut "${SHORTCUT}" "$INSTDIR\${HOST_FILE}" "" "$INSTDIR\${HOST_FILE}" 0 SW_SHOWNORMAL "" "${PRODUCT_DESCRIPTION}"

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT_NAME}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${PRODUCT_VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PRODUCT_PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$\"$INSTDIR\${HOST_FILE}$\",0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" "$\"$INSTDIR\${UNINSTALLER_FILE}$\""
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" "$\"$INSTDIR\${UNINSTALLER_FILE}$\" /S"
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K /G=0" $0 $1 $2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0

  Call EnsureWebView2Runtime
SectionEnd

Function .onInstSuccess
  ${If} $Restart = 1
    SetOutPath "$INSTDIR"
    ${If} $ForwardedArgs == ""
      Exec '"$INSTDIR\${HOST_FILE}"'
    ${Else}
      Exec '"$INSTDIR\${HOST_FILE}" $ForwardedArgs'
    ${EndIf}
  ${EndIf}
FunctionEnd

; ---- uninstaller: the program files, its shortcut and registration; never the
; user's data (the vault and the web view's data under
; %LOCALAPPDATA%\${PRODUCT_IDENTIFIER}), never the folder with anything left in it ----

Section "Uninstall"
  StrCpy $0 0
  Call un.CloseRunningProgram
  Delete "$INSTDIR\${HOST_FILE}"
  Delete "$INSTDIR\${CORE_FILE}"
  ; Whatever build installed this copy: a loader left behind would keep the folder.
  Delete "$INSTDIR\${WEBVIEW2_LOADER_FILE}"
  ${If} ${FileExists} "$INSTDIR\${HOST_FILE}"
  ${OrIf} ${FileExists} "$INSTDIR\${CORE_FILE}"
  ${OrIf} ${FileExists} "$INSTDIR\${WEBVIEW2_LOADER_FILE}"
    DetailPrint "$(SaklavarUninstallFileInUse) $INSTDIR"
    MessageBox MB_OK|MB_ICONSTOP "$(SaklavarUninstallFileInUse) $INSTDIR" /SD IDOK
    SetErrorLevel 2
    Abort
  ${EndIf}
  Delete "${SHORTCUT}"

  ; A launch-at-login entry that starts this copy would point at nothing now.
  ReadRegStr $1 HKCU "${RUN_KEY}" "${PRODUCT_NAME}"
  StrLen $2 "$\"$INSTDIR\${HOST_FILE}$\""
  StrCpy $3 $1 $2
  ${If} $3 == "$\"$INSTDIR\${HOST_FILE}$\""
    DeleteRegValue HKCU "${RUN_KEY}" "${PRODUCT_NAME}"
    DeleteRegValue HKCU "${STARTUP_APPROVED_KEY}" "${PRODUCT_NAME}"
  ${EndIf}

  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  Delete "$INSTDIR\${UNINSTALLER_FILE}"
  RMDir "$INSTDIR"
SectionEnd
