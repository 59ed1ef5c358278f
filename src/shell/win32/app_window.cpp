/*
 * Creates and drives a Win32 top-level window that holds one web view. create registers the class,
 * creates the window hidden with styles derived from the config, and sizes it for its monitor's
 * DPI. It then builds the web view inside the window and fits the view to the client area, all
 * before the window is shown. handle_message sends close requests to the app's window-event
 * handler, keeps the view sized and focused, and follows DPI changes. On teardown the web view
 * always goes before its parent window, both in the destructor and on WM_DESTROY.
 */
#include "shell/win32/app_window.h"

#include "common/windows_text.h"
#include "shell/win32/dpi.h"

namespace saklavar::shell::win32 {
namespace {

const wchar_t* WINDOW_CLASS = L"SaklavarAppWindow";

} // namespace

// Without decorations the window is a bare WS_POPUP, so minimise and maximise boxes are only added
// to a captioned window; a resizable window gets a sizing frame either way. WS_CLIPCHILDREN keeps
// the parent from painting over the child web view.
DWORD AppWindow::style_for(const config::WindowConfig& config)
{
    DWORD style = config.decorations ? (WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU) : WS_POPUP;
    if (config.decorations && config.minimizable)
        style |= WS_MINIMIZEBOX;
    if (config.resizable) {
        style |= WS_THICKFRAME;
        if (config.decorations && config.maximizable)
            style |= WS_MAXIMIZEBOX;
    }
    return style | WS_CLIPCHILDREN;
}

// WS_EX_TOOLWINDOW keeps the window off the taskbar, and WS_EX_NOACTIVATE keeps a click from
// activating it.
DWORD AppWindow::ex_style_for(const config::WindowConfig& config)
{
    DWORD ex_style = 0;
    if (config.always_on_top)
        ex_style |= WS_EX_TOPMOST;
    if (config.skip_taskbar)
        ex_style |= WS_EX_TOOLWINDOW;
    if (!config.focusable)
        ex_style |= WS_EX_NOACTIVATE;
    return ex_style;
}

AppWindow::AppWindow(AppHandle app, const config::WindowConfig& config)
    : app_(app), config_(config), label_(config.label)
{
}

Result<std::unique_ptr<AppWindow>> AppWindow::create(AppHandle app, const config::WindowConfig& config, HICON icon,
                                                     std::wstring data_folder)
{
    TRY_VOID(register_window_class(WINDOW_CLASS, &route_to_object<AppWindow>, icon));
    // The object is made before the window so its address can be passed as the window's creation
    // parameter.
    std::unique_ptr<AppWindow> window(new AppWindow(app, config));
    auto title = wide_from_utf8(config.title);
    // Created hidden at the default place; the size follows once the monitor (and its DPI) is known.
    HWND handle = ::CreateWindowExW(ex_style_for(config), WINDOW_CLASS, title.c_str(), style_for(config),
                                    CW_USEDEFAULT, CW_USEDEFAULT, 0, 0, nullptr, nullptr, ::GetModuleHandleW(nullptr),
                                    window.get());
    // On failure the unique_ptr frees the half-built object; there is no window to clean up.
    if (!handle)
        return make_error(last_error_text("CreateWindowExW"));
    window->window_.reset(handle);
    if (icon) {
        ::SendMessageW(handle, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
        ::SendMessageW(handle, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
    }
    // The same DPI sizes the window and is handed to the web view, so both start at one scale.
    UINT dpi = dpi_of(handle);
    window->apply_size(dpi);

    // The setup points at config_ inside the window object, not at the caller's config, so the
    // pointer stays valid for as long as the window lives.
    WebViewSetup setup;
    setup.parent = handle;
    setup.window = &window->config_;
    setup.inner = &app.inner();
    setup.data_folder = std::move(data_folder);
    setup.dpi = dpi;
    window->view_ = make_web_view(setup);
    // The client area already has its final size here, so the view is fitted before the window is
    // ever shown.
    window->fit_content();
    if (config.visible)
        TRY_VOID(window->show());
    return window;
}

AppWindow::~AppWindow()
{
    view_.reset(); // children first, while the parent still exists
    window_.reset();
}

void AppWindow::apply_size(UINT dpi)
{
    // The configured size is the client area in logical pixels; window_size_for_client adds the
    // frame for these same styles at this DPI to give the outer size.
    auto outer = window_size_for_client(scale_to_dpi(config_.width, dpi), scale_to_dpi(config_.height, dpi),
                                        style_for(config_), ex_style_for(config_), dpi);
    UINT flags = SWP_NOZORDER | SWP_NOACTIVATE;
    int x = 0;
    int y = 0;
    if (config_.center) {
        MONITORINFO monitor{};
        monitor.cbSize = sizeof monitor;
        ::GetMonitorInfoW(::MonitorFromWindow(window_.get(), MONITOR_DEFAULTTONEAREST), &monitor);
        const auto& work = monitor.rcWork;
        // Centred on the monitor's work area, which leaves out the taskbar: a work area 1000 wide
        // starting at 0 and a window 800 wide give x = 100.
        x = work.left + (work.right - work.left - outer.cx) / 2;
        y = work.top + (work.bottom - work.top - outer.cy) / 2;
    } else {
        // Without centring, the CW_USEDEFAULT position chosen at creation is kept and only the
        // size changes.
        flags |= SWP_NOMOVE;
    }
    ::SetWindowPos(window_.get(), nullptr, x, y, outer.cx, outer.cy, flags);
}

void AppWindow::fit_content()
{
    // apply_size runs before view_ exists and its SetWindowPos sends WM_SIZE, and WM_DESTROY
    // releases window_; in both cases this returns without doing anything.
    if (!view_ || !window_)
        return;
    RECT client{};
    ::GetClientRect(window_.get(), &client);
    view_->fit_to(client, dpi_of(window_.get()));
}

// Every public action goes through this check, because window_ is emptied once the system destroys
// the window while the object itself may live on.
Result<HWND> AppWindow::alive() const
{
    if (!window_)
        return make_error("the window " + label_ + " is gone");
    return window_.get();
}

Result<void> AppWindow::show()
{
    HWND handle = TRY(alive());
    // SW_SHOW keeps a minimised window minimised.
    ::ShowWindow(handle, SW_SHOW);
    return {};
}

Result<void> AppWindow::hide()
{
    HWND handle = TRY(alive());
    ::ShowWindow(handle, SW_HIDE);
    return {};
}

Result<void> AppWindow::set_focus()
{
    HWND handle = TRY(alive());
    // A minimised window is left as it is, and the call still reports success.
    if (::IsIconic(handle))
        return {};
    if (!::IsWindowVisible(handle))
        return make_error("the window is hidden");
    ::BringWindowToTop(handle);
    // SetForegroundWindow can fail; that failure is returned, and keyboard focus is only set after
    // it succeeds.
    if (!::SetForegroundWindow(handle))
        return make_error("the system did not bring the window to the foreground");
    ::SetFocus(handle);
    return {};
}

// Both return false for a destroyed window instead of calling into the system without a handle.
bool AppWindow::is_visible() const { return window_ && ::IsWindowVisible(window_.get()); }
bool AppWindow::is_minimized() const { return window_ && ::IsIconic(window_.get()); }

LRESULT AppWindow::handle_message(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    switch (message) {
    case WM_CLOSE: {
        // The handler may prevent the close; when no handler is set, the close goes ahead.
        WindowEvent event(WindowEvent::Kind::CloseRequested);
        auto& inner = app_.inner();
        if (inner.window_event_handler)
            inner.window_event_handler(app_, *this, event);
        if (event.close_prevented())
            return 0;
        break; // DefWindowProcW destroys the window
    }
    case WM_DESTROY: {
        // The web view is torn down first, while its parent window still exists.
        view_.reset();
        [[maybe_unused]] auto* gone = window_.release(); // the system destroys it now
        return 0;
    }
    // Keeps the web view filling the client area on every resize, including maximise and restore.
    case WM_SIZE:
        fit_content();
        return 0;
    case WM_SETFOCUS:
        // Showing or activating the window focuses it; the page should have the focus.
        if (view_)
            view_->take_focus();
        return 0;
    case WM_MOVE:
        if (view_)
            view_->parent_moved();
        return 0;
    case WM_DPICHANGED: {
        // The suggested rectangle keeps the logical size on the new monitor.
        const auto* suggested = reinterpret_cast<const RECT*>(lparam);
        ::SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                       suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        // The window has already taken the suggested size, so fit_content refits the view and
        // reads the new DPI itself.
        fit_content();
        return 0;
    }
    default:
        break;
    }
    // Unhandled messages, and a WM_CLOSE that was not prevented, reach the default window
    // procedure.
    return ::DefWindowProcW(window, message, wparam, lparam);
}

} // namespace saklavar::shell::win32
