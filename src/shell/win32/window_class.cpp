/*
 * Registers window classes for the process module with an arrow cursor and the system window
 * background, and turns the thread's last Windows error into readable text.
 */
#include "shell/win32/window_class.h"

#include "common/windows_text.h"

namespace saklavar::shell::win32 {

Result<void> register_window_class(const std::wstring& name, WNDPROC procedure, HICON icon)
{
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = procedure;
    window_class.hInstance = ::GetModuleHandleW(nullptr);
    window_class.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    window_class.hIcon = icon;
    window_class.lpszClassName = name.c_str();
    // ERROR_CLASS_ALREADY_EXISTS counts as success, so every object sharing a class name can call
    // this.
    if (::RegisterClassExW(&window_class) == 0 && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        return make_error(last_error_text("RegisterClassExW"));
    return {};
}

std::string last_error_text(const char* what)
{
    // The error code is read before any other call can overwrite it. An unknown code falls back to
    // its number, for example "CreateWindowExW failed: error 5".
    auto code = ::GetLastError();
    auto message = system_message(code);
    if (message.empty())
        message = "error " + std::to_string(code);
    return std::string(what) + " failed: " + message;
}

} // namespace saklavar::shell::win32
