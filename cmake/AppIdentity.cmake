# The identity values that both programs need at compile time (the core has no
# other use for the configuration record), read from config/app.json.
set(SAKLAVAR_CONFIG_FILE ${CMAKE_SOURCE_DIR}/config/app.json)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${SAKLAVAR_CONFIG_FILE})
file(READ ${SAKLAVAR_CONFIG_FILE} _saklavar_config)
string(JSON SAKLAVAR_PRODUCT_NAME GET "${_saklavar_config}" productName)
string(JSON SAKLAVAR_VERSION GET "${_saklavar_config}" version)
string(JSON SAKLAVAR_IDENTIFIER GET "${_saklavar_config}" identifier)
string(JSON SAKLAVAR_PACKAGE_NAME GET "${_saklavar_config}" package name)
string(JSON SAKLAVAR_PACKAGE_DESCRIPTION GET "${_saklavar_config}" package description)

set(SAKLAVAR_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
configure_file(${CMAKE_SOURCE_DIR}/cmake/app_identity.h.in
  ${SAKLAVAR_GENERATED_DIR}/saklavar/app_identity.h @ONLY)
add_library(saklavar_identity INTERFACE)
target_include_directories(saklavar_identity INTERFACE ${SAKLAVAR_GENERATED_DIR})
