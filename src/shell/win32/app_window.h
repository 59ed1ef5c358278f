#pragma once
// A top-level window of the application: fixed or resizable as configured,
// sized in logical pixels scaled by its monitor's DPI, holding one web view.
// A close request goes to the window-event handler first; when the handler
// prevents it, nothing else happens.
#include <windows.h>

#include <memory>
#include <string>

#include "shell/backend.h"
#include "shell/win32/web_view.h"
#include "shell/win32/window_class.h"

namespace saklavar::shell::win32 {

class AppWindow final : public Window {
public:
    static Result<std::unique_ptr<AppWindow>> create(AppHandle app, const config::WindowConfig& config, HICON icon,
                                                     std::wstring data_folder);
    ~AppWindow() override;

    std::string_view label() const override { return label_; }
    Result<void> show() override;
    Result<void> hide() override;
    Result<void> set_focus() override;
    bool is_visible() const override;
    bool is_minimized() const override;

    HWND handle() const { return window_.get(); }
    LRESULT handle_message(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

    // The styles a window of this configuration gets.
    static DWORD style_for(const config::WindowConfig& config);
    static DWORD ex_style_for(const config::WindowConfig& config);

private:
    AppWindow(AppHandle app, const config::WindowConfig& config);
    void apply_size(UINT dpi);
    void fit_content();
    Result<HWND> alive() const;

    AppHandle app_;
    config::WindowConfig config_;
    std::string label_;
    OwnedWindow window_;
    std::unique_ptr<WebView> view_;
};

} // namespace saklavar::shell::win32
