/*
 * Builds Exec values for Desktop Entry files in two layers. desktop_exec_value quotes the program
 * and each argument with quote_exec_argument, joins them with spaces, then escapes the whole
 * string with escape_desktop_string.
 */
#include "launch_at_login/desktop_entry_text.h"

namespace saklavar::launch_at_login {

std::string escape_desktop_string(std::string_view value)
{
    std::string out;
    out.reserve(value.size());
    // Only these four characters are escaped; other control bytes and non-ASCII bytes are copied
    // unchanged.
    for (char c : value) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        default: out += c;
        }
    }
    // A leading space would be dropped by readers as padding after '='.
    if (!out.empty() && out.front() == ' ')
        out.replace(0, 1, "\\s");
    return out;
}

std::string quote_exec_argument(std::string_view argument)
{
    // For example, the argument 50%$x becomes "50%%\$x", quotes included.
    std::string out = "\"";
    for (char c : argument) {
        switch (c) {
        case '"':
        case '`':
        case '$':
        case '\\':
            out += '\\';
            out += c;
            break;
        case '%': out += "%%"; break;
        default: out += c;
        }
    }
    out += '"';
    return out;
}

// An empty argument list yields only the quoted program; an empty argument still yields a pair of
// quotes, so it stays an argument.
std::string desktop_exec_value(std::string_view program, const std::vector<std::string>& arguments)
{
    std::string exec = quote_exec_argument(program);
    for (const auto& argument : arguments) {
        exec += ' ';
        exec += quote_exec_argument(argument);
    }
    return escape_desktop_string(exec);
}

} // namespace saklavar::launch_at_login
