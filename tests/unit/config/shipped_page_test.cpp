/*
 * Checks the page compiled into the program against ui/index.html in the source tree and against
 * the policy rules that delivery relies on. The compiled bytes and script hash must match the
 * source, styling may come only through the nonce-carrying style element, and each element id and
 * literal text that the page's script and other tests use must occur exactly once. Each test reads
 * the file afresh and counts substrings with count.
 */
#include <gtest/gtest.h>

#include "config/page_table.h"
#include "test_support.h"

namespace saklavar::config {
namespace {

// Overlapping matches are counted, because each search restarts one character after the previous
// match.
std::size_t count(const std::string& text, const std::string& what)
{
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

TEST(ShippedPage, compiled_page_is_the_page_in_the_source_tree)
{
    EXPECT_EQ(compiled_page_table().lookup("/index.html"), testing::read_source_file("ui/index.html"));
}

// Requires exactly one script element, opened by a bare "<script>", then hashes the text between
// it and "</script>" exactly as stored, whitespace included.
TEST(ShippedPage, compiled_script_hash_is_the_sha256_of_the_script_text_as_shipped)
{
    const auto page = testing::read_source_file("ui/index.html");
    ASSERT_EQ(count(page, "<script"), 1u);
    const std::string open = "<script>";
    auto start = page.find(open);
    ASSERT_NE(start, std::string::npos) << "the page's script carries no attributes";
    start += open.size();
    auto end = page.find("</script>", start);
    ASSERT_NE(end, std::string::npos);
    const auto script = page.substr(start, end - start);

    auto hashes = compiled_page_table().hashes_for("/index.html");
    ASSERT_EQ(hashes.size(), 1u);
    EXPECT_EQ(hashes[0].kind, HashKind::Script);
    EXPECT_EQ(hashes[0].source, "'sha256-" + testing::sha256_base64(script) + "'");
}

TEST(ShippedPage, styles_itself_only_through_the_nonce_style_element)
{
    const auto page = testing::read_source_file("ui/index.html");
    EXPECT_EQ(count(page, "<style"), 1u);
    EXPECT_EQ(count(page, "<style nonce=\"__STYLE_NONCE__\">"), 1u);
    // A nonce in style-src turns 'unsafe-inline' off, so style attributes would be ignored.
    EXPECT_EQ(count(page, " style="), 0u);
    EXPECT_EQ(count(page, "__SCRIPT_NONCE__"), 0u);
}

// Each id and text must occur exactly once, so both a loss and a duplicate are caught.
TEST(ShippedPage, carries_every_element_the_script_and_the_tests_rely_on)
{
    const auto page = testing::read_source_file("ui/index.html");
    for (const char* id : { "dot", "stat", "detail", "setup", "pw", "pw2", "setupBtn", "setupErr", "codeBox",
             "code", "unlock", "upw", "unlockBtn", "lockBtn", "unlockErr" })
        EXPECT_EQ(count(page, std::string("id=\"") + id + "\""), 1u) << id;
    for (const char* text : { "<html lang=\"tr\">", "<meta charset=\"utf-8\">",
             "<title>Nirvel Saklavar</title>",
             "Çekirdek durumu kontrol ediliyor…", "const BASE = \"http://127.0.0.1:8791\";",
             "setInterval(refresh, 4000);", "setTimeout(refresh, 200);" })
        EXPECT_EQ(count(page, text), 1u) << text;
}

// Tags are stripped from the heading so that only its character data is compared. The SVG must be
// present, and the CSS rule must set the shield's font size to zero.
TEST(ShippedPage, heading_keeps_its_text_and_draws_the_shield_without_an_emoji_font)
{
    const auto page = testing::read_source_file("ui/index.html");
    const auto start = page.find("<h1>");
    const auto end = page.find("</h1>", start);
    ASSERT_NE(end, std::string::npos);
    // start + 4 skips the four characters of "<h1>" itself.
    std::string heading = page.substr(start + 4, end - start - 4);
    // The heading's text is still the shield character and the name; the drawing is an
    // inline SVG beside the character, which is kept at size zero.
    std::string text;
    bool in_tag = false;
    for (const char c : heading) {
        if (c == '<')
            in_tag = true;
        else if (c == '>')
            in_tag = false;
        else if (!in_tag)
            text += c;
    }
    EXPECT_EQ(text, "\xF0\x9F\x9B\xA1 Nirvel Saklavar");
    EXPECT_NE(heading.find("<svg"), std::string::npos);
    EXPECT_NE(page.find("h1 .shield { font-size: 0;"), std::string::npos);
}

} // namespace
} // namespace saklavar::config
