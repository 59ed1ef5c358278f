#include <gtest/gtest.h>

#include "update/signed_release.h"

namespace saklavar::update {
namespace {

TEST(SignedVersion, is_read_from_the_version_field_of_the_trusted_comment)
{
    struct Case {
        const char* comment;
        const char* version; // nullptr: refused
        const char* message_part = "";
    } cases[] = {
        {"version:1.4.2", "1.4.2"},
        {"timestamp:1765800000\tfile:Nirvel Saklavar_1.4.2_x64-setup.exe\tversion:1.4.2\thashed", "1.4.2"},
        {"version:2.0.0-rc.1+7", "2.0.0-rc.1+7"},
        {"timestamp:1765800000\tfile:package", nullptr, "names no version"},
        {"", nullptr, "names no version"},
        {"file:version:1.4.2", nullptr, "names no version"},
        {"version:1.4", nullptr, "not a semantic version"},
        {"version:v1.4.2", nullptr, "not a semantic version"},
        {"version: 1.4.2", nullptr, "not a semantic version"},
        {"version:1.4.2\tversion:9.9.9", nullptr, "more than one version"},
    };
    for (const auto& c : cases) {
        auto version = signed_version(c.comment);
        if (c.version) {
            ASSERT_TRUE(version.ok()) << c.comment << ": " << version.error();
            EXPECT_EQ(version->to_string(), c.version) << c.comment;
        } else {
            ASSERT_FALSE(version.ok()) << c.comment;
            EXPECT_NE(version.error().find(c.message_part), std::string::npos) << c.comment << ": " << version.error();
        }
    }
}

} // namespace
} // namespace saklavar::update
