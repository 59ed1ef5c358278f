#pragma once
// What a window of ours shows in its client area: the page in Edge WebView2,
// or, where WebView2 is not compiled in or its runtime is missing, a native
// notice that the control panel needs the runtime. The rest of the program
// (tray, core, single instance) runs the same either way.
#include <windows.h>

#include <memory>
#include <string>

#include "shell/backend.h"

namespace saklavar::shell::win32 {

class WebView {
public:
    virtual ~WebView() = default;
    // Fills `client` (the parent's client rectangle); called after every size or DPI change.
    virtual void fit_to(const RECT& client, UINT dpi) = 0;
    // The parent window got the keyboard focus.
    virtual void take_focus() {}
    // The parent window moved on the screen.
    virtual void parent_moved() {}
};

struct WebViewSetup {
    HWND parent = nullptr;
    const config::WindowConfig* window = nullptr;
    detail::AppInner* inner = nullptr;
    std::wstring data_folder; // the web view's profile and cache
    UINT dpi = 96;
};

// The page's address: the Windows local origin, "/", then the window's page.
std::wstring page_address(const config::WindowConfig& window);

// The page view for `setup.parent`; never fails: without a usable web view it is the notice.
std::unique_ptr<WebView> make_web_view(const WebViewSetup& setup);

// The native notice shown instead of the page.
std::unique_ptr<WebView> make_runtime_notice(HWND parent, UINT dpi);

// The notice's text, shown to the user.
inline constexpr const char* RUNTIME_NOTICE_TEXT = "Kontrol paneli için Microsoft Edge WebView2 Runtime gerekli.";

} // namespace saklavar::shell::win32
