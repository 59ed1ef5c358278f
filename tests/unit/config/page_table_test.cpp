/*
 * Tests PageTable, the lookup structure over Brotli-compressed entries. lookup decodes an entry on
 * each call and gives nothing when the key is absent or the stream does not decode cleanly.
 * hashes_for returns the table-wide hash entries followed by the key's own. Tables are built with
 * testing::TableBuilder, which must outlive them.
 */
#include <gtest/gtest.h>

#include "config/page_table.h"
#include "test_support.h"

namespace saklavar::config {
namespace {

// The first key is looked up twice to show that decoding leaves the entry usable. The 200000-byte
// text makes the decoder grow its output, and the empty text must come back as an empty string
// rather than as nothing.
TEST(PageTable, lookup_decompresses_the_entry_every_time)
{
    const std::string big(200000, 'a'); // far past the decoder's first buffer guess
    testing::TableBuilder builder;
    builder.page("/index.html", "<p>merhaba</p>").page("/big.txt", big).page("/empty.txt", "");
    auto table = builder.build();

    EXPECT_EQ(table.lookup("/index.html"), "<p>merhaba</p>");
    EXPECT_EQ(table.lookup("/index.html"), "<p>merhaba</p>");
    EXPECT_EQ(table.lookup("/big.txt"), big);
    EXPECT_EQ(table.lookup("/empty.txt"), "");
}

TEST(PageTable, a_missing_key_or_a_broken_stream_yields_nothing)
{
    // Three broken variants are made from one valid stream: three bytes short, one extra zero byte
    // after the end, and one middle byte XORed with 0x5a.
    auto good = testing::brotli("<p>merhaba dünya, merhaba dünya</p>");
    auto truncated = std::vector<std::uint8_t>(good.begin(), good.end() - 3);
    auto trailing = good;
    trailing.push_back(0x00);
    auto flipped = good;
    flipped[flipped.size() / 2] ^= 0x5a;

    testing::TableBuilder builder;
    builder.raw("/truncated.html", truncated)
        .raw("/trailing.html", trailing)
        .raw("/garbage.html", { 0xde, 0xad, 0xbe, 0xef })
        .raw("/empty.html", {})
        .raw("/flipped.html", flipped);
    auto table = builder.build();

    // Keys match exactly, so a key without the leading slash or in a different case finds nothing.
    for (const char* key : { "/missing.html", "/truncated.html", "/trailing.html", "/garbage.html",
             "/empty.html", "index.html", "/INDEX.HTML" })
        EXPECT_FALSE(table.lookup(key).has_value()) << key;
    // A flipped byte may still decode; if it does it must not be the original text.
    if (auto flipped_text = table.lookup("/flipped.html")) {
        EXPECT_NE(*flipped_text, "<p>merhaba dünya, merhaba dünya</p>");
    }
}

// Table-wide hashes come first. A key with no hashes of its own, or an unknown key, gets only the
// table-wide entries.
TEST(PageTable, hashes_for_a_key_are_the_shared_ones_then_its_own)
{
    testing::TableBuilder builder;
    builder
        .page("/index.html", "x",
            { { HashKind::Script, "'sha256-page'" }, { HashKind::Style, "'sha256-style'" } })
        .page("/other.html", "y")
        .for_all_pages({ HashKind::Script, "'sha256-all'" });
    auto table = builder.build();

    auto sources = [](const std::vector<HashEntry>& hashes) {
        std::vector<std::string_view> out;
        for (const auto& h : hashes)
            out.push_back(h.source);
        return out;
    };
    using V = std::vector<std::string_view>;
    EXPECT_EQ(
        sources(table.hashes_for("/index.html")), (V { "'sha256-all'", "'sha256-page'", "'sha256-style'" }));
    EXPECT_EQ(sources(table.hashes_for("/other.html")), (V { "'sha256-all'" }));
    EXPECT_EQ(sources(table.hashes_for("/unknown.html")), (V { "'sha256-all'" }));
}

} // namespace
} // namespace saklavar::config
