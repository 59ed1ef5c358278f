; Ending the copy of the program that runs from the installation folder, so its
; files can be replaced or removed (Windows refuses to overwrite a running .exe).
; Only processes whose image is the given full path are touched: another
; installation of the program, or another user's, is left alone.
;
;   Push "<full path of the .exe>"
;   Push <milliseconds to wait for it to end on its own>
;   Call EndProgramRunningFrom        (un.EndProgramRunningFrom in the uninstaller)
;
; The host keeps no state worth a graceful exit (the tray icon goes with the
; process); the core is given time: it locks its vault and exits as soon as the
; host's end closes its standard input, and is ended only if it outlives the wait.

!define /ifndef TH32CS_SNAPPROCESS 0x2
; SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE
!define SAKLAVAR_PROCESS_ACCESS 0x101001
; PROCESSENTRY32W on x64: th32ProcessID at 8, szExeFile (260 UTF-16 units) at 44.
!define SAKLAVAR_PROCESSENTRY_SIZE 568
!define SAKLAVAR_PROCESSENTRY_PID 8
!define SAKLAVAR_PROCESSENTRY_NAME 44

!macro SAKLAVAR_RUNNING_PROGRAM_FUNCTIONS UN
; Ends one process if its image is $R1, waiting $R0 ms for it first.
; In: $R8 = process id. Uses $R5–$R7.
Function ${UN}EndProcessIfImage
  System::Call 'kernel32::OpenProcess(i ${SAKLAVAR_PROCESS_ACCESS}, i 0, i R8) p .R5'
  ${If} $R5 P= 0
    Return ; gone already, or not ours to end
  ${EndIf}
  System::Call 'kernel32::QueryFullProcessImageNameW(p R5, i 0, w .R6, *i ${NSIS_MAX_STRLEN}) i .R7'
  ${If} $R7 <> 0
    System::Call 'kernel32::GetLongPathNameW(w R6, w .R6, i ${NSIS_MAX_STRLEN})'
    ${If} $R6 == $R9
      DetailPrint "$(SaklavarClosingProgram) ($R8)"
      System::Call 'kernel32::WaitForSingleObject(p R5, i R0) i .R7'
      ${If} $R7 <> 0
        System::Call 'kernel32::TerminateProcess(p R5, i 1)'
        System::Call 'kernel32::WaitForSingleObject(p R5, i 10000)'
      ${EndIf}
    ${EndIf}
  ${EndIf}
  System::Call 'kernel32::CloseHandle(p R5)'
FunctionEnd

Function ${UN}EndProgramRunningFrom
  Exch $R0 ; wait
  Exch
  Exch $R1 ; image path
  Push $R2
  Push $R3
  Push $R4
  Push $R5
  Push $R6
  Push $R7
  Push $R8
  Push $R9

  ; Compare long forms: the folder may have been given in its 8.3 form.
  StrCpy $R9 $R1
  System::Call 'kernel32::GetLongPathNameW(w R1, w .R2, i ${NSIS_MAX_STRLEN}) i .R3'
  ${If} $R3 <> 0
    StrCpy $R9 $R2
  ${EndIf}
  ${GetFileName} $R1 $R2

  System::Call 'kernel32::CreateToolhelp32Snapshot(i ${TH32CS_SNAPPROCESS}, i 0) p .R3'
  ${If} $R3 P<> -1
    System::Alloc ${SAKLAVAR_PROCESSENTRY_SIZE}
    Pop $R4
    System::Call '*$R4(i ${SAKLAVAR_PROCESSENTRY_SIZE})'
    System::Call 'kernel32::Process32FirstW(p R3, p R4) i .R7'
    ${DoWhile} $R7 <> 0
      IntPtrOp $R6 $R4 + ${SAKLAVAR_PROCESSENTRY_NAME}
      System::Call '*$R6(&w260 .R6)'
      ${If} $R6 == $R2
        IntPtrOp $R6 $R4 + ${SAKLAVAR_PROCESSENTRY_PID}
        System::Call '*$R6(i .R8)'
        Call ${UN}EndProcessIfImage
      ${EndIf}
      System::Call 'kernel32::Process32NextW(p R3, p R4) i .R7'
    ${Loop}
    System::Free $R4
    System::Call 'kernel32::CloseHandle(p R3)'
  ${EndIf}

  Pop $R9
  Pop $R8
  Pop $R7
  Pop $R6
  Pop $R5
  Pop $R4
  Pop $R3
  Pop $R2
  Pop $R1
  Pop $R0
FunctionEnd

; Ends the host, then gives the core time to lock its vault and exit.
; $0 = how long to wait for the host to end by itself (an update: it is exiting).
Function ${UN}CloseRunningProgram
  Push "$INSTDIR\${HOST_FILE}"
  Push $0
  Call ${UN}EndProgramRunningFrom
  Push "$INSTDIR\${CORE_FILE}"
  Push 10000
  Call ${UN}EndProgramRunningFrom
FunctionEnd
!macroend
