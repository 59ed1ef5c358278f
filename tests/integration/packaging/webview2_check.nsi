; Test tool: runs the installer's WebView2 functions on their own.
;   webview2_check.exe /OUT=<file> /DETECT            writes the runtime version found ("" if none)
;   webview2_check.exe /OUT=<file> /VERIFY=<exe>      writes "" if <exe> may run, else the reason
; The result is written as UTF-16LE. Built with:
;   makensis -INPUTCHARSET UTF8 -DOUTFILE=<exe> -X"!addincludedir <packaging/windows>" webview2_check.nsi
Unicode true
Target amd64-unicode
RequestExecutionLevel user
SilentInstall silent
OutFile "${OUTFILE}"
!define PRODUCT_NAME "Nirvel Saklavar"

!include LogicLib.nsh
!include FileFunc.nsh
LoadLanguageFile "${NSISDIR}\Contrib\Language files\Turkish.nlf"
!include "strings.nsh"
!include "webview2.nsh"

Section
  ${GetParameters} $0
  ${GetOptions} $0 "/OUT=" $1
  ClearErrors
  ${GetOptions} $0 "/VERIFY=" $2
  ${If} ${Errors}
    Call WebView2RuntimeVersion
  ${Else}
    Push $2
    Push "${SAKLAVAR_WEBVIEW2_SIGNER}"
    Call VerifyAuthenticode
  ${EndIf}
  Pop $3
  FileOpen $4 $1 w
  FileWriteUTF16LE $4 $3
  FileClose $4
SectionEnd
