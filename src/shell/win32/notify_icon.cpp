/*
 * Owns one notification-area icon, its popup menu and a hidden owner window, whose messages reach
 * handle_message. create builds them in order: icon, menu with commands numbered from
 * FIRST_COMMAND in item order, owner window, then the TaskbarCreated message id. Only then does it
 * add the icon, so icon_data always names a real owner. Clicks, menu choices and posted
 * WM_COMMANDs all end in activate, which maps a command back to its item by position and calls the
 * handler with the item's id.
 */
#include "shell/win32/notify_icon.h"

#include <shellapi.h>

#include <algorithm>
#include <cwchar>

#include "common/windows_text.h"

namespace saklavar::shell::win32 {
namespace {

// Win32 menus read a single '&' as the mnemonic marker.
std::wstring menu_text(const MenuItem& item)
{
    std::wstring text;
    // Each '&' is doubled so it shows literally: "Save & Exit" becomes "Save && Exit".
    for (wchar_t c : wide_from_utf8(item.text())) {
        text += c;
        if (c == L'&')
            text += L'&';
    }
    // The tab puts the accelerator text in the menu's right-hand column.
    if (item.accelerator())
        text += L"\t" + wide_from_utf8(*item.accelerator());
    return text;
}

} // namespace

NotifyIcon::NotifyIcon(TrayIconSpec tray_spec, ItemHandler on_item) : spec_(std::move(tray_spec)), on_item_(std::move(on_item)) {}

Result<std::unique_ptr<NotifyIcon>> NotifyIcon::create(const std::wstring& owner_class, TrayIconSpec tray_spec,
                                                       ItemHandler on_item)
{
    // Plain new, because the constructor is private and out of make_unique's reach.
    std::unique_ptr<NotifyIcon> tray(new NotifyIcon(std::move(tray_spec), std::move(on_item)));
    const auto& image = tray->spec_.image;
    tray->icon_ = TRY(icon_from_rgba(image.width, image.height, image.rgba));

    tray->menu_ = ::CreatePopupMenu();
    if (!tray->menu_)
        return make_error(last_error_text("CreatePopupMenu"));
    UINT command = FIRST_COMMAND;
    for (const auto& item : tray->spec_.menu.items()) {
        auto text = menu_text(item);
        UINT flags = MF_STRING | (item.enabled() ? MF_ENABLED : MF_GRAYED);
        // command++ keeps each id equal to FIRST_COMMAND plus the item's index, which activate
        // relies on.
        if (!::AppendMenuW(tray->menu_, flags, command++, text.c_str()))
            return make_error(last_error_text("AppendMenuW"));
    }

    TRY_VOID(register_window_class(owner_class, &route_to_object<NotifyIcon>));
    HWND owner = ::CreateWindowExW(WS_EX_TOOLWINDOW, owner_class.c_str(), L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                   ::GetModuleHandleW(nullptr), tray.get());
    if (!owner)
        return make_error(last_error_text("CreateWindowExW"));
    tray->owner_.reset(owner);
    tray->taskbar_created_ = ::RegisterWindowMessageW(L"TaskbarCreated");
    TRY_VOID(tray->add());
    return tray;
}

NotifyIcon::~NotifyIcon()
{
    // Only an icon the shell accepted is deleted; icon_data names it by owner window and ICON_ID.
    if (added_) {
        auto data = icon_data();
        ::Shell_NotifyIconW(NIM_DELETE, &data);
    }
    owner_.reset();
    if (menu_)
        ::DestroyMenu(menu_);
}

NOTIFYICONDATAW NotifyIcon::icon_data() const
{
    // Only the fields that identify the icon; callers add the rest.
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = owner_.get();
    data.uID = ICON_ID;
    return data;
}

Result<void> NotifyIcon::add()
{
    auto data = icon_data();
    data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_SHOWTIP;
    data.uCallbackMessage = CALLBACK_MESSAGE;
    data.hIcon = icon_.get();
    // The notification area keeps at most 127 characters of a tooltip.
    auto tip = wide_from_utf8(spec_.tooltip);
    // A 200-character tooltip keeps its first 127 characters, and the last slot of szTip stays the
    // zero from data{}.
    tip.resize(std::min(tip.size(), std::size(data.szTip) - 1));
    std::wcsncpy(data.szTip, tip.c_str(), std::size(data.szTip) - 1);
    // After an Explorer restart the icon is gone and is added anew; a shell that
    // kept it only takes the update.
    if (!::Shell_NotifyIconW(NIM_ADD, &data) && !::Shell_NotifyIconW(NIM_MODIFY, &data))
        return make_error("Shell_NotifyIconW could not add the tray icon");
    // Set before NIM_SETVERSION, whose result is not checked, so the destructor deletes the icon
    // even if the version stays old.
    added_ = true;
    // Version 4: clicks arrive as NIN_SELECT / WM_CONTEXTMENU with the anchor point.
    data.uVersion = NOTIFYICON_VERSION_4;
    ::Shell_NotifyIconW(NIM_SETVERSION, &data);
    return {};
}

LRESULT NotifyIcon::handle_message(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (message == CALLBACK_MESSAGE) {
        // With version 4 the low word of lparam carries the event.
        switch (LOWORD(lparam)) {
        case NIN_SELECT:
        case NIN_KEYSELECT:
        case WM_LBUTTONUP: // shells that ignore version 4
            if (spec_.menu_on_left_click)
                open_menu();
            return 0;
        case WM_CONTEXTMENU:
        case WM_RBUTTONUP:
            open_menu();
            return 0;
        default:
            return 0;
        }
    }
    // A high word of 0 means a menu command rather than an accelerator or a control notification.
    if (message == WM_COMMAND && HIWORD(wparam) == 0) {
        activate(LOWORD(wparam));
        return 0;
    }
    // The zero check keeps a failed registration from matching message 0.
    if (taskbar_created_ != 0 && message == taskbar_created_) {
        // A failed re-add is dropped; the next TaskbarCreated broadcast tries again.
        [[maybe_unused]] auto added = add();
        return 0;
    }
    return ::DefWindowProcW(window, message, wparam, lparam);
}

void NotifyIcon::open_menu()
{
    POINT at{};
    ::GetCursorPos(&at);
    // Without the foreground the menu would not close when the user clicks elsewhere.
    ::SetForegroundWindow(owner_.get());
    // TPM_RETURNCMD returns the chosen id instead of posting WM_COMMAND, and TPM_NONOTIFY holds
    // back the menu's notifications, so the choice goes straight to activate.
    UINT flags = TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON;
    // Follows the system's setting for which side menus drop from.
    flags |= ::GetSystemMetrics(SM_MENUDROPALIGNMENT) ? TPM_RIGHTALIGN : TPM_LEFTALIGN;
    auto command = static_cast<UINT>(::TrackPopupMenuEx(menu_, flags, at.x, at.y, owner_.get(), nullptr));
    ::PostMessageW(owner_.get(), WM_NULL, 0, 0);
    // Zero means the menu closed without a choice.
    if (command != 0)
        activate(command);
}

void NotifyIcon::activate(UINT command)
{
    const auto& items = spec_.menu.items();
    // Rejects 0 and ids past the list: with three items, commands 1 to 3 map to indexes 0 to 2,
    // and 4 is ignored.
    if (command < FIRST_COMMAND || command - FIRST_COMMAND >= items.size())
        return;
    const auto& item = items[command - FIRST_COMMAND];
    // A disabled item does nothing, even when a WM_COMMAND names it directly.
    if (item.enabled() && on_item_)
        on_item_(item.id());
}

} // namespace saklavar::shell::win32
