/*
 * Tests how a suggested name becomes a file path in the download folder, and which page downloads
 * are admitted at all. The DownloadTarget fixture makes a fresh temp folder for each test. touch
 * creates files there to force name clashes, and name_for runs unused_download_path and returns
 * the chosen file name as UTF-8. The PageDownload tests need no folder: they check
 * is_page_download on origin, page and download-address triples, and the exact script that
 * download_event_script builds.
 */
#include "shell/download_target.h"
#include "shell/page_download.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include "common/constants.h"

namespace saklavar::shell {
namespace {
namespace fs = std::filesystem;

class DownloadTarget : public ::testing::Test {
protected:
    // The random number in the folder name keeps concurrent runs, and earlier runs that left a
    // folder behind, from sharing files.
    DownloadTarget()
        : folder_(fs::temp_directory_path() / ("saklavar-downloads-" + std::to_string(std::random_device()())))
    {
        fs::create_directories(folder_);
    }
    ~DownloadTarget() override
    {
        std::error_code ignored;
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        fs::remove_all(folder_, ignored);
    }
    // The content does not matter; the file only has to exist so the next name must avoid it.
    void touch(const fs::path& name) { std::ofstream(folder_ / name) << "x"; }
    static std::string utf8(const fs::path& path)
    {
        // Under C++20, u8string yields char8_t text, so its bytes are copied into a std::string to
        // compare against ordinary string literals.
        const auto text = path.u8string();
        return { text.begin(), text.end() };
    }
    // Only the file name is returned. Whether the path stays inside folder_ is checked separately
    // in the next test.
    std::string name_for(std::string_view suggested) { return utf8(unused_download_path(folder_, suggested).filename()); }

    fs::path folder_;
};

TEST_F(DownloadTarget, takes_the_page_name_and_never_an_existing_file)
{
    EXPECT_EQ(name_for("dilekçe.maskeli.docx"), "dilekçe.maskeli.docx");
    touch(fs::path(u8"dilekçe.maskeli.docx"));
    // When the plain name is taken, the number goes before the last extension only. For example,
    // dilekçe.maskeli.docx becomes dilekçe.maskeli (2).docx, and once that is taken too,
    // dilekçe.maskeli (3).docx.
    EXPECT_EQ(name_for("dilekçe.maskeli.docx"), "dilekçe.maskeli (2).docx");
    touch(fs::path(u8"dilekçe.maskeli (2).docx"));
    EXPECT_EQ(name_for("dilekçe.maskeli.docx"), "dilekçe.maskeli (3).docx");
    touch("notlar");
    // A name with no extension gets the number at its end, and counting again starts at 2.
    EXPECT_EQ(name_for("notlar"), "notlar (2)");
}

TEST_F(DownloadTarget, keeps_a_suggested_name_inside_the_folder)
{
    struct Case {
        const char* suggested;
        const char* saved;
    } cases[] = {
        { "../../.bashrc", "bashrc" },
        { "C:\\Windows\\win.ini", "win.ini" },
        { "a<b>:c|d?.txt", "abcd.txt" },
        { "", "belge" },
        { "...", "belge" },
        { "karar.acik.udf. ", "karar.acik.udf" },
    };
    // Each suggestion is reduced to a bare name. Directory parts in either separator style are
    // dropped, characters such as < > : | ? are removed, and leading dots and trailing dots and
    // spaces are trimmed. A name left empty becomes belge. Whatever comes in, the result sits
    // directly in folder_.
    for (const auto& c : cases) {
        const auto path = unused_download_path(folder_, c.suggested);
        EXPECT_EQ(path.parent_path(), folder_) << c.suggested;
        EXPECT_EQ(utf8(path.filename()), c.saved) << c.suggested;
    }
}

// The one rule both views apply before saving anything the page starts.
TEST(PageDownload, admits_only_files_our_own_page_made)
{
    struct Case {
        std::string_view origin;
        const char* page;
        const char* download;
        bool admitted;
    } cases[] = {
        { LOCAL_ORIGIN_WINDOWS, "http://nirvel.localhost/", "blob:http://nirvel.localhost/1f0c-77", true },
        { LOCAL_ORIGIN_WINDOWS, "http://nirvel.localhost/index.html", "data:application/octet-stream;base64,eA==", true },
        { LOCAL_ORIGIN_LINUX, "nirvel://localhost/", "blob:nirvel://localhost/1f0c-77", true },
        { LOCAL_ORIGIN_LINUX, "nirvel://localhost/", "data:text/plain,x", true },
        // Not our page: a page of another origin, or one that only shares the prefix.
        { LOCAL_ORIGIN_WINDOWS, "https://example.com/", "data:text/plain,x", false },
        { LOCAL_ORIGIN_WINDOWS, "http://nirvel.localhost.example.com/", "data:text/plain,x", false },
        { LOCAL_ORIGIN_WINDOWS, "", "data:text/plain,x", false },
        // Not a file our page made: the network, another origin's blob, a look-alike origin.
        { LOCAL_ORIGIN_WINDOWS, "http://nirvel.localhost/", "https://example.com/a.exe", false },
        { LOCAL_ORIGIN_WINDOWS, "http://nirvel.localhost/", "http://nirvel.localhost/a.docx", false },
        { LOCAL_ORIGIN_WINDOWS, "http://nirvel.localhost/", "blob:https://example.com/1f0c", false },
        { LOCAL_ORIGIN_WINDOWS, "http://nirvel.localhost/", "blob:http://nirvel.localhost.example.com/1f0c", false },
        { LOCAL_ORIGIN_LINUX, "nirvel://localhost/", "blob:http://nirvel.localhost/1f0c", false },
        { LOCAL_ORIGIN_WINDOWS, "http://nirvel.localhost/", "", false },
        { "", "/", "blob:/x", false },
    };
    // As the cases show, the page must be on the origin itself, not just share its prefix. The
    // download must be a data: address or a blob: address of that same origin. A plain network
    // address fails even on the origin's own host, and an empty origin or empty download admits
    // nothing.
    for (const auto& c : cases)
        EXPECT_EQ(is_page_download(c.origin, c.page, c.download), c.admitted) << c.page << " → " << c.download;
}

TEST(PageDownload, event_script_carries_the_detail_as_json)
{
    // The detail is given with state first and comes out with its keys in order, file before
    // state.
    const auto script = download_event_script({ { "state", "saved" }, { "file", "dilekçe\"</script>.docx" } });
    EXPECT_EQ(script,
              "window.dispatchEvent(new CustomEvent(\"saklavar-download\",{detail:"
              "{\"file\":\"dilek\\u00e7e\\\"</script>.docx\",\"state\":\"saved\"}}));");
}

} // namespace
} // namespace saklavar::shell
