#pragma once
// The tray icon and its two-item menu: show the status window, or quit.
#include <string>

#include "shell/app.h"

namespace saklavar {

inline constexpr const char* TRAY_TOOLTIP = "Nirvel Saklavar çalışıyor";
inline constexpr const char* MENU_SHOW_ID = "goster";
inline constexpr const char* MENU_SHOW_TEXT = "Durumu Göster";
inline constexpr const char* MENU_QUIT_ID = "cikis";
inline constexpr const char* MENU_QUIT_TEXT = "Çıkış";

Result<void> build_tray(const shell::AppHandle& app);
void handle_tray_menu(const shell::AppHandle& app, const std::string& item_id);
// Makes the window "main" visible, then gives it the focus; failures are ignored.
void show_main_window(const shell::AppHandle& app);

} // namespace saklavar
