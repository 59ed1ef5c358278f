# The Windows installer, made with makensis from a Windows build configured with
# -DSAKLAVAR_PACKAGE_KIND=nsis (packaging/build_nsis.sh does both):
#   cmake --build <build> --target nsis_installer
# writes <build>/packages/<product>_<version>_x64-setup.exe. The values the
# installer script needs come from config/app.json through nsis_config.nsh.
set(SAKLAVAR_NSIS_HOST_TARGET nirvel-saklavar)
set(SAKLAVAR_NSIS_CORE_TARGET nrv-kasa-core)
set(SAKLAVAR_NSIS_OUTPUT_DIR ${CMAKE_BINARY_DIR}/packages)
set(SAKLAVAR_NSIS_OUTPUT ${SAKLAVAR_NSIS_OUTPUT_DIR}/${SAKLAVAR_PRODUCT_NAME}_${SAKLAVAR_VERSION}_x64-setup.exe)
set(SAKLAVAR_NSIS_CONFIG ${CMAKE_BINARY_DIR}/packaging/nsis_config.nsh)

# The values the installer script needs, in every Windows build (the tests make
# installers of their own from it, giving HOST_EXE/CORE_EXE/OUTFILE with -D).
set(_nsis_program_defines "")
foreach(name IN ITEMS HOST CORE)
  set(_target ${SAKLAVAR_NSIS_${name}_TARGET})
  if(TARGET ${_target})
    string(APPEND _nsis_program_defines "!ifndef ${name}_EXE\n  !define ${name}_EXE \"$<TARGET_FILE:${_target}>\"\n!endif\n")
  endif()
endforeach()
# A build with the WebView2 SDK ships its loader beside the host (src/shell sets the path).
set(_nsis_loader_define "")
if(SAKLAVAR_WEBVIEW2_LOADER)
  set(_nsis_loader_define "!ifndef WEBVIEW2_LOADER_DLL\n  !define WEBVIEW2_LOADER_DLL \"${SAKLAVAR_WEBVIEW2_LOADER}\"\n!endif\n")
endif()
file(READ ${SAKLAVAR_CONFIG_FILE} _nsis_app_config)
string(JSON SAKLAVAR_NSIS_PUBLISHER GET "${_nsis_app_config}" package authors 0)
# Windows file versions are four numbers; pre-release or build parts stay in the text version.
string(REGEX MATCH "^[0-9]+\\.[0-9]+\\.[0-9]+" _nsis_numeric_version "${SAKLAVAR_VERSION}")

file(GENERATE OUTPUT ${SAKLAVAR_NSIS_CONFIG} CONTENT
"; Generated from config/app.json and the build; do not edit.
!define PRODUCT_NAME \"${SAKLAVAR_PRODUCT_NAME}\"
!define PRODUCT_VERSION \"${SAKLAVAR_VERSION}\"
!define PRODUCT_FILE_VERSION \"${_nsis_numeric_version}.0\"
!define PRODUCT_IDENTIFIER \"${SAKLAVAR_IDENTIFIER}\"
!define PRODUCT_PUBLISHER \"${SAKLAVAR_NSIS_PUBLISHER}\"
!define PRODUCT_DESCRIPTION \"${SAKLAVAR_PACKAGE_DESCRIPTION}\"
${_nsis_program_defines}${_nsis_loader_define}!ifndef OUTFILE
  !define OUTFILE \"${SAKLAVAR_NSIS_OUTPUT}\"
!endif
")

# A target that only explains why no installer can be made here.
function(saklavar_nsis_refuse reason)
  add_custom_target(nsis_installer
    COMMAND ${CMAKE_COMMAND} -E echo "nsis_installer: ${reason}"
    COMMAND ${CMAKE_COMMAND} -E false
    VERBATIM)
endfunction()

find_program(SAKLAVAR_MAKENSIS makensis)
if(NOT SAKLAVAR_MAKENSIS)
  saklavar_nsis_refuse("makensis is not installed (scripts/windows-deps.sh installs Debian's nsis)")
  return()
endif()
# The programs tell the update check which kind of package carries them.
if(NOT SAKLAVAR_PACKAGE_KIND STREQUAL "nsis")
  saklavar_nsis_refuse("this build records the package kind \"${SAKLAVAR_PACKAGE_KIND}\"; configure it with -DSAKLAVAR_PACKAGE_KIND=nsis (packaging/build_nsis.sh does)")
  return()
endif()
foreach(program IN ITEMS ${SAKLAVAR_NSIS_HOST_TARGET} ${SAKLAVAR_NSIS_CORE_TARGET})
  if(NOT TARGET ${program})
    saklavar_nsis_refuse("this tree does not build ${program}.exe for Windows yet; the installer ships it")
    return()
  endif()
endforeach()

file(GLOB _nsis_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.nsi ${CMAKE_CURRENT_LIST_DIR}/*.nsh)
add_custom_command(OUTPUT ${SAKLAVAR_NSIS_OUTPUT}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${SAKLAVAR_NSIS_OUTPUT_DIR}
  COMMAND ${SAKLAVAR_MAKENSIS} -V2 -INPUTCHARSET UTF8 -DCONFIG=${SAKLAVAR_NSIS_CONFIG}
          ${CMAKE_CURRENT_LIST_DIR}/installer.nsi
  DEPENDS ${SAKLAVAR_NSIS_HOST_TARGET} ${SAKLAVAR_NSIS_CORE_TARGET} ${SAKLAVAR_NSIS_CONFIG} ${_nsis_sources}
          ${SAKLAVAR_WEBVIEW2_LOADER}
  COMMENT "Making the Windows installer ${SAKLAVAR_NSIS_OUTPUT}"
  VERBATIM)
add_custom_target(nsis_installer DEPENDS ${SAKLAVAR_NSIS_OUTPUT})
