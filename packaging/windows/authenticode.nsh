; Authenticode check of a downloaded program before it may run: WinVerifyTrust
; with the generic verification policy (a valid signature whose chain ends at a
; root the system trusts, revocation checked along the chain), then the signer's
; name must be the expected publisher.
;
;   Push "<file>"
;   Push "<expected signer, e.g. Microsoft Corporation>"
;   Call VerifyAuthenticode
;   Pop $0   ; "" when the file may run, else the reason
;
; The structures are laid out by hand for the 64-bit installer
; (WINTRUST_FILE_INFO 32 bytes, WINTRUST_DATA 88 bytes, natural alignment).

!define SAKLAVAR_WTD_UI_NONE 2
!define SAKLAVAR_WTD_REVOKE_WHOLECHAIN 1
!define SAKLAVAR_WTD_CHOICE_FILE 1
!define SAKLAVAR_WTD_STATEACTION_VERIFY 1
!define SAKLAVAR_WTD_STATEACTION_CLOSE 2
!define SAKLAVAR_WTD_REVOCATION_CHECK_CHAIN_EXCLUDE_ROOT 0x80
!define SAKLAVAR_CERT_NAME_SIMPLE_DISPLAY_TYPE 4
!define SAKLAVAR_WINTRUST_ACTION_GENERIC_VERIFY_V2 "{00AAC56B-CD44-11d0-8CC2-00C04FC295EE}"

; Writes VALUE as TYPE ("i" or "p") at OFFSET bytes into BLOCK (uses $9).
!macro SAKLAVAR_POKE BLOCK OFFSET TYPE VALUE
  IntPtrOp $9 ${BLOCK} + ${OFFSET}
  System::Call '*$9(${TYPE} ${VALUE})'
!macroend

Function VerifyAuthenticode
  Exch $1 ; expected signer
  Exch
  Exch $0 ; file
  Push $2
  Push $3
  Push $4
  Push $5
  Push $6
  Push $7
  Push $8
  Push $9

  ; the path in memory of its own, WINTRUST_FILE_INFO, the policy GUID, WINTRUST_DATA
  System::Call '*(&w${NSIS_MAX_STRLEN} r0) p .r2'
  System::Alloc 32
  Pop $3
  !insertmacro SAKLAVAR_POKE $3 0 i 32
  !insertmacro SAKLAVAR_POKE $3 8 p $2
  System::Call '*(&g16 "${SAKLAVAR_WINTRUST_ACTION_GENERIC_VERIFY_V2}") p .r4'
  System::Alloc 88
  Pop $5
  !insertmacro SAKLAVAR_POKE $5 0 i 88
  !insertmacro SAKLAVAR_POKE $5 24 i ${SAKLAVAR_WTD_UI_NONE}
  !insertmacro SAKLAVAR_POKE $5 28 i ${SAKLAVAR_WTD_REVOKE_WHOLECHAIN}
  !insertmacro SAKLAVAR_POKE $5 32 i ${SAKLAVAR_WTD_CHOICE_FILE}
  !insertmacro SAKLAVAR_POKE $5 40 p $3
  !insertmacro SAKLAVAR_POKE $5 48 i ${SAKLAVAR_WTD_STATEACTION_VERIFY}
  !insertmacro SAKLAVAR_POKE $5 72 i ${SAKLAVAR_WTD_REVOCATION_CHECK_CHAIN_EXCLUDE_ROOT}

  System::Call 'wintrust::WinVerifyTrust(p 0, p r4, p r5) i .r6'
  ${If} $6 <> 0
    IntFmt $6 "0x%08X" $6
    StrCpy $7 "$(SaklavarSignatureInvalid) ($6)"
  ${Else}
    ; the signer's certificate: state data → provider data → signer → its certificate
    StrCpy $7 "$(SaklavarSignerUnknown)"
    IntPtrOp $9 $5 + 56
    System::Call '*$9(p .r6)'
    System::Call 'wintrust::WTHelperProvDataFromStateData(p r6) p .r6'
    ${If} $6 P<> 0
      System::Call 'wintrust::WTHelperGetProvSignerFromChain(p r6, i 0, i 0, i 0) p .r6'
    ${EndIf}
    ${If} $6 P<> 0
      System::Call 'wintrust::WTHelperGetProvCertFromChain(p r6, i 0) p .r6'
    ${EndIf}
    ${If} $6 P<> 0
      IntPtrOp $9 $6 + 8 ; CRYPT_PROVIDER_CERT.pCert
      System::Call '*$9(p .r6)'
    ${EndIf}
    ${If} $6 P<> 0
      System::Call 'crypt32::CertGetNameStringW(p r6, i ${SAKLAVAR_CERT_NAME_SIMPLE_DISPLAY_TYPE}, i 0, p 0, w .r8, i ${NSIS_MAX_STRLEN}) i .r6'
      ; exact, case-sensitive: a look-alike name is another publisher
      ${If} $8 S== $1
        StrCpy $7 ""
      ${Else}
        StrCpy $7 "$(SaklavarSignerUnexpected) $8"
      ${EndIf}
    ${EndIf}
  ${EndIf}

  ; release what WinVerifyTrust kept for the signer look-up
  !insertmacro SAKLAVAR_POKE $5 48 i ${SAKLAVAR_WTD_STATEACTION_CLOSE}
  System::Call 'wintrust::WinVerifyTrust(p 0, p r4, p r5) i'
  System::Free $5
  System::Free $4
  System::Free $3
  System::Free $2

  StrCpy $0 $7
  Pop $9
  Pop $8
  Pop $7
  Pop $6
  Pop $5
  Pop $4
  Pop $3
  Pop $2
  Exch
  Pop $1
  Exch $0
FunctionEnd
