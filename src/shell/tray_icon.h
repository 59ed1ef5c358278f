#pragma once
// A tray icon described by code: raw RGBA pixels, a tooltip and a flat menu.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"

namespace saklavar::shell {

class AppHandle;

class MenuItem {
public:
    // Fails on an empty id or text: such an item could never be told apart or read.
    static Result<MenuItem> create(std::string id, std::string text, bool enabled,
                                   std::optional<std::string> accelerator);

    const std::string& id() const { return id_; }
    const std::string& text() const { return text_; }
    bool enabled() const { return enabled_; }
    const std::optional<std::string>& accelerator() const { return accelerator_; }

private:
    MenuItem() = default;
    std::string id_;
    std::string text_;
    bool enabled_ = true;
    std::optional<std::string> accelerator_;
};

class Menu {
public:
    // Fails when two items share an id: activations are told apart by id alone.
    static Result<Menu> create(std::vector<MenuItem> items);
    const std::vector<MenuItem>& items() const { return items_; }

private:
    Menu() = default;
    std::vector<MenuItem> items_;
};

struct TrayImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba; // width * height * 4 bytes

    // The status-notifier form: one 32-bit ARGB value per pixel, big-endian.
    std::vector<std::uint8_t> to_argb32_network_order() const;
};

using MenuEventHandler = std::function<void(AppHandle&, const std::string& item_id)>;

struct TrayIconSpec {
    TrayImage image;
    std::string tooltip;
    Menu menu;
    MenuEventHandler on_menu_event;
    // A primary click opens the menu like a secondary click does.
    bool menu_on_left_click = true;
};

} // namespace saklavar::shell
