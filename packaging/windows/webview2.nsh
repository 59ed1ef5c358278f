; The Microsoft Edge WebView2 runtime renders the control panel. It is looked for
; where its installer registers it (machine-wide in the 32-bit registry view,
; which is WOW6432Node on 64-bit Windows, or per user); only when it is missing
; is Microsoft's evergreen bootstrapper downloaded over HTTPS, its Authenticode
; signature checked (a valid chain and Microsoft as the signer), and run
; silently. A failure never stops the installation: the rest of the program
; works, and the user is told that the control panel needs the runtime.

!include "authenticode.nsh"

!define SAKLAVAR_WEBVIEW2_CLIENT_KEY "Microsoft\EdgeUpdate\Clients\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"
!define SAKLAVAR_WEBVIEW2_BOOTSTRAPPER_URL "https://go.microsoft.com/fwlink/p/?LinkId=2124703"
!define SAKLAVAR_WEBVIEW2_SIGNER "Microsoft Corporation"

; Pushes the installed runtime's version, or "" when there is none.
Function WebView2RuntimeVersion
  Push $0
  SetRegView 32
  ReadRegStr $0 HKLM "SOFTWARE\${SAKLAVAR_WEBVIEW2_CLIENT_KEY}" "pv"
  SetRegView 64
  ${If} $0 == ""
  ${OrIf} $0 == "0.0.0.0"
    ReadRegStr $0 HKCU "Software\${SAKLAVAR_WEBVIEW2_CLIENT_KEY}" "pv"
  ${EndIf}
  ${If} $0 == "0.0.0.0"
    StrCpy $0 ""
  ${EndIf}
  Exch $0
FunctionEnd

Function EnsureWebView2Runtime
  Push $0
  Push $1
  Push $2

  Call WebView2RuntimeVersion
  Pop $0
  ${If} $0 != ""
    DetailPrint "$(SaklavarWebView2Present) $0"
    Goto done
  ${EndIf}

  DetailPrint "$(SaklavarWebView2Downloading)"
  InitPluginsDir
  StrCpy $1 "$PLUGINSDIR\MicrosoftEdgeWebview2Setup.exe"
  ; URLDownloadToFileW: HTTPS with the system's certificate store and proxy settings
  System::Call 'urlmon::URLDownloadToFileW(p 0, w "${SAKLAVAR_WEBVIEW2_BOOTSTRAPPER_URL}", w r1, i 0, p 0) i .r0'
  ${If} $0 <> 0
    IntFmt $0 "0x%08X" $0
    StrCpy $2 "$(SaklavarWebView2DownloadFailed) ($0)"
    Goto failed
  ${EndIf}

  Push $1
  Push "${SAKLAVAR_WEBVIEW2_SIGNER}"
  Call VerifyAuthenticode
  Pop $2
  ${If} $2 != ""
    Delete $1
    Goto failed
  ${EndIf}

  DetailPrint "$(SaklavarWebView2Installing)"
  ClearErrors
  ExecWait '"$1" /silent /install' $0
  Delete $1
  Call WebView2RuntimeVersion
  Pop $0
  ${If} $0 != ""
    DetailPrint "$(SaklavarWebView2Present) $0"
    Goto done
  ${EndIf}
  StrCpy $2 "$(SaklavarWebView2InstallFailed)"

  failed:
  DetailPrint $2
  DetailPrint "$(SaklavarWebView2Needed)"
  MessageBox MB_OK|MB_ICONEXCLAMATION "$(SaklavarWebView2Needed)$\r$\n$\r$\n$2" /SD IDOK

  done:
  Pop $2
  Pop $1
  Pop $0
FunctionEnd
