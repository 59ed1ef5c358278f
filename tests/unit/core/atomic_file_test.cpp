/*
 * Exercises the file layer under the vault. write_file_atomically keeps or replaces an existing
 * target and must leave only the target behind. remove_stale_temporaries clears leftover
 * temporaries next to a target, and read_file enforces a size cap and refuses folders and missing
 * paths. AppendOnlyFile appends to a journal that stays readable, reopenable and removable while
 * open. Each test works in its own ScratchFolder, so counting directory entries sees only what the
 * code under test created.
 */
#include "core/atomic_file.h"

#include "core/append_only_file.h"

#include "vault_test_support.h"

#include <fstream>
#include <iterator>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace saklavar::core {
namespace {

// Reads the whole file in binary mode so bytes compare exactly; a file that cannot be opened
// yields an empty string.
std::string contents(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), {} };
}

// Views the characters as bytes without copying, so the span is only valid while the text's
// storage lives; here that is a string literal.
std::span<const std::uint8_t> bytes_of(std::string_view text)
{
    return { reinterpret_cast<const std::uint8_t*>(text.data()), text.size() };
}

TEST(AtomicFile, replaces_or_keeps_as_asked_and_leaves_no_temporaries)
{
    testing::ScratchFolder folder;
    const auto target = folder.path() / "kasa.nrv";
    // keep succeeds because nothing exists yet; the second keep must then fail rather than
    // overwrite "first".
    ASSERT_TRUE(write_file_atomically(target, bytes_of("first"), ExistingFile::keep).ok());
    EXPECT_FALSE(write_file_atomically(target, bytes_of("second"), ExistingFile::keep).ok());
    EXPECT_EQ(contents(target), "first");
    ASSERT_TRUE(write_file_atomically(target, bytes_of("third"), ExistingFile::replace).ok());
    EXPECT_EQ(contents(target), "third");

    // Exactly one entry proves that no temporary file survived any of the three writes, the
    // refused one included.
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.path()))
        ++entries;
    EXPECT_EQ(entries, 1u);
#ifndef _WIN32
    struct stat info { };
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    // Only the permission bits are compared: the written file must be readable and writable by its
    // owner alone.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
#endif
}

#ifndef _WIN32
TEST(AtomicFile, a_failed_write_leaves_the_old_file_alone)
{
    testing::ScratchFolder folder;
    const auto target = folder.path() / "kasa.nrv";
    ASSERT_TRUE(write_file_atomically(target, bytes_of("old"), ExistingFile::replace).ok());
    ::chmod(folder.path().c_str(), 0500); // no new files can be made here
    // If access still grants write after the chmod, this process ignores folder modes, the write
    // below would succeed, and the test would prove nothing.
    const bool can_bypass = ::access(folder.path().c_str(), W_OK) == 0; // root ignores modes
    auto written = write_file_atomically(target, bytes_of("new"), ExistingFile::replace);
    ::chmod(folder.path().c_str(), 0700);
    // The folder was made writable again just above, before any early return or assertion, so the
    // scratch folder can still be removed.
    if (can_bypass)
        GTEST_SKIP() << "running with privileges that ignore folder permissions";
    EXPECT_FALSE(written.ok());
    EXPECT_EQ(contents(target), "old");
}
#endif

TEST(AtomicFile, leftovers_of_a_crash_are_cleared_but_nothing_else)
{
    testing::ScratchFolder folder;
    const auto target = folder.path() / "kasa.nrv";
    // The ".tmp-" name after the target's full name is the shape of an interrupted write's
    // leftover. The lock file shares the stem but not that shape, so it must survive.
    std::ofstream(folder.path() / "kasa.nrv.tmp-abc123") << "half";
    std::ofstream(folder.path() / "kasa.lock") << "";
    std::ofstream(target) << "vault";
    // Handed the target path, not the folder.
    remove_stale_temporaries(target);
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "kasa.nrv.tmp-abc123"));
    EXPECT_TRUE(std::filesystem::exists(folder.path() / "kasa.lock"));
    EXPECT_EQ(contents(target), "vault");
}

TEST(AtomicFile, reading_refuses_oversized_files_and_non_files)
{
    testing::ScratchFolder folder;
    const auto big = folder.path() / "big";
    std::ofstream(big) << std::string(100, 'x');
    // 100 bytes is refused against a cap of 99 and accepted against 100, so the cap is inclusive.
    EXPECT_FALSE(read_file(big, 99).ok());
    EXPECT_TRUE(read_file(big, 100).ok());
    // A folder and a missing path are refused just like an oversized file.
    EXPECT_FALSE(read_file(folder.path(), 100).ok());
    EXPECT_FALSE(read_file(folder.path() / "missing", 100).ok());
}

// The vault reopens, folds and deletes its journal while an earlier open still
// appends to it (a reopen, a recovery on an open vault): the file must behave as
// on Linux there, on every platform.
TEST(AppendOnlyFile, an_open_journal_can_be_read_opened_again_and_deleted)
{
    testing::ScratchFolder folder;
    // The journal is created with a "head" first, so AppendOnlyFile opens an existing file and
    // appends after its content.
    const auto journal = folder.path() / "kasa.nrv.journal-1";
    ASSERT_TRUE(write_file_atomically(journal, bytes_of("head"), ExistingFile::keep).ok());
    auto writer = AppendOnlyFile::open(journal, 4);
    ASSERT_TRUE(writer.ok()) << writer.error();
    ASSERT_TRUE(writer->append(bytes_of("-one")).ok());

    // read_file sees the bytes appended through the writer that is still open.
    auto read = read_file(journal, 1024);
    ASSERT_TRUE(read.ok()) << read.error();
    EXPECT_EQ(std::string(read->begin(), read->end()), "head-one");

    // A second AppendOnlyFile on the same journal while the first still holds it; its append lands
    // after "-one".
    auto second = AppendOnlyFile::open(journal, 8);
    ASSERT_TRUE(second.ok()) << second.error();
    ASSERT_TRUE(second->append(bytes_of("-two")).ok());
    EXPECT_EQ(contents(journal), "head-one-two");

    // Deleting it does not wait for the appenders to let go. (Whether the name
    // lingers until they do is the system's business: Wine keeps it, Linux does not.)
    std::error_code error;
    // Both writers still hold the file here; on failure the error code carries the reason into the
    // message.
    EXPECT_TRUE(std::filesystem::remove(journal, error)) << error.message();
}

} // namespace
} // namespace saklavar::core

namespace saklavar::core {
namespace {

// A non-empty folder at the target path makes the write fail in both modes. The check is that each
// failed attempt removes its temporary and leaves the folder's contents untouched.
TEST(AtomicFile, a_failed_rename_cleans_up_its_temporary_file)
{
    testing::ScratchFolder folder;
    // A non-empty folder cannot be renamed over, even by root.
    const auto target = folder.path() / "kasa.nrv";
    std::filesystem::create_directory(target);
    std::ofstream(target / "inside") << "x";
    EXPECT_FALSE(write_file_atomically(target, bytes_of("new"), ExistingFile::replace).ok());
    // keep must fail as well, and leave no temporary either.
    EXPECT_FALSE(write_file_atomically(target, bytes_of("new"), ExistingFile::keep).ok());
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.path()))
        ++entries;
    EXPECT_EQ(entries, 1u) << "only the folder that was there before";
    EXPECT_EQ(contents(target / "inside"), "x");
}

} // namespace
} // namespace saklavar::core
