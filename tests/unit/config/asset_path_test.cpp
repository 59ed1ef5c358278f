/*
 * Tests how a request path becomes a page: normalize_request_path turns a raw URL path into a
 * table-relative name, candidate_keys expands that name into four keys tried in order, and
 * find_asset walks those keys against a page table. Tables come either from the compiled-in table
 * or from testing::TableBuilder, whose Brotli-compressed entries let a test plant a stream that
 * does not decode. The cases pin down the edge behaviour: only one trailing and one leading slash
 * are removed, percent escapes are decoded only when well formed, and invalid UTF-8 left after
 * decoding becomes the replacement sequence.
 */
#include <gtest/gtest.h>

#include "config/asset_path.h"
#include "test_support.h"

namespace saklavar::config {
namespace {

// Each row pairs a raw path with its expected normal form; "" and "/" both become "index.html", so
// an empty name is never looked up.
TEST(RequestPath, is_normalised_by_trailing_slash_percent_decoding_and_leading_slash)
{
    struct Case {
        std::string path;
        std::string expected;
    } cases[] = {
        { "", "index.html" },
        { "/", "index.html" },
        { "/index.html", "index.html" },
        { "/index.html/", "index.html" },
        { "/index", "index" },
        { "/docs/", "docs" },
        { "/docs//", "docs/" }, // only one trailing slash goes
        { "//x", "/x" }, // only one leading slash goes
        { "/a%20b", "a b" },
        { "/%69ndex.html", "index.html" },
        { "/%C3%A7%C4%B1", "\xC3\xA7\xC4\xB1" }, // "çı"
        { "/%FF", "\xEF\xBF\xBD" }, // invalid UTF-8 → U+FFFD
        { "/%C3", "\xEF\xBF\xBD" },
        { "/%zz", "%zz" }, // not an escape: kept as it is
        { "/100%", "100%" },
        { "/%4", "%4" },
        { "/%2F", "/" },
    };
    // The failure message quotes the raw path so a broken row can be found in the table.
    for (const auto& c : cases)
        EXPECT_EQ(normalize_request_path(c.path), c.expected) << "path \"" << c.path << "\"";
}

// The fourth key is "/index.html" in each case, so the search ends on the root page. Segments are
// collapsed before the keys are built ("a//b/./c" becomes "/a/b/c"), and a leading "/" in the name
// is not doubled ("/x" gives "/x").
TEST(RequestPath, tries_four_candidate_keys_in_order)
{
    struct Case {
        std::string normalized;
        std::array<std::string, 4> expected;
    } cases[] = {
        { "index.html", { "/index.html", "/index.html.html", "/index.html/index.html", "/index.html" } },
        { "index", { "/index", "/index.html", "/index/index.html", "/index.html" } },
        { "docs/guide", { "/docs/guide", "/docs/guide.html", "/docs/guide/index.html", "/index.html" } },
        { "a//b/./c", { "/a/b/c", "/a/b/c.html", "/a/b/c/index.html", "/index.html" } },
        { "/x", { "/x", "/x.html", "/x/index.html", "/index.html" } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(candidate_keys(c.normalized), c.expected) << c.normalized;
}

// The listed paths, including unknown ones and "/../index.html", resolve to the compiled table's
// root page, either directly or through the fallback key. Its bytes must equal ui/index.html in
// the source tree.
TEST(FindAsset, every_path_of_the_shipped_table_finds_the_control_panel_page)
{
    const auto page = testing::read_source_file("ui/index.html");
    for (const char* path : { "/", "", "/index.html", "/index", "/index.html/", "/%69ndex.html", "/%FF",
             "/nothing/here", "/../index.html" }) {
        // ASSERT stops at the first failing path, because found must not be dereferenced when it
        // is not ok.
        auto found = find_asset(compiled_page_table(), path);
        ASSERT_TRUE(found.ok()) << path;
        EXPECT_EQ(found->key, "/index.html") << path;
        EXPECT_EQ(found->bytes, page) << path;
    }
}

// "/docs" and "/docs/index.html" are both present, so the "/docs" row shows that the exact key
// wins over the folder index. "/about/" loses its trailing slash and then matches through the
// ".html" candidate.
TEST(FindAsset, prefers_the_page_itself_then_html_then_folder_index)
{
    testing::TableBuilder builder;
    builder.page("/index.html", "root")
        .page("/about.html", "about")
        .page("/docs/index.html", "docs")
        .page("/docs", "plain");
    auto table = builder.build();
    struct Case {
        const char* path;
        const char* key;
    } cases[] = {
        { "/about", "/about.html" },
        { "/about/", "/about.html" },
        { "/docs", "/docs" },
        { "/docs/index", "/docs/index.html" },
        { "/missing", "/index.html" },
        { "/", "/index.html" },
    };
    for (const auto& c : cases) {
        auto found = find_asset(table, c.path);
        ASSERT_TRUE(found.ok()) << c.path;
        EXPECT_EQ(found->key, c.key) << c.path;
    }
}

// With no "/index.html", the fallback key also finds nothing and lookup fails. The error text
// carries the normalised path: "/foo/bar/" becomes "foo/bar", and "/" becomes "index.html".
TEST(FindAsset, without_an_index_page_fails_naming_the_normalised_path)
{
    testing::TableBuilder builder;
    builder.page("/about.html", "about");
    auto table = builder.build();
    struct Case {
        const char* path;
        const char* error;
    } cases[] = {
        { "/foo/bar/", "asset not found: foo/bar" },
        { "/", "asset not found: index.html" },
        { "/%FF", "asset not found: \xEF\xBF\xBD" },
    };
    for (const auto& c : cases) {
        auto found = find_asset(table, c.path);
        ASSERT_FALSE(found.ok()) << c.path;
        EXPECT_EQ(found.error(), c.error);
    }
}

// The bytes under "/about.html" are not a valid Brotli stream. For "/about" the candidates are
// "/about", "/about.html", "/about/index.html" and "/index.html", so the corrupt second candidate
// is passed over and the search ends on "root".
TEST(FindAsset, skips_a_candidate_whose_stream_is_corrupt)
{
    testing::TableBuilder builder;
    builder.raw("/about.html", { 0x1b, 0xff, 0x00, 0x12, 0x34 }).page("/index.html", "root");
    auto table = builder.build();
    auto found = find_asset(table, "/about");
    ASSERT_TRUE(found.ok());
    EXPECT_EQ(found->key, "/index.html");
    EXPECT_EQ(found->bytes, "root");
}

} // namespace
} // namespace saklavar::config
