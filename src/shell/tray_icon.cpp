/*
 * Validating factories for menu items and menus, and the conversion of tray pixels from RGBA byte
 * order to ARGB.
 */
#include "shell/tray_icon.h"

#include <set>

namespace saklavar::shell {

Result<MenuItem> MenuItem::create(std::string id, std::string text, bool enabled, std::optional<std::string> accelerator)
{
    if (id.empty())
        return make_error("a menu item needs an id");
    if (text.empty())
        return make_error("menu item " + id + " needs a text");
    MenuItem item;
    item.id_ = std::move(id);
    item.text_ = std::move(text);
    item.enabled_ = enabled;
    item.accelerator_ = std::move(accelerator);
    return item;
}

Result<Menu> Menu::create(std::vector<MenuItem> items)
{
    // Ids are checked in menu order and the first repeat is reported, so items a, b, a fail naming
    // a.
    std::set<std::string> seen;
    for (const auto& item : items)
        if (!seen.insert(item.id()).second)
            return make_error("two menu items share the id " + item.id());
    Menu menu;
    menu.items_ = std::move(items);
    return menu;
}

// Each four-byte pixel is rotated so alpha comes first: bytes 10,20,30,255 become 255,10,20,30. A
// trailing group of fewer than four bytes stays zero in the output.
std::vector<std::uint8_t> TrayImage::to_argb32_network_order() const
{
    std::vector<std::uint8_t> argb(rgba.size());
    for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
        argb[i] = rgba[i + 3];
        argb[i + 1] = rgba[i];
        argb[i + 2] = rgba[i + 1];
        argb[i + 3] = rgba[i + 2];
    }
    return argb;
}

} // namespace saklavar::shell
