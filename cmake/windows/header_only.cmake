# nlohmann/json is taken from the system's headers, cpp-httplib from its source
# package (Debian's installed httplib.h holds only declarations). Both are
# reached through a folder of links, so the cross compiler never sees the rest
# of /usr/include.
set(_header_dir ${CMAKE_BINARY_DIR}/third_party/headers)
file(MAKE_DIRECTORY ${_header_dir})
file(CREATE_LINK /usr/include/nlohmann ${_header_dir}/nlohmann SYMBOLIC)
file(CREATE_LINK ${SAKLAVAR_WINDOWS_SOURCES}/cpp-httplib/httplib.h ${_header_dir}/httplib.h SYMBOLIC)

add_library(saklavar_nlohmann_json INTERFACE)
target_include_directories(saklavar_nlohmann_json SYSTEM INTERFACE ${_header_dir})
add_library(nlohmann_json::nlohmann_json ALIAS saklavar_nlohmann_json)

add_library(httplib_headers INTERFACE)
target_include_directories(httplib_headers SYSTEM INTERFACE ${_header_dir})
target_link_libraries(httplib_headers INTERFACE ws2_32 Threads::Threads)

# Boost.Beast and Boost.Asio (the core's HTTP server) are header-only: Debian's
# headers serve the cross build as they are.
file(CREATE_LINK /usr/include/boost ${_header_dir}/boost SYMBOLIC)
add_library(saklavar_beast INTERFACE)
target_include_directories(saklavar_beast SYSTEM INTERFACE ${_header_dir})
target_compile_definitions(saklavar_beast INTERFACE
  BOOST_BEAST_USE_STD_STRING_VIEW BOOST_ASIO_NO_DEPRECATED _WIN32_WINNT=0x0A00)
target_link_libraries(saklavar_beast INTERFACE ws2_32 mswsock Threads::Threads)
