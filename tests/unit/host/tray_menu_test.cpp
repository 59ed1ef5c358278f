/*
 * Tests tray menu building and icon conversion. MenuItem::create refuses an empty id or an empty
 * text, and Menu::create refuses two items with the same id while keeping the given order.
 * TrayImage turns RGBA pixels into ARGB bytes in network order.
 */
#include <gtest/gtest.h>

#include "shell/tray_icon.h"

using namespace saklavar::shell;

TEST(TrayMenu, items_need_an_id_and_a_text_and_ids_are_unique)
{
    EXPECT_FALSE(MenuItem::create("", "Metin", true, std::nullopt).ok());
    EXPECT_FALSE(MenuItem::create("id", "", true, std::nullopt).ok());
    auto a = MenuItem::create("goster", "Durumu Göster", true, std::nullopt);
    auto b = MenuItem::create("goster", "Başka", true, std::nullopt);
    ASSERT_TRUE(a.ok() && b.ok());
    // Both items are valid on their own; only their shared id makes the menu fail.
    EXPECT_FALSE(Menu::create({a.value(), b.value()}).ok());
    auto c = MenuItem::create("cikis", "Çıkış", true, std::nullopt);
    auto menu = Menu::create({a.value(), c.value()});
    ASSERT_TRUE(menu.ok());
    ASSERT_EQ(menu->items().size(), 2u);
    EXPECT_EQ(menu->items()[1].text(), "Çıkış");
}

TEST(TrayImage, converts_rgba_pixels_to_big_endian_argb)
{
    TrayImage image{2, 1, {0x11, 0x22, 0x33, 0x44, 0xaa, 0xbb, 0xcc, 0xff}};
    // Each pixel's alpha byte moves to the front: 11 22 33 44 becomes 44 11 22 33, and aa bb cc ff
    // becomes ff aa bb cc.
    EXPECT_EQ(image.to_argb32_network_order(), (std::vector<std::uint8_t>{0x44, 0x11, 0x22, 0x33, 0xff, 0xaa, 0xbb, 0xcc}));
}
