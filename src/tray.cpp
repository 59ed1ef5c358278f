/*
 * Builds the tray icon with a show item and a quit item, using the app's default window icon. Menu
 * choices are routed by item id either to stopping the core and exiting, or to showing the window
 * "main".
 */
#include "tray.h"

#include "core_process.h"

namespace saklavar {

Result<void> build_tray(const shell::AppHandle& app)
{
    auto show = TRY(shell::MenuItem::create(MENU_SHOW_ID, MENU_SHOW_TEXT, true, std::nullopt));
    auto quit = TRY(shell::MenuItem::create(MENU_QUIT_ID, MENU_QUIT_TEXT, true, std::nullopt));
    auto menu = TRY(shell::Menu::create({std::move(show), std::move(quit)}));
    const auto& icon = app.default_window_icon();
    // The RGBA bytes are copied into the tray image rather than shared with the app's icon.
    shell::TrayImage image{icon.width, icon.height, {icon.rgba.begin(), icon.rgba.end()}};
    return app.add_tray_icon(shell::TrayIconSpec{
        std::move(image), TRAY_TOOLTIP, std::move(menu),
        [](shell::AppHandle& handle, const std::string& id) { handle_tray_menu(handle, id); }, true});
}

void handle_tray_menu(const shell::AppHandle& app, const std::string& item_id)
{
    // The core is stopped before the app exits. Unknown ids do nothing.
    if (item_id == MENU_QUIT_ID) {
        stop_core(app);
        app.exit(0);
    } else if (item_id == MENU_SHOW_ID) {
        show_main_window(app);
    }
}

void show_main_window(const shell::AppHandle& app)
{
    auto* window = app.window("main");
    // If no window is labelled "main", there is nothing to show, and no error is reported.
    if (!window)
        return;
    [[maybe_unused]] auto shown = window->show();
    [[maybe_unused]] auto focused = window->set_focus();
}

} // namespace saklavar
