#include <gtest/gtest.h>

#include "update/endpoint_template.h"
#include "update/pending_update.h"
#include "update/update_check.h"

namespace saklavar::update {
namespace {

using nlohmann::ordered_json;

UpdateManifest manifest_with(const char* platforms_json)
{
    auto json = ordered_json::parse(std::string(R"({"version":"2.0.0","url":"https://dl.example/top",
        "signature":"top","platforms":)") + platforms_json + "}");
    auto manifest = UpdateManifest::from_json(json);
    EXPECT_TRUE(manifest.ok()) << manifest.error();
    return manifest.value();
}

const PlatformWords kWindowsNsis{"windows", "x86_64", "nsis"};
const PlatformWords kLinuxUnpackaged{"linux", "x86_64", "unknown"};

TEST(TargetChoice, takes_the_first_default_key_present)
{
    struct Case {
        const char* platforms;
        PlatformWords words;
        std::optional<std::string> target;
        const char* url; // nullptr: the choice fails
        const char* message;
    } cases[] = {
        {R"({"windows-x86_64-nsis":{"url":"https://dl.example/nsis","signature":"a"},
             "windows-x86_64":{"url":"https://dl.example/plain","signature":"b"}})",
         kWindowsNsis, std::nullopt, "https://dl.example/nsis", nullptr},
        {R"({"windows-x86_64":{"url":"https://dl.example/plain","signature":"b"}})", kWindowsNsis, std::nullopt,
         "https://dl.example/plain", nullptr},
        {R"({"Windows-x86_64":{"url":"https://dl.example/plain","signature":"b"}})", kWindowsNsis, std::nullopt, nullptr,
         "None of the fallback platforms `[\"windows-x86_64-nsis\", \"windows-x86_64\"]` were found in the response "
         "`platforms` object"},
        {R"({"darwin-aarch64":{"url":"https://dl.example/mac","signature":"b"}})", kWindowsNsis, std::nullopt, nullptr,
         "None of the fallback platforms `[\"windows-x86_64-nsis\", \"windows-x86_64\"]` were found in the response "
         "`platforms` object"},
        {R"({"linux-x86_64-unknown":{"url":"https://dl.example/u","signature":"b"}})", kLinuxUnpackaged, std::nullopt,
         nullptr, "None of the fallback platforms `[\"linux-x86_64\"]` were found in the response `platforms` object"},
        {R"({"linux-x86_64":{"url":"https://dl.example/l","signature":"b"}})", kLinuxUnpackaged, std::nullopt,
         "https://dl.example/l", nullptr},
        {R"({"windows-x86_64":{"url":"https://dl.example/plain","signature":"b"},
             "beta":{"url":"https://dl.example/beta","signature":"c"}})",
         kWindowsNsis, "beta", "https://dl.example/beta", nullptr},
        {R"({"windows-x86_64":{"url":"https://dl.example/plain","signature":"b"}})", kWindowsNsis, "beta", nullptr,
         "the platform `beta` was not found in the response `platforms` object"},
    };
    for (const auto& c : cases) {
        auto entry = choose_target(manifest_with(c.platforms), c.target, c.words);
        if (c.url) {
            ASSERT_TRUE(entry.ok()) << c.platforms << ": " << entry.error();
            EXPECT_EQ(entry->url, c.url);
        } else {
            ASSERT_FALSE(entry.ok()) << c.platforms;
            EXPECT_EQ(entry.error(), c.message);
        }
    }
}

TEST(TargetChoice, uses_the_top_level_pair_of_the_flat_form)
{
    auto manifest = UpdateManifest::from_json(
        ordered_json::parse(R"({"version":"2.0.0","url":"https://dl.example/top","signature":"top"})"));
    ASSERT_TRUE(manifest.ok());
    auto entry = choose_target(manifest.value(), std::nullopt, kWindowsNsis);
    ASSERT_TRUE(entry.ok());
    EXPECT_EQ(entry->url, "https://dl.example/top");
    EXPECT_EQ(entry->signature, "top");
}

TEST(EndpointTemplate, percent_encodes_the_version_word)
{
    EXPECT_EQ(encode_version_for_url("1.0.0+5"), "1.0.0%2B5");
    EXPECT_EQ(encode_version_for_url("1.0.0-rc.1"), "1.0.0-rc.1");
    EXPECT_EQ(encode_version_for_url(std::string("a\x01\x7F\xC3\xA7 b", 7)), "a%01%7F%C3%A7 b");
}

TEST(EndpointTemplate, percent_encodes_the_target_word_to_one_segment)
{
    EXPECT_EQ(encode_word_for_url("windows"), "windows");
    EXPECT_EQ(encode_word_for_url("win-7.x_64~"), "win-7.x_64~");
    EXPECT_EQ(encode_word_for_url("../../admin?x=1#f"), "..%2F..%2Fadmin%3Fx%3D1%23f");
    EXPECT_EQ(encode_word_for_url("a b%\xC3\xA7@"), "a%20b%25%C3%A7%40");
}

TEST(EndpointTemplate, replaces_encoded_and_plain_words_everywhere)
{
    TemplateWords words{"1.0.0%2B5", "windows", "x86_64", "nsis"};
    struct Case {
        const char* endpoint;
        const char* url;
    } cases[] = {
        {"https://u.example/latest.json", "https://u.example/latest.json"},
        {"https://u.example/{{target}}/{{arch}}/{{current_version}}?b={{bundle_type}}",
         "https://u.example/windows/x86_64/1.0.0%2B5?b=nsis"},
        {"https://u.example/%7B%7Btarget%7D%7D-%7B%7Barch%7D%7D/%7B%7Bcurrent_version%7D%7D/%7B%7Bbundle_type%7D%7D",
         "https://u.example/windows-x86_64/1.0.0%2B5/nsis"},
        {"https://u.example/{{target}}/{{target}}", "https://u.example/windows/windows"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fill_endpoint_template(c.endpoint, words), c.url) << c.endpoint;
}

TEST(EndpointTemplate, never_expands_words_inside_the_values_it_put_in)
{
    // Each value names the next word: a second pass would grow the URL without end.
    TemplateWords words{"{{target}}", "{{arch}}%7B%7Bbundle_type%7D%7D", "{{bundle_type}}", "{{current_version}}"};
    EXPECT_EQ(fill_endpoint_template("/{{current_version}}/%7B%7Btarget%7D%7D", words),
        "/{{target}}/{{arch}}%7B%7Bbundle_type%7D%7D");
    std::string endpoint;
    while (endpoint.size() < 3000)
        endpoint += "{{current_version}}";
    EXPECT_EQ(fill_endpoint_template(endpoint, words).size(), endpoint.size() / 19 * 10);
}

TEST(UpdateInfo, writes_its_keys_in_the_fixed_order)
{
    PendingUpdate update;
    update.current_version = "1.0.0";
    update.version = "1.2.0";
    update.raw_json = ordered_json::parse(R"({"version":"v1.2.0","url":"https://dl.example/p","signature":"s"})");
    auto without_date = update_info_json(7, update);
    ASSERT_TRUE(without_date.ok());
    EXPECT_EQ(without_date->dump(),
              R"({"rid":7,"currentVersion":"1.0.0","version":"1.2.0","date":null,"body":null,)"
              R"("rawJson":{"version":"v1.2.0","url":"https://dl.example/p","signature":"s"}})");

    update.date = DateTime::parse_rfc3339("2026-12-01T08:00:00.250+03:00").value();
    update.notes = "Düzeltmeler";
    auto with_date = update_info_json(8, update);
    ASSERT_TRUE(with_date.ok());
    EXPECT_EQ(with_date->dump(),
              R"({"rid":8,"currentVersion":"1.0.0","version":"1.2.0","date":"2026-12-01T08:00:00.25+03:00",)"
              R"("body":"Düzeltmeler","rawJson":{"version":"v1.2.0","url":"https://dl.example/p","signature":"s"}})");
}

} // namespace
} // namespace saklavar::update
