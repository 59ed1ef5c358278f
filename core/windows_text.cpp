/*
 * Joins the caller's context to the system's text for the code, with trailing spaces trimmed, or
 * to the bare code when the system has no text.
 */
#include "core/windows_text.h"

namespace saklavar::core {

std::string system_error_text(const std::string& what, std::uint32_t code)
{
    std::string message = system_message(code);
    while (!message.empty() && message.back() == ' ')
        message.pop_back();
    if (message.empty())
        message = "Windows hata kodu " + std::to_string(code);
    return what + ": " + message;
}

} // namespace saklavar::core
