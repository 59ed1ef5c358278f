# libzip as a static library, built by its own CMake project from Debian's source
# package with zlib only: no bzip2, xz, zstd or crypto backends (we read stored and
# deflated entries and refuse encrypted ones), no tools, tests or install rules.
foreach(_option ENABLE_COMMONCRYPTO ENABLE_GNUTLS ENABLE_MBEDTLS ENABLE_OPENSSL ENABLE_WINDOWS_CRYPTO
    ENABLE_BZIP2 ENABLE_LZMA ENABLE_ZSTD BUILD_TOOLS BUILD_REGRESS BUILD_EXAMPLES BUILD_DOC
    BUILD_SHARED_LIBS LIBZIP_DO_INSTALL SHARED_LIB_VERSIONNING)
  set(${_option} OFF CACHE BOOL "libzip for the Windows build" FORCE)
endforeach()
add_subdirectory(${SAKLAVAR_WINDOWS_SOURCES}/libzip ${CMAKE_BINARY_DIR}/third_party/libzip EXCLUDE_FROM_ALL)
target_compile_options(zip PRIVATE ${_quiet_flags})
target_compile_definitions(zip PUBLIC ZIP_STATIC)
add_library(PkgConfig::LIBZIP ALIAS zip)
