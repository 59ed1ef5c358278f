#pragma once
// Our windows' plumbing: a registered class whose procedure hands every message
// to the C++ object that created the window, and an owning window handle.
#include <windows.h>

#include <memory>
#include <string>
#include <type_traits>

#include "common/result.h"

namespace saklavar::shell::win32 {

// Registers `name` once per process; a class registered before counts as success.
Result<void> register_window_class(const std::wstring& name, WNDPROC procedure, HICON icon = nullptr);

// The window procedure of objects with `LRESULT handle_message(HWND, UINT, WPARAM, LPARAM)`:
// the object travels as CreateWindowExW's last argument and is kept in GWLP_USERDATA.
template <typename T>
LRESULT CALLBACK route_to_object(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    if (auto* self = reinterpret_cast<T*>(::GetWindowLongPtrW(window, GWLP_USERDATA)))
        return self->handle_message(window, message, wparam, lparam);
    return ::DefWindowProcW(window, message, wparam, lparam);
}

// Destroys the window, first detaching its object so no message reaches a
// half-destroyed owner.
struct WindowDeleter {
    void operator()(HWND window) const
    {
        ::SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        ::DestroyWindow(window);
    }
};
using OwnedWindow = std::unique_ptr<std::remove_pointer_t<HWND>, WindowDeleter>;

// "<what> failed: <system message>" for the calling thread's last error.
std::string last_error_text(const char* what);

} // namespace saklavar::shell::win32
