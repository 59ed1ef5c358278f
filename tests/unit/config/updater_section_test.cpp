#include <gtest/gtest.h>

#include "config/app_config.h"
#include "update/minisign.h"
#include "update/update_settings.h"

namespace saklavar::config {
namespace {

TEST(UpdaterSection, the_shipped_section_converts_into_update_settings)
{
    auto config = make_app_config();
    auto settings = update::parse_update_settings(config.plugins.at("updater"));
    ASSERT_TRUE(settings.ok()) << settings.error();
    EXPECT_EQ(
        settings->endpoints, config.plugins.at("updater").at("endpoints").get<std::vector<std::string>>());
    EXPECT_EQ(settings->pubkey, config.plugins.at("updater").at("pubkey").get<std::string>());
    // Nothing in the section switches the facility's defaults.
    EXPECT_EQ(settings->install_mode, update::InstallMode::Passive);
    EXPECT_TRUE(settings->installer_args.empty());
    EXPECT_FALSE(settings->dangerous_insecure_transport_protocol);
    EXPECT_FALSE(settings->dangerous_accept_invalid_certs);
    EXPECT_FALSE(settings->dangerous_accept_invalid_hostnames);
    EXPECT_EQ(settings->max_package_size, update::kDefaultMaxPackageSize);
    // The key is read at every start: a shipped key that is not one would stop the program.
    auto key_text = update::decode_base64_text(settings->pubkey);
    ASSERT_TRUE(key_text.ok()) << key_text.error();
    EXPECT_TRUE(update::MinisignPublicKey::parse(*key_text).ok());
}

} // namespace
} // namespace saklavar::config
