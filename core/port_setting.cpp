/*
 * Turns an optional text setting into a listening port: no value gives CORE_PORT, and any text
 * must be plain decimal digits naming 1 to 65535, or it is refused with a message that quotes it.
 */
#include "core/port_setting.h"

#include "common/constants.h"

#include <string>
#include <string_view>

namespace saklavar::core {

Result<std::uint16_t> port_from_setting(const char* value)
{
    if (value == nullptr)
        return CORE_PORT;
    const std::string_view text(value);
    const auto refuse = [&] {
        return make_error(std::string(CORE_PORT_ENV) + " geçersiz: \"" + std::string(text)
            + "\" (1 ile 65535 arasında bir ondalık sayı olmalı)");
    };
    // Five digits at most keeps the sum below 100000, so the uint32 accumulator never overflows;
    // "65536" passes here and fails the range check.
    if (text.empty() || text.size() > 5)
        return refuse();
    std::uint32_t port = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return refuse();
        port = port * 10 + static_cast<std::uint32_t>(c - '0');
    }
    if (port == 0 || port > 65535)
        return refuse();
    return static_cast<std::uint16_t>(port);
}

} // namespace saklavar::core
