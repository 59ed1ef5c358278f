/*
 * Tests turning an asset request into an AssetResponse. respond_to_asset_request uses the compiled
 * table and the configured policy. respond_from_table takes an explicit table, an optional policy,
 * the path, the window origin and a NonceSource, so each branch can be driven directly. The
 * file-local helpers read a header by name, list header names in order, extract the nonce from the
 * page's style element, and find a directive's source list. Cases cover header set and order,
 * agreement between body nonce and policy, a fresh nonce per response, 500 replies, and responses
 * that carry no policy.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "common/constants.h"
#include "config/content_policy.h"
#include "config/page_delivery.h"
#include "config/page_delivery_core.h"
#include "test_support.h"

namespace saklavar::config {
namespace {

const std::string kOrigin(LOCAL_ORIGIN_LINUX);
constexpr std::string_view kConfigured
    = "default-src 'self'; connect-src 'self' http://127.0.0.1:8791; style-src 'self' 'unsafe-inline'";

// Returns the first header with this name, or the text "<absent>", so a missing header compares
// like any other string.
std::string header(const AssetResponse& response, std::string_view name)
{
    for (const auto& [key, value] : response.headers) {
        if (key == name)
            return value;
    }
    return "<absent>";
}

std::vector<std::string> header_names(const AssetResponse& response)
{
    std::vector<std::string> names;
    for (const auto& entry : response.headers)
        names.push_back(entry.first);
    return names;
}

// The nonce the page's style element carries.
std::string style_nonce(const std::string& body)
{
    // The nonce is the text between the first occurrence of this marker and the next double quote;
    // a page without the marker gives an empty string.
    const std::string marker = "<style nonce=\"";
    auto at = body.find(marker);
    if (at == std::string::npos)
        return {};
    at += marker.size();
    return body.substr(at, body.find('"', at) - at);
}

// Returns a pointer into map so that a missing directive (nullptr) can be told apart from one with
// an empty list; the pointer is valid only while map lives.
const std::vector<std::string>* sources(const DirectiveMap& map, std::string_view name)
{
    for (const auto& [directive, list] : map) {
        if (directive == name)
            return &list;
    }
    return nullptr;
}

// Unknown and undecodable paths also get the shipped page. The headers must be exactly these three
// in this order, and no style placeholder may be left in the body.
TEST(PageDelivery, every_path_answers_with_the_control_panel_page_and_a_fresh_policy)
{
    for (const char* path : { "/", "/index.html", "/index", "/index.html/", "/%69ndex.html", "/%FF%FE",
             "/yok/boyle/bir/sayfa" }) {
        auto response = respond_to_asset_request(path, kOrigin);
        EXPECT_EQ(response.status, 200) << path;
        EXPECT_EQ(response.mime_type, "text/html") << path;
        EXPECT_EQ(header_names(response),
            (std::vector<std::string> {
                "Content-Type", "Content-Security-Policy", "Access-Control-Allow-Origin" }))
            << path;
        EXPECT_EQ(header(response, "Content-Type"), "text/html") << path;
        EXPECT_EQ(header(response, "Access-Control-Allow-Origin"), kOrigin) << path;
        EXPECT_TRUE(response.body.starts_with("<!doctype html>")) << path;
        EXPECT_EQ(response.body.find("__STYLE_NONCE__"), std::string::npos) << path;
    }
}

// The nonce must be plain decimal without leading zeros and must equal the value style-src
// carries. script-src holds the single compiled hash after 'self'.
TEST(PageDelivery, the_shipped_page_gets_exactly_four_directives)
{
    auto response = respond_to_asset_request("/index.html", kOrigin);
    auto nonce = style_nonce(response.body);
    ASSERT_FALSE(nonce.empty());
    ASSERT_TRUE(std::all_of(nonce.begin(), nonce.end(), [](char c) { return c >= '0' && c <= '9'; }))
        << nonce;
    ASSERT_TRUE(nonce == "0" || nonce[0] != '0') << nonce;

    auto policy = parse_policy(header(response, "Content-Security-Policy"));
    ASSERT_EQ(policy.size(), 4u);
    auto hashes = compiled_page_table().hashes_for("/index.html");
    ASSERT_EQ(hashes.size(), 1u);

    using L = std::vector<std::string>;
    ASSERT_NE(sources(policy, "default-src"), nullptr);
    ASSERT_NE(sources(policy, "connect-src"), nullptr);
    ASSERT_NE(sources(policy, "style-src"), nullptr);
    ASSERT_NE(sources(policy, "script-src"), nullptr);
    EXPECT_EQ(*sources(policy, "default-src"), (L { "'self'" }));
    EXPECT_EQ(*sources(policy, "connect-src"), (L { "'self'", "http://127.0.0.1:8791" }));
    EXPECT_EQ(*sources(policy, "style-src"), (L { "'self'", "'unsafe-inline'", "'nonce-" + nonce + "'" }));
    EXPECT_EQ(*sources(policy, "script-src"), (L { "'self'", std::string(hashes[0].source) }));
    // A SHA-256 digest is 32 bytes, which is 44 characters in padded base64, so the source is
    // "'sha256-'" plus 44 characters.
    EXPECT_EQ(hashes[0].source.size(), std::string("'sha256-'").size() + 44);
}

// Each call draws a new random nonce, so both the body and the policy header differ between the
// two responses.
TEST(PageDelivery, two_responses_carry_two_different_nonces)
{
    auto first = respond_to_asset_request("/", kOrigin);
    auto second = respond_to_asset_request("/", kOrigin);
    EXPECT_NE(style_nonce(first.body), style_nonce(second.body));
    EXPECT_NE(header(first, "Content-Security-Policy"), header(second, "Content-Security-Policy"));
}

TEST(PageDelivery, the_origin_header_is_the_window_origin_given)
{
    auto response = respond_to_asset_request("/", "http://nirvel.localhost");
    EXPECT_EQ(header(response, "Access-Control-Allow-Origin"), "http://nirvel.localhost");
}

// The "/index.html" stream is cut in half so it no longer decodes. Neither "/" nor "/foo/" has
// another candidate that matches, so lookup fails. The reply is a plain-text 500 whose body is the
// lookup error, with no policy header.
TEST(PageDelivery, a_corrupt_page_with_nothing_else_to_match_answers_500)
{
    auto truncated = testing::brotli("<!doctype html><p>Kasa kilitli, Kasa kilitli, Kasa kilitli</p>");
    truncated.resize(truncated.size() / 2);
    testing::TableBuilder builder;
    builder.raw("/index.html", truncated).page("/about.html", "about __STYLE_NONCE__");
    auto table = builder.build();
    auto nonce = [] { return std::uint64_t { 9 }; };
    const std::optional<std::string> policy { std::string(kConfigured) };

    struct Case {
        const char* path;
        const char* body;
    } cases[] = { { "/", "asset not found: index.html" }, { "/foo/", "asset not found: foo" } };
    for (const auto& c : cases) {
        auto response = respond_from_table(table, policy, c.path, kOrigin, nonce);
        EXPECT_EQ(response.status, 500) << c.path;
        EXPECT_EQ(response.mime_type, "text/plain");
        EXPECT_EQ(header(response, "Content-Type"), "text/plain");
        EXPECT_EQ(header(response, "Access-Control-Allow-Origin"), kOrigin);
        EXPECT_EQ(header(response, "Content-Security-Policy"), "<absent>");
        EXPECT_EQ(response.body, c.body);
    }
    // The intact page is still served.
    auto about = respond_from_table(table, policy, "/about", kOrigin, nonce);
    EXPECT_EQ(about.status, 200);
    EXPECT_EQ(about.body, "about 9");
}

// The CSS entry is served as text/css with its placeholder intact and no policy. With no
// configured policy, the HTML page is served untouched as well.
TEST(PageDelivery, non_html_pages_and_a_missing_policy_get_no_policy_and_no_replacement)
{
    testing::TableBuilder builder;
    builder.page("/index.html", "<style nonce=\"__STYLE_NONCE__\"></style>")
        .page("/app.css", "/* __STYLE_NONCE__ */");
    auto table = builder.build();
    auto nonce = [] { return std::uint64_t { 9 }; };
    const std::optional<std::string> policy { std::string(kConfigured) };

    auto css = respond_from_table(table, policy, "/app.css", kOrigin, nonce);
    EXPECT_EQ(css.status, 200);
    EXPECT_EQ(header(css, "Content-Type"), "text/css");
    EXPECT_EQ(header(css, "Content-Security-Policy"), "<absent>");
    EXPECT_EQ(css.body, "/* __STYLE_NONCE__ */");

    auto unconfigured = respond_from_table(table, std::nullopt, "/", kOrigin, nonce);
    EXPECT_EQ(header(unconfigured, "Content-Security-Policy"), "<absent>");
    EXPECT_EQ(unconfigured.body, "<style nonce=\"__STYLE_NONCE__\"></style>");
}

TEST(PageDelivery, a_page_without_placeholders_or_hashes_keeps_the_configured_policy)
{
    testing::TableBuilder builder;
    builder.page("/index.html", "<p>sade</p>");
    auto table = builder.build();
    auto response = respond_from_table(
        table, std::string(kConfigured), "/", kOrigin, [] { return std::uint64_t { 1 }; });
    // Comparing parsed forms checks directives and their sources, not spacing.
    EXPECT_EQ(parse_policy(header(response, "Content-Security-Policy")), parse_policy(kConfigured));
    EXPECT_EQ(response.body, "<p>sade</p>");
}

} // namespace
} // namespace saklavar::config
