#include "shell/download_target.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>

namespace saklavar::shell {
namespace {
namespace fs = std::filesystem;

class DownloadTarget : public ::testing::Test {
protected:
    DownloadTarget()
        : folder_(fs::temp_directory_path() / ("saklavar-downloads-" + std::to_string(std::random_device()())))
    {
        fs::create_directories(folder_);
    }
    ~DownloadTarget() override
    {
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
    void touch(const fs::path& name) { std::ofstream(folder_ / name) << "x"; }
    static std::string utf8(const fs::path& path)
    {
        const auto text = path.u8string();
        return { text.begin(), text.end() };
    }
    std::string name_for(std::string_view suggested) { return utf8(unused_download_path(folder_, suggested).filename()); }

    fs::path folder_;
};

TEST_F(DownloadTarget, takes_the_page_name_and_never_an_existing_file)
{
    EXPECT_EQ(name_for("dilekçe.maskeli.docx"), "dilekçe.maskeli.docx");
    touch(fs::path(u8"dilekçe.maskeli.docx"));
    EXPECT_EQ(name_for("dilekçe.maskeli.docx"), "dilekçe.maskeli (2).docx");
    touch(fs::path(u8"dilekçe.maskeli (2).docx"));
    EXPECT_EQ(name_for("dilekçe.maskeli.docx"), "dilekçe.maskeli (3).docx");
    touch("notlar");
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
    for (const auto& c : cases) {
        const auto path = unused_download_path(folder_, c.suggested);
        EXPECT_EQ(path.parent_path(), folder_) << c.suggested;
        EXPECT_EQ(utf8(path.filename()), c.saved) << c.suggested;
    }
}

} // namespace
} // namespace saklavar::shell
