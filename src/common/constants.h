#pragma once
#include <cstdint>
#include <string_view>

namespace saklavar {

// The local core's fixed loopback port; the page and the content policy carry it too.
inline constexpr std::uint16_t CORE_PORT = 8791;
inline constexpr std::string_view CORE_HOST = "127.0.0.1";
// Environment variable that tells the core its port.
inline constexpr std::string_view CORE_PORT_ENV = "NRV_AGENT_PORT";
// The core executable shipped beside the host (".exe" added on Windows).
inline constexpr std::string_view CORE_EXECUTABLE = "nrv-kasa-core";

// The origin our web views load the page from; the core admits exactly these.
inline constexpr std::string_view LOCAL_ORIGIN_LINUX = "nirvel://localhost";
inline constexpr std::string_view LOCAL_ORIGIN_WINDOWS = "http://nirvel.localhost";

} // namespace saklavar
