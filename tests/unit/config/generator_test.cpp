/*
 * Tests the build-time generator. find_inline_scripts extracts the bodies of script elements
 * without src, make_page_table_source walks a UI folder and emits C++ source listing each file's
 * key and the hash sources of its inline scripts, sha256_source formats a digest for a policy, and
 * read_rgba_png validates icon files. Generator inputs are written into a TemporaryFolder under
 * /tmp, which is removed when the object is destroyed.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "saklavar_gen/inline_scripts.h"
#include "saklavar_gen/page_table_source.h"
#include "saklavar_gen/png_icon.h"

namespace saklavar::gen {
namespace {

// Tag names match case-insensitively, and a closing tag may carry spaces. A ">" inside a quoted
// attribute does not end the tag, scripts inside HTML comments are skipped, "<scripts>" is not a
// script, and an empty script still yields one empty body.
TEST(InlineScripts, finds_the_text_of_scripts_without_src)
{
    using V = std::vector<std::string_view>;
    struct Case {
        const char* html;
        V expected;
    } cases[] = {
        { "<script>a()</script>", { "a()" } },
        { "<SCRIPT>b()</Script >", { "b()" } },
        { "<script src=\"x.js\"></script><script>c()</script>", { "c()" } },
        { "<script type=\"module\">d()</script>", { "d()" } },
        { "<script data-x=\">\">e()</script>", { "e()" } },
        { "<!-- <script>hidden()</script> --><script>f()</script>", { "f()" } },
        { "<scripts>no</scripts><p>none</p>", {} },
        { "<script>\n  one();\n</script><script>two()</script>", { "\n  one();\n", "two()" } },
        { "<script></script>", { "" } },
    };
    for (const auto& c : cases) {
        auto found = find_inline_scripts(c.html);
        ASSERT_TRUE(found.ok()) << c.html << ": " << found.error();
        EXPECT_EQ(*found, c.expected) << c.html;
    }
}

TEST(InlineScripts, an_unterminated_script_is_an_error)
{
    // Covers a script whose element never closes, an opening tag with an unclosed quote, and a
    // bare "<script"; each must give an error rather than a result.
    for (const char* html : { "<script>never ends", "<script type=\"a>", "<script" })
        EXPECT_FALSE(find_inline_scripts(html).ok()) << html;
}

class TemporaryFolder {
public:
    // mkdtemp fills in the XXXXXX of pattern in place and returns that buffer, which path_ copies
    // before pattern goes out of scope.
    TemporaryFolder()
    {
        char pattern[] = "/tmp/saklavar-gen-test-XXXXXX";
        path_ = mkdtemp(pattern);
    }
    // Deletes the folder together with everything written into it.
    ~TemporaryFolder() { std::filesystem::remove_all(path_); }
    const std::filesystem::path& path() const { return path_; }
    void write(const std::string& name, const std::string& content) const
    {
        // Missing parent folders are created first, so nested names such as "docs/help.html" can
        // be written.
        std::filesystem::create_directories((path_ / name).parent_path());
        std::ofstream(path_ / name, std::ios::binary) << content;
    }

private:
    std::filesystem::path path_;
};

// The page's only script has src, so there is no inline script to hash, and generation fails with
// a message saying so.
TEST(Generator, stops_on_a_page_without_inline_script)
{
    TemporaryFolder ui;
    ui.write("index.html", "<!doctype html><p>no script</p><script src=\"x.js\"></script>");
    auto source = make_page_table_source(ui.path());
    ASSERT_FALSE(source.ok());
    EXPECT_NE(source.error().find("no inline <script>"), std::string::npos) << source.error();
}

// Non-HTML files such as app.css are still listed, under keys with a leading slash. The expected
// hashes are found in the generated text by formatting each script body with sha256_source.
TEST(Generator, writes_every_page_with_its_key_and_script_hash)
{
    TemporaryFolder ui;
    ui.write("index.html", "<script>go()</script>");
    ui.write("docs/help.html", "<script>help()</script>");
    ui.write("app.css", "p{}");
    auto source = make_page_table_source(ui.path());
    ASSERT_TRUE(source.ok()) << source.error();
    for (const char* expected : { "\"/index.html\"", "\"/docs/help.html\"", "\"/app.css\"" })
        EXPECT_NE(source->find(expected), std::string::npos) << expected;
    EXPECT_NE(source->find(sha256_source("go()")), std::string::npos);
    EXPECT_NE(source->find(sha256_source("help()")), std::string::npos);
}

TEST(Generator, sha256_source_is_the_policy_form_of_the_digest)
{
    // The digest of the empty text is well known.
    EXPECT_EQ(sha256_source(""), "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='");
}

// icon.png and icon-16.png come from the source tree. A file with the wrong signature and a file
// that does not exist must both be rejected.
TEST(Generator, accepts_only_a_32_pixel_rgba_icon)
{
    const std::string icons = std::string(SAKLAVAR_SOURCE_DIR) + "/icons/";
    EXPECT_TRUE(read_rgba_png(icons + "icon.png", 32, 32).ok());

    auto wrong_size = read_rgba_png(icons + "icon-16.png", 32, 32);
    ASSERT_FALSE(wrong_size.ok());
    EXPECT_NE(wrong_size.error().find("must be 32x32"), std::string::npos) << wrong_size.error();

    TemporaryFolder folder;
    folder.write("not.png", "GIF89a");
    EXPECT_FALSE(read_rgba_png(folder.path() / "not.png", 32, 32).ok());
    EXPECT_FALSE(read_rgba_png(folder.path() / "missing.png", 32, 32).ok());
}

} // namespace
} // namespace saklavar::gen
