# The third-party targets of a Windows (mingw-w64) build, under the same names
# the Linux build gets from pkg-config, so room CMakeLists stay platform-free.
# Libraries Debian does not package for mingw are compiled here from Debian's
# own source packages, unpacked by scripts/windows-deps.sh into
# SAKLAVAR_WINDOWS_SOURCES; header-only ones come from the system's headers.
find_package(Threads REQUIRED)
# The stack protector and fortified calls the project compiles with live in
# libssp on mingw; as a standard library it closes every link line.
string(APPEND CMAKE_C_STANDARD_LIBRARIES " -lssp")
string(APPEND CMAKE_CXX_STANDARD_LIBRARIES " -lssp")

set(SAKLAVAR_WINDOWS_SOURCES ${CMAKE_BINARY_DIR}/deps-src CACHE PATH
  "Folder with the unpacked source packages (scripts/windows-deps.sh)")
foreach(_package libsodium brotli cpp-httplib libzip pugixml)
  if(NOT EXISTS ${SAKLAVAR_WINDOWS_SOURCES}/${_package})
    message(FATAL_ERROR "Missing ${SAKLAVAR_WINDOWS_SOURCES}/${_package}: "
      "run scripts/windows-deps.sh ${SAKLAVAR_WINDOWS_SOURCES}")
  endif()
endforeach()

# Third-party code is not ours to warn about; build it quietly and optimised.
set(_quiet_flags -w -O2)

include(${CMAKE_CURRENT_LIST_DIR}/sodium.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/brotli.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/header_only.cmake)

# zlib (libzip's one codec) is packaged for mingw: libz-mingw-w64-dev. Its
# header is in the cross compiler's own include folder; take the static library
# so the executables import no zlib1.dll.
find_library(SAKLAVAR_ZLIB_STATIC NAMES libz.a REQUIRED)
add_library(ZLIB::ZLIB STATIC IMPORTED)
set_target_properties(ZLIB::ZLIB PROPERTIES IMPORTED_LOCATION ${SAKLAVAR_ZLIB_STATIC})

set(ZLIB_LIBRARY ${SAKLAVAR_ZLIB_STATIC} CACHE FILEPATH "zlib for libzip" FORCE)
include(${CMAKE_CURRENT_LIST_DIR}/libzip.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/pugixml.cmake)
if(SAKLAVAR_BUILD_TESTS)
  include(${CMAKE_CURRENT_LIST_DIR}/googletest.cmake)
endif()
# The optional WebView2 SDK header (src/shell) and its stand-in (tests).
include(${CMAKE_CURRENT_LIST_DIR}/webview2_sdk.cmake)
