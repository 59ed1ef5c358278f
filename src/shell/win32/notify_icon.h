#pragma once
// The tray icon in the Windows notification area: Shell_NotifyIconW with an
// icon made from the RGBA pixels, the tooltip and a popup menu opened on a left
// or right click. A hidden top-level window owns it; it must be top-level, as
// message-only windows never see the "TaskbarCreated" broadcast after which the
// icon is added again (Explorer restarted).
#include <windows.h>

#include <shellapi.h>

#include <functional>
#include <memory>
#include <string>

#include "shell/tray_icon.h"
#include "shell/win32/icon_image.h"
#include "shell/win32/window_class.h"

namespace saklavar::shell::win32 {

class NotifyIcon {
public:
    using ItemHandler = std::function<void(const std::string& item_id)>;

    // Adds the icon; fails when the notification area refuses it. `owner_class`
    // names the owning window's class.
    static Result<std::unique_ptr<NotifyIcon>> create(const std::wstring& owner_class, TrayIconSpec tray_spec,
                                                      ItemHandler on_item);
    ~NotifyIcon(); // removes the icon (NIM_DELETE)

    NotifyIcon(const NotifyIcon&) = delete;
    NotifyIcon& operator=(const NotifyIcon&) = delete;

    // The owning window and the icon's id, as the shell knows the icon.
    HWND owner() const { return owner_.get(); }
    UINT id() const { return ICON_ID; }

    // Menu item commands are 1 + the item's position; a WM_COMMAND with one of
    // them posted to owner() activates the item like a click in the menu does.
    static constexpr UINT FIRST_COMMAND = 1;
    // The callback message the notification area sends to owner().
    static constexpr UINT CALLBACK_MESSAGE = WM_APP + 1;

    LRESULT handle_message(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

private:
    static constexpr UINT ICON_ID = 1;

    NotifyIcon(TrayIconSpec tray_spec, ItemHandler on_item);
    NOTIFYICONDATAW icon_data() const;
    Result<void> add();
    void open_menu();
    void activate(UINT command);

    TrayIconSpec spec_;
    ItemHandler on_item_;
    OwnedIcon icon_;
    OwnedWindow owner_;
    HMENU menu_ = nullptr;
    UINT taskbar_created_ = 0;
    bool added_ = false;
};

} // namespace saklavar::shell::win32
