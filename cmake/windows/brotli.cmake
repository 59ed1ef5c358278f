# Brotli decoder and encoder as one static library.
set(_brotli ${SAKLAVAR_WINDOWS_SOURCES}/brotli/c)
file(GLOB _brotli_sources ${_brotli}/common/*.c ${_brotli}/dec/*.c ${_brotli}/enc/*.c)
add_library(saklavar_brotli STATIC ${_brotli_sources})
target_include_directories(saklavar_brotli SYSTEM PUBLIC ${_brotli}/include)
target_compile_options(saklavar_brotli PRIVATE ${_quiet_flags})
add_library(PkgConfig::BROTLI ALIAS saklavar_brotli)
