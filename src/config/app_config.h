#pragma once
// The fixed configuration record, generated at build time from config/app.json
// and compiled in: nothing read at run time can change it.
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace saklavar::config {

struct WindowConfig {
    std::string label = "main";
    std::string title = "";
    std::string url = "index.html";
    double width = 800.0;
    double height = 600.0;
    bool create = true;
    bool resizable = true;
    bool visible = true;
    bool center = false;
    bool maximizable = true;
    bool minimizable = true;
    bool closable = true;
    bool decorations = true;
    bool focus = true;
    bool focusable = true;
    bool fullscreen = false;
    bool maximized = false;
    bool transparent = false;
    bool always_on_top = false;
    bool skip_taskbar = false;
    bool shadow = true;
    bool drag_drop_enabled = true;
    bool use_https_scheme = false;
    bool incognito = false;
    bool javascript_disabled = false;
    bool zoom_hotkeys_enabled = false;
};

struct Icon {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::span<const std::uint8_t> rgba; // width * height * 4 bytes, compiled in
};

struct SecuritySettings {
    std::optional<std::string> csp;     // the configured policy, one text
    std::optional<std::string> dev_csp; // none in this build
    bool freeze_prototype = false;
    bool asset_protocol_enabled = false;
    bool isolation = false;
    bool with_global_api = false;
};

struct AppConfig {
    std::string product_name;
    std::string version;
    std::string identifier;
    std::string package_name;
    std::string package_description;
    std::string package_authors;
    std::vector<WindowConfig> windows;
    SecuritySettings security;
    Icon default_icon;
    std::vector<std::string> external_binaries;
    // Per-facility sections by name; "updater" is the only one.
    std::map<std::string, nlohmann::json> plugins;
};

// Builds the compiled record (generated code); cannot fail on its own data.
AppConfig make_app_config();

} // namespace saklavar::config
