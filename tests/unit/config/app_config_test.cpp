/*
 * Checks the application record that make_app_config builds: its identity, its single main window,
 * its content policy and switches, its icon, and its updater section down to the decoded signing
 * key. One cached record, built on first use, is shared by all tests. The last test builds the
 * record again and compares the two.
 */
#include <gtest/gtest.h>

#include <sodium.h>

#include <saklavar/app_identity.h>

#include "config/app_config.h"
#include "saklavar_gen/png_icon.h"

namespace saklavar::config {
namespace {

// The function-local static is built on the first call and then shared by every test in the
// process.
const AppConfig& config()
{
    static const AppConfig record = make_app_config();
    return record;
}

TEST(AppConfig, carries_the_identity_and_package_description)
{
    EXPECT_EQ(config().product_name, "Nirvel Saklavar");
    EXPECT_EQ(config().version, "1.0.0");
    EXPECT_EQ(config().identifier, "com.nirvel-hukuk.saklavar");
    EXPECT_EQ(config().package_name, "nirvel-saklavar");
    EXPECT_EQ(
        config().package_description, "Nirvel Saklavar — avukatın makinesinde lokal PII maskeleme ajanı");
    EXPECT_EQ(config().package_authors, "Nirvel Hukuk Teknolojileri");
    // The compile-time identity both programs use agrees with the record.
    EXPECT_EQ(config().identifier, identity::kIdentifier);
    EXPECT_EQ(config().product_name, identity::kProductName);
    EXPECT_EQ(config().version, identity::kVersion);
}

TEST(AppConfig, identifier_is_25_ascii_characters_in_reverse_domain_form)
{
    const auto& id = config().identifier;
    EXPECT_EQ(id.size(), 25u);
    std::vector<std::string> labels;
    std::size_t start = 0;
    // Splits on dots. For example, "a.b.c" yields "a" and "b" inside the loop, and "c" is added
    // after it.
    for (std::size_t dot; (dot = id.find('.', start)) != std::string::npos; start = dot + 1)
        labels.push_back(id.substr(start, dot - start));
    labels.push_back(id.substr(start));
    ASSERT_GE(labels.size(), 3u) << "top-level domain, maker's domain, product";
    // Each label must be non-empty, made only of lowercase letters, digits and hyphens, and must
    // not start or end with a hyphen.
    for (const auto& label : labels) {
        ASSERT_FALSE(label.empty());
        EXPECT_NE(label.front(), '-') << label;
        EXPECT_NE(label.back(), '-') << label;
        for (char c : label)
            EXPECT_TRUE((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-') << label;
    }
    EXPECT_EQ(labels[0], "com");
    // Reversed, the first two labels are the maker's domain that the update host lives on.
    auto endpoint = config().plugins.at("updater")["endpoints"][0].get<std::string>();
    EXPECT_NE(endpoint.find("." + labels[1] + "." + labels[0] + "/"), std::string::npos) << endpoint;
}

TEST(AppConfig, has_the_one_hidden_fixed_size_main_window)
{
    ASSERT_EQ(config().windows.size(), 1u);
    const auto& w = config().windows[0];
    EXPECT_EQ(w.label, "main");
    EXPECT_EQ(w.title, "Nirvel Saklavar");
    EXPECT_EQ(w.url, "index.html");
    EXPECT_EQ(w.width, 460.0);
    EXPECT_EQ(w.height, 620.0);

    // The flag name goes with each flag so that a failure shows which one differs.
    struct Flag {
        const char* name;
        bool actual;
        bool expected;
    } flags[] = {
        { "create", w.create, true },
        { "resizable", w.resizable, false },
        { "visible", w.visible, false },
        { "center", w.center, false },
        { "maximizable", w.maximizable, true },
        { "minimizable", w.minimizable, true },
        { "closable", w.closable, true },
        { "decorations", w.decorations, true },
        { "focus", w.focus, true },
        { "focusable", w.focusable, true },
        { "fullscreen", w.fullscreen, false },
        { "maximized", w.maximized, false },
        { "transparent", w.transparent, false },
        { "alwaysOnTop", w.always_on_top, false },
        { "skipTaskbar", w.skip_taskbar, false },
        { "shadow", w.shadow, true },
        { "dragDropEnabled", w.drag_drop_enabled, true },
        { "useHttpsScheme", w.use_https_scheme, false },
        { "incognito", w.incognito, false },
        { "javascriptDisabled", w.javascript_disabled, false },
        { "zoomHotkeysEnabled", w.zoom_hotkeys_enabled, false },
    };
    for (const auto& f : flags)
        EXPECT_EQ(f.actual, f.expected) << f.name;
}

TEST(AppConfig, has_the_content_policy_and_security_switches)
{
    const auto& s = config().security;
    ASSERT_TRUE(s.csp.has_value());
    EXPECT_EQ(*s.csp,
        "default-src 'self'; connect-src 'self' http://127.0.0.1:8791; style-src 'self' 'unsafe-inline'");
    // The length check of 94 catches stray characters that are hard to see in the literal.
    EXPECT_EQ(s.csp->size(), 94u);
    EXPECT_FALSE(s.dev_csp.has_value());
    EXPECT_FALSE(s.freeze_prototype);
    EXPECT_FALSE(s.asset_protocol_enabled);
    EXPECT_FALSE(s.isolation);
    EXPECT_FALSE(s.with_global_api);
    EXPECT_EQ(config().external_binaries, (std::vector<std::string> { "binaries/nrv-kasa-core" }));
}

TEST(AppConfig, default_icon_is_the_32_pixel_rgba_icon_from_the_source_tree)
{
    const auto& icon = config().default_icon;
    EXPECT_EQ(icon.width, 32u);
    EXPECT_EQ(icon.height, 32u);
    // A 32 by 32 RGBA icon is 32 × 32 × 4 = 4096 bytes.
    ASSERT_EQ(icon.rgba.size(), 4096u);
    auto source = gen::read_rgba_png(std::string(SAKLAVAR_SOURCE_DIR) + "/icons/icon.png", 32, 32);
    ASSERT_TRUE(source.ok()) << source.error();
    // The icon must match the PNG decoded from the source tree byte for byte.
    EXPECT_TRUE(std::equal(icon.rgba.begin(), icon.rgba.end(), source->pixels.begin(), source->pixels.end()));
}

TEST(AppConfig, holds_exactly_the_updater_section)
{
    ASSERT_EQ(config().plugins.size(), 1u);
    const auto& updater = config().plugins.at("updater");
    ASSERT_TRUE(updater.is_object());
    // The updater section must have exactly four keys: active, dialog, endpoints and pubkey.
    EXPECT_EQ(updater.size(), 4u);
    EXPECT_EQ(updater.at("active"), true);
    EXPECT_EQ(updater.at("dialog"), true);
    ASSERT_TRUE(updater.at("endpoints").is_array());
    ASSERT_EQ(updater.at("endpoints").size(), 1u);
    auto endpoint = updater.at("endpoints")[0].get<std::string>();
    EXPECT_TRUE(endpoint.starts_with("https://")) << endpoint;
    EXPECT_TRUE(endpoint.ends_with("/indir/saklavar/latest.json")) << endpoint;
    ASSERT_TRUE(updater.at("pubkey").is_string());
    // 152 base64 characters decode to 152 / 4 × 3 = 114 bytes.
    EXPECT_EQ(updater.at("pubkey").get<std::string>().size(), 152u);
}

TEST(AppConfig, update_key_is_a_two_line_minisign_public_key_file)
{
    auto pubkey = config().plugins.at("updater").at("pubkey").get<std::string>();
    // The output buffer is as long as the input, which is more than the decoded size needs.
    std::string file(pubkey.size(), '\0');
    std::size_t size = 0;
    ASSERT_EQ(sodium_base642bin(reinterpret_cast<unsigned char*>(file.data()), file.size(), pubkey.data(),
                  pubkey.size(), nullptr, &size, nullptr, sodium_base64_VARIANT_ORIGINAL),
        0);
    file.resize(size);
    // 114 bytes is two 56-character lines, each ending in a newline: 56 + 1 + 56 + 1.
    ASSERT_EQ(file.size(), 114u);

    auto first_end = file.find('\n');
    ASSERT_EQ(first_end, 56u);
    ASSERT_EQ(file.back(), '\n');
    std::string comment = file.substr(0, 56);
    // The key line starts at 57, just after the first newline.
    std::string key_line = file.substr(57, 56);
    const std::string prefix = "untrusted comment: minisign public key: ";
    ASSERT_TRUE(comment.starts_with(prefix)) << comment;
    std::string key_id_hex = comment.substr(prefix.size());
    // The prefix is 40 characters, which leaves 56 − 40 = 16 hex digits of key id.
    ASSERT_EQ(key_id_hex.size(), 16u);

    unsigned char key[64];
    std::size_t key_size = 0;
    ASSERT_EQ(sodium_base642bin(key, sizeof key, key_line.data(), key_line.size(), nullptr, &key_size,
                  nullptr, sodium_base64_VARIANT_ORIGINAL),
        0);
    // 56 base64 characters decode to 42 bytes: the two tag bytes checked next, the 8-byte id, then
    // 32 more bytes.
    ASSERT_EQ(key_size, 42u);
    EXPECT_EQ(key[0], 'E');
    EXPECT_EQ(key[1], 'd');
    // The comment shows the key id as a little-endian number, most significant byte first.
    char shown[17];
    // Prints bytes 9 down to 2. Stored bytes 01 02 … 08 would show as "0807060504030201". Size 3
    // leaves room for the terminating null, which std::string(shown, 16) drops.
    for (int i = 0; i < 8; ++i)
        std::snprintf(shown + 2 * i, 3, "%02X", key[2 + 7 - i]);
    EXPECT_EQ(std::string(shown, 16), key_id_hex);
}

TEST(AppConfig, every_build_of_the_record_is_the_same)
{
    auto again = make_app_config();
    EXPECT_EQ(again.identifier, config().identifier);
    EXPECT_EQ(again.plugins, config().plugins);
    // The data pointers are compared, not the bytes, so both builds must share one pixel buffer
    // rather than each holding its own copy.
    EXPECT_EQ(again.default_icon.rgba.data(), config().default_icon.rgba.data());
}

} // namespace
} // namespace saklavar::config
