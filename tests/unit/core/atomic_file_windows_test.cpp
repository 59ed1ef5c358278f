/*
 * Windows-only checks of write_file_atomically and read_file. A replace blocked by another open
 * handle must fail without touching the old file, and a file name outside the ANSI code page must
 * round-trip. The helpers read files back byte for byte and count folder entries, to show that no
 * temporary file lingers.
 */
#include "core/atomic_file.h"

#include "vault_test_support.h"

#include <windows.h>

#include <fstream>
#include <iterator>

namespace saklavar::core {
namespace {

std::string contents(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::span<const std::uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Counts every entry in the folder, files and subfolders alike.
std::size_t entries_in(const std::filesystem::path& folder) {
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder))
        ++entries;
    return entries;
}

// A reader that holds the vault open without delete sharing (a backup tool, a
// virus scanner) makes the replace fail; the old file and nothing else stays.
TEST(AtomicFileOnWindows, a_replace_blocked_by_another_reader_keeps_the_old_file) {
    testing::ScratchFolder folder;
    const auto target = folder.path() / "kasa.nrv";
    ASSERT_TRUE(write_file_atomically(target, bytes_of("old"), ExistingFile::replace).ok());

    // Sharing only FILE_SHARE_READ, with neither delete nor write sharing, is what blocks the
    // replace while this handle is open.
    HANDLE reader = ::CreateFileW(target.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    // The result is checked only after the handle is closed, so a failing assertion cannot leave
    // the file locked.
    auto written = write_file_atomically(target, bytes_of("new"), ExistingFile::replace);
    ::CloseHandle(reader);

    EXPECT_FALSE(written.ok());
    EXPECT_EQ(contents(target), "old");
    EXPECT_EQ(entries_in(folder.path()), 1u) << "the temporary file is gone";

    // Once the reader lets go, the same replace succeeds, which ties the earlier failure to the
    // open handle.
    ASSERT_TRUE(write_file_atomically(target, bytes_of("new"), ExistingFile::replace).ok());
    EXPECT_EQ(contents(target), "new");
}

TEST(AtomicFileOnWindows, names_outside_the_ansi_code_page_are_written_and_read) {
    testing::ScratchFolder folder;
    // A wide literal keeps the name as UTF-16, so it reaches the file system without going through
    // the ANSI code page.
    const auto target = folder.path() / L"kasa-ğüşıöç-Ω.nrv";
    ASSERT_TRUE(write_file_atomically(target, bytes_of("içerik"), ExistingFile::keep).ok());
    auto read = read_file(target, 100);
    ASSERT_TRUE(read.ok()) << read.error();
    EXPECT_EQ(std::string(read->begin(), read->end()), "içerik");
}

} // namespace
} // namespace saklavar::core
