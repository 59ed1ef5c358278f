; Test helper: an NSIS installer that only writes down whether the NSIS runtime
; read /S from its command line ("silent" or "normal"), into nsis-result.txt
; beside itself, then ends. Written aside and renamed, so a reader never sees half.
Unicode true
Target amd64-unicode
OutFile "${OUTFILE}"
RequestExecutionLevel user
SilentInstall normal

Function .onInit
  FileOpen $0 "$EXEDIR\nsis-result.part" w
  IfSilent 0 +3
    FileWrite $0 "silent"
    Goto +2
  FileWrite $0 "normal"
  FileClose $0
  Rename "$EXEDIR\nsis-result.part" "$EXEDIR\nsis-result.txt"
  Quit
FunctionEnd

Section
SectionEnd
