#pragma once
// Writing values into a freedesktop Desktop Entry file. Exec needs two layers:
// each argument is quoted by the Exec rules, then the whole value is escaped as a
// key-file string, so one backslash in a path ends up as four in the file.
#include <string>
#include <string_view>
#include <vector>

namespace saklavar::launch_at_login {

// A key-file string value: backslash, newline, tab and carriage return escaped.
std::string escape_desktop_string(std::string_view value);

// One Exec argument in double quotes, with '"', '`', '$' and '\' escaped and '%'
// doubled so that it is never taken for a field code.
std::string quote_exec_argument(std::string_view argument);

// The Exec value for a program and its arguments, ready to write after "Exec=".
std::string desktop_exec_value(std::string_view program, const std::vector<std::string>& arguments);

} // namespace saklavar::launch_at_login
