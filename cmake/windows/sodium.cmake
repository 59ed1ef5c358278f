# libsodium as a static library (portable C code paths; no assembly).
set(_sodium ${SAKLAVAR_WINDOWS_SOURCES}/libsodium/src/libsodium)
file(GLOB_RECURSE _sodium_sources ${_sodium}/*.c)

file(READ ${SAKLAVAR_WINDOWS_SOURCES}/libsodium/configure.ac _sodium_configure)
string(REGEX MATCH "AC_INIT\\(\\[libsodium\\],\\[([0-9.]+)\\]" _ ${_sodium_configure})
set(VERSION ${CMAKE_MATCH_1})
string(REGEX MATCH "SODIUM_LIBRARY_VERSION_MAJOR=([0-9]+)" _ ${_sodium_configure})
set(SODIUM_LIBRARY_VERSION_MAJOR ${CMAKE_MATCH_1})
string(REGEX MATCH "SODIUM_LIBRARY_VERSION_MINOR=([0-9]+)" _ ${_sodium_configure})
set(SODIUM_LIBRARY_VERSION_MINOR ${CMAKE_MATCH_1})
set(SODIUM_LIBRARY_MINIMAL_DEF "")
# The public headers, with the generated version.h beside the ones it includes.
set(_sodium_generated ${CMAKE_BINARY_DIR}/third_party/sodium/include)
file(COPY ${_sodium}/include/ DESTINATION ${_sodium_generated} PATTERN "*.in" EXCLUDE)
configure_file(${_sodium}/include/sodium/version.h.in ${_sodium_generated}/sodium/version.h @ONLY)

add_library(saklavar_sodium STATIC ${_sodium_sources})
target_include_directories(saklavar_sodium SYSTEM
  PUBLIC ${_sodium_generated}
  PRIVATE ${_sodium_generated}/sodium)
# HAVE_C_VARARRAYS: without it (or HAVE_ALLOCA) sodium_stackzero compiles to
# nothing, and the handlers' wipe of their dead stack would do nothing here.
# GCC probes the stack for a variable-length array on Windows, so a large one
# steps through the guard page as it should.
target_compile_definitions(saklavar_sodium
  PUBLIC SODIUM_STATIC=1
  PRIVATE CONFIGURED=1 NATIVE_LITTLE_ENDIAN=1 HAVE_WEAK_SYMBOLS=0 HAVE_C_VARARRAYS=1)
target_compile_options(saklavar_sodium PRIVATE ${_quiet_flags})
# The system random source (RtlGenRandom) lives in advapi32.
target_link_libraries(saklavar_sodium PUBLIC advapi32)
add_library(PkgConfig::SODIUM ALIAS saklavar_sodium)
