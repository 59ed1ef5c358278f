# saklavar_webview2_includes(<target> <folder with WebView2.h>)
# Puts the WebView2 SDK header on <target>'s include path the way mingw-w64 can
# compile it:
# - SYSTEM: the header carries MSVC `#pragma warning` lines, which -Wall reports
#   and -Werror (Debug) turns into errors; they are not ours to fix.
# - The header includes "EventToken.h"; mingw-w64 ships eventtoken.h, and the
#   cross build runs on a case-sensitive file system, so a generated one-line
#   EventToken.h forwards to it. #include_next, so that on a case-insensitive
#   host the shim cannot find itself.
function(saklavar_webview2_includes target sdk_include)
  set(shim_dir ${CMAKE_CURRENT_BINARY_DIR}/${target}_webview2_shim)
  file(CONFIGURE OUTPUT ${shim_dir}/EventToken.h CONTENT "#include_next <eventtoken.h>\n")
  target_include_directories(${target} SYSTEM PRIVATE ${sdk_include} ${shim_dir})
endfunction()
