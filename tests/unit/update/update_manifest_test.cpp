#include <gtest/gtest.h>

#include "update/update_manifest.h"

namespace saklavar::update {
namespace {

using nlohmann::ordered_json;

Result<UpdateManifest> read(const char* text) { return UpdateManifest::from_json(ordered_json::parse(text)); }

TEST(UpdateManifest, reads_the_flat_form)
{
    auto manifest = read(R"({"version":"vv1.2.0","notes":"Yeni","pub_date":"2026-12-01T08:00:00Z",
                             "url":"https://dl.example/p.zip","signature":"c2ln"})");
    ASSERT_TRUE(manifest.ok()) << manifest.error();
    EXPECT_EQ(manifest->version.to_string(), "1.2.0");
    EXPECT_EQ(manifest->notes, "Yeni");
    ASSERT_TRUE(manifest->pub_date.has_value());
    EXPECT_EQ(manifest->pub_date->day, 1);
    ASSERT_TRUE(manifest->flat.has_value());
    EXPECT_EQ(manifest->flat->url, "https://dl.example/p.zip");
    EXPECT_EQ(manifest->flat->signature, "c2ln");
    EXPECT_FALSE(manifest->platforms.has_value());
}

TEST(UpdateManifest, reads_the_target_form_and_ignores_the_top_level_pair)
{
    auto manifest = read(R"({"name":"v2.0.0","url":"bad url","platforms":{
        "windows-x86_64":{"url":"https://dl.example/w.exe","signature":"d2lu"}}})");
    ASSERT_TRUE(manifest.ok()) << manifest.error();
    EXPECT_EQ(manifest->version.to_string(), "2.0.0");
    ASSERT_TRUE(manifest->platforms.has_value());
    EXPECT_EQ(manifest->platforms->at("windows-x86_64").url, "https://dl.example/w.exe");
    EXPECT_FALSE(manifest->flat.has_value());
    EXPECT_FALSE(manifest->notes.has_value());
    EXPECT_FALSE(manifest->pub_date.has_value());
}

TEST(UpdateManifest, reports_what_does_not_fit)
{
    struct Case {
        const char* json;
        const char* message; // the whole message, or its start when it ends with "…"
    } cases[] = {
        {R"({"version":"1.2.0","signature":"s"})", "the `url` field was not set on the updater response"},
        {R"({"version":"1.2.0","url":"https://dl.example/p"})", "the `signature` field was not set on the updater response"},
        {R"({"url":"https://dl.example/p","signature":"s"})", "the `version` field was not set on the updater response"},
        {R"({"version":"1.2","url":"https://dl.example/p","signature":"s"})", "invalid value for `version`: …"},
        {R"({"version":"1.2.0","pub_date":"yesterday","url":"https://dl.example/p","signature":"s"})",
         "invalid value for `pub_date`: …"},
        {R"({"version":"1.2.0","url":"dl.example/p","signature":"s"})", "invalid value for `url`: …"},
        {R"({"version":"1.2.0","platforms":{"linux-x86_64":{"url":"https://dl.example/p"}}})",
         "the `signature` field was not set on the `linux-x86_64` platform of the updater response"},
        {R"({"version":"1.2.0","platforms":[]})", "invalid type for `platforms`: …"},
        {R"({"version":1,"url":"https://dl.example/p","signature":"s"})", "invalid type for `version`: …"},
        {R"({"version":"1.2.0","notes":5,"url":"https://dl.example/p","signature":"s"})", "invalid type for `notes`: …"},
        {R"(["1.2.0"])", "the updater response must be a JSON object, found array"},
    };
    for (const auto& c : cases) {
        auto manifest = read(c.json);
        ASSERT_FALSE(manifest.ok()) << c.json;
        std::string expected = c.message;
        auto ellipsis = expected.find("…");
        if (ellipsis == std::string::npos)
            EXPECT_EQ(manifest.error(), expected) << c.json;
        else
            EXPECT_EQ(manifest.error().substr(0, ellipsis), expected.substr(0, ellipsis)) << c.json;
    }
}

} // namespace
} // namespace saklavar::update
