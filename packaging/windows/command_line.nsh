; The installer's own command line, split in two:
;   switches   every token outside the forwarded part (/S, /P, /R, /UPDATE, /NCRC …)
;   forwarded  the tokens after "/ARGS", verbatim, up to the first unquoted token
;              that starts with "/" (the update path quotes every forwarded
;              argument that holds a "/", so such a token is the installer's again)
; Tokens follow the Windows command-line rules: a double quote preceded by an even
; number of backslashes opens or closes a quoted part, and only whitespace outside
; quotes separates tokens. Forwarded tokens keep their quotes and backslashes, so
; the program started with them receives the same arguments.
;
;   Push $CMDLINE_PARAMETERS
;   Call SplitInstallerCommandLine
;   Pop $switches
;   Pop $forwarded

Function SplitInstallerCommandLine
  Exch $0 ; the parameters
  Push $1 ; position
  Push $2 ; character
  Push $3 ; current token
  Push $4 ; inside quotes (0/1)
  Push $5 ; backslashes just before
  Push $6 ; part: 0 switches, 1 forwarded, 2 switches after the forwarded ones
  Push $7 ; switches
  Push $8 ; forwarded
  Push $9 ; token length

  StrCpy $1 0
  StrCpy $3 ""
  StrCpy $4 0
  StrCpy $5 0
  StrCpy $6 0
  StrCpy $7 ""
  StrCpy $8 ""

  ${Do}
    StrCpy $2 $0 1 $1
    IntOp $1 $1 + 1
    StrCpy $9 0 ; does a token end here?
    ${If} $2 == ""
      StrCpy $9 1
    ${ElseIf} $4 == 0
      ${If} $2 == " "
      ${OrIf} $2 == "$\t"
        StrCpy $9 1
      ${EndIf}
    ${EndIf}
    ${If} $9 == 1
      ${If} $3 != ""
        ${If} $6 == 0
          ${If} $3 == "/ARGS"
            StrCpy $6 1
          ${Else}
            StrCpy $7 "$7 $3"
          ${EndIf}
        ${ElseIf} $6 == 1
          StrCpy $9 $3 1
          ${If} $9 == "/"
            StrCpy $6 2
            StrCpy $7 "$7 $3"
          ${ElseIf} $8 == ""
            StrCpy $8 $3
          ${Else}
            StrCpy $8 "$8 $3"
          ${EndIf}
        ${Else}
          StrCpy $7 "$7 $3"
        ${EndIf}
      ${EndIf}
      StrCpy $3 ""
      StrCpy $5 0
      ${If} $2 == ""
        ${Break}
      ${EndIf}
    ${Else}
      ${If} $2 == '"'
        IntOp $9 $5 % 2
        ${If} $9 == 0
          IntOp $4 1 - $4
        ${EndIf}
      ${EndIf}
      ${If} $2 == "\"
        IntOp $5 $5 + 1
      ${Else}
        StrCpy $5 0
      ${EndIf}
      StrCpy $3 "$3$2"
    ${EndIf}
  ${Loop}

  ; Leading space of the switch list is harmless for GetOptions; drop it anyway.
  StrCpy $7 $7 "" 1
  StrCpy $0 $7
  StrCpy $1 $8
  Pop $9
  Pop $8
  Pop $7
  Pop $6
  Pop $5
  Pop $4
  Pop $3
  Pop $2
  Exch $1 ; forwarded
  Exch
  Exch $0 ; switches
FunctionEnd
