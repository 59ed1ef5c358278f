/*
 * Builds zip archives at test time with a helper script, unpacks them with extract_zip into fresh
 * folders, and checks what lands on disk and what find_installer reports afterwards. Every test
 * runs the same path: zip() turns entry specs into archive bytes, fresh_folder() gives an empty
 * target, and extract_zip writes into that target. The hostile-archive test checks that refusal is
 * all-or-nothing. The last test covers the update folder and installer file helpers: their names,
 * their permissions, and that an existing file is never overwritten.
 */
#include <gtest/gtest.h>

#include "test_support.h"
#include "update/installer_files.h"

namespace saklavar::update {
namespace {

using namespace testing;

class ZipExtraction : public ::testing::Test {
protected:
    // Runs the script with the output path followed by each entry spec, passed through unchanged
    // for the script to interpret. Every call overwrites the same made.zip. A nonzero exit only
    // records a failure, so the read still happens.
    std::vector<std::uint8_t> zip(std::vector<std::string> entries)
    {
        auto out = dir_.path() / "made.zip";
        std::vector<std::string> argv{"/usr/bin/python3", MAKE_ZIP_SCRIPT, out.string()};
        argv.insert(argv.end(), entries.begin(), entries.end());
        EXPECT_EQ(run(argv), 0);
        return read_bytes(out);
    }

    fs::path fresh_folder()
    {
        // Nested two levels deep, so the hostile test can look for escaped files in both the
        // parent and the grandparent. The counter keeps cases apart, for example target1 and then
        // target2.
        auto folder = dir_.path() / "a" / "b" / ("target" + std::to_string(++count_));
        fs::create_directories(folder);
        return folder;
    }

    TempDir dir_;
    int count_ = 0;
};

TEST_F(ZipExtraction, finds_the_installer_in_the_archive)
{
    struct Case {
        std::vector<std::string> entries;
        const char* installer; // nullptr: none found
        std::optional<PackageFormat> format;
    } cases[] = {
        {{"readme.txt", "Nirvel Saklavar_1.2.0_x64-setup.exe=MZ"}, "Nirvel Saklavar_1.2.0_x64-setup.exe",
         PackageFormat::Nsis},
        {{"Nirvel Saklavar_1.2.0_x64_tr-TR.msi"}, "Nirvel Saklavar_1.2.0_x64_tr-TR.msi", PackageFormat::Msi},
        {{"readme.txt", "setup.EXE", "setup.exe.txt", "sub/inner.exe"}, nullptr, std::nullopt},
    };
    // Each case gets its own folder, so files from an earlier case cannot be found in a later one.
    for (const auto& c : cases) {
        auto folder = fresh_folder();
        // Extraction must succeed even in the case where no installer is found, because that case
        // tests lookup, not unpacking.
        ASSERT_TRUE(extract_zip(zip(c.entries), folder).ok());
        auto found = find_installer(folder);
        if (c.installer) {
            ASSERT_TRUE(found.ok()) << found.error();
            // The expected path is the folder joined with the bare entry name, so the installer
            // must sit at the top level.
            EXPECT_EQ(found->first, folder / c.installer);
            EXPECT_EQ(found->second, *c.format);
        } else {
            // Upper-case EXE, an .exe.txt file and an exe inside a subfolder must all be passed
            // over.
            ASSERT_FALSE(found.ok());
            EXPECT_EQ(found.error(), "binary for the current target not found in the archive");
        }
    }
}

// Directory iteration order is unspecified, so the test reads which entry comes first instead of
// assuming alphabetical order.
TEST_F(ZipExtraction, takes_whichever_installer_the_listing_returns_first)
{
    auto folder = fresh_folder();
    ASSERT_TRUE(extract_zip(zip({"b.msi", "a.exe", "c.msi"}), folder).ok());
    fs::path first;
    for (const auto& entry : fs::directory_iterator(folder)) {
        first = entry.path();
        break;
    }
    auto found = find_installer(folder);
    ASSERT_TRUE(found.ok());
    EXPECT_EQ(found->first, first);
    // The expected format follows the first entry's extension: .msi maps to Msi, and anything else
    // maps to Nsis.
    EXPECT_EQ(found->second, first.extension() == ".msi" ? PackageFormat::Msi : PackageFormat::Nsis);
}

TEST_F(ZipExtraction, refuses_hostile_archives_and_writes_nothing)
{
    // Each archive pairs a harmless entry with one that reaches outside the target, through "..",
    // through an absolute path, or through a link: entry whose target does so.
    const std::vector<std::string> hostile[] = {
        {"setup.exe", "../evil.exe"},
        {"setup.exe", "sub/../../evil.exe"},
        {"setup.exe", "/tmp/saklavar-update-test-evil.exe"},
        {"setup.exe", "link:escape=../.."},
        {"link:escape=..", "escape/evil.exe"},
        {"setup.exe", "link:abs=/tmp"},
    };
    for (const auto& entries : hostile) {
        auto folder = fresh_folder();
        auto result = extract_zip(zip(entries), folder);
        // The second entry is printed because it is the hostile one in most cases.
        ASSERT_FALSE(result.ok()) << entries[1];
        EXPECT_NE(result.error().find("refusing the archive"), std::string::npos) << result.error();
        // The folder must stay empty, so even the harmless setup.exe may not be written before the
        // refusal.
        EXPECT_TRUE(fs::is_empty(folder)) << entries[1];
        // The parent and the grandparent match the depths that "../" and "sub/../../" reach from
        // the target.
        EXPECT_FALSE(fs::exists(folder.parent_path() / "evil.exe"));
        EXPECT_FALSE(fs::exists(folder.parent_path().parent_path() / "evil.exe"));
    }
    EXPECT_FALSE(fs::exists("/tmp/saklavar-update-test-evil.exe"));
}

TEST_F(ZipExtraction, reports_an_unreadable_archive)
{
    // A few bytes that cannot be read as a complete archive.
    std::vector<std::uint8_t> broken{0x50, 0x4B, 0x03, 0x04, 1, 2, 3};
    auto result = extract_zip(broken, fresh_folder());
    ASSERT_FALSE(result.ok());
}

TEST(UpdateFolder, is_named_after_product_and_version_with_a_random_suffix)
{
    TempDir temp;
    auto first = make_update_directory(temp.path(), "Nirvel Saklavar", "1.2.0");
    auto second = make_update_directory(temp.path(), "Nirvel Saklavar", "1.2.0");
    ASSERT_TRUE(first.ok() && second.ok());
    // Two calls with the same product and version must still give distinct folders, because the
    // random suffix differs.
    EXPECT_NE(first.value(), second.value());
    for (const auto& folder : {first.value(), second.value()}) {
        auto name = folder.filename().string();
        const std::string prefix = "Nirvel Saklavar-1.2.0-updater-";
        // The name is the fixed prefix plus exactly 6 alphanumeric characters.
        ASSERT_EQ(name.size(), prefix.size() + 6) << name;
        EXPECT_EQ(name.substr(0, prefix.size()), prefix);
        for (char c : name.substr(prefix.size()))
            EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c))) << name;
        EXPECT_TRUE(fs::is_directory(folder));
    }
    auto file = write_installer_file(first.value(), "Nirvel Saklavar", "1.2.0", PackageFormat::Msi,
                                     std::vector<std::uint8_t>{1, 2, 3});
    ASSERT_TRUE(file.ok());
    EXPECT_EQ(file->path().filename(), "Nirvel Saklavar-1.2.0-installer.msi");
    EXPECT_EQ(read_bytes(file->path()), (std::vector<std::uint8_t>{1, 2, 3}));
    // The file must be readable and writable by the owner only, and the folder must be owner_all.
    EXPECT_EQ(fs::status(file->path()).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(fs::status(first.value()).permissions(), fs::perms::owner_all) << "the folder is this user's alone";
    // A second write to the same name, with different bytes, must fail.
    auto again = write_installer_file(first.value(), "Nirvel Saklavar", "1.2.0", PackageFormat::Msi,
                                      std::vector<std::uint8_t>{4});
    EXPECT_FALSE(again.ok()) << "an existing file is not overwritten";
}

} // namespace
} // namespace saklavar::update
