# pugixml as a static library from Debian's source package, as it ships.
set(_pugixml ${SAKLAVAR_WINDOWS_SOURCES}/pugixml/src)
add_library(saklavar_pugixml STATIC ${_pugixml}/pugixml.cpp)
target_include_directories(saklavar_pugixml SYSTEM PUBLIC ${_pugixml})
target_compile_options(saklavar_pugixml PRIVATE ${_quiet_flags})
add_library(PkgConfig::PUGIXML ALIAS saklavar_pugixml)
