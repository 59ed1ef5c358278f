// The journal beside the vault file: what a crash, a flipped byte, a reordering or a
// record from elsewhere does to opening, and the fold into the vault file.
#include "core/vault.h"

#include "vault_test_support.h"

#include <sodium.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>

namespace saklavar::core {
namespace {

using testing::read_bytes;
using testing::ScratchFolder;
using testing::write_bytes;

// One password for every vault these tests create, the foreign one included.
constexpr const char* kPassword = "kasa-sifresi";

// Views the text as bytes for a SectionChange payload; the span must not outlive the text.
std::span<const std::uint8_t> bytes_of(std::string_view text)
{
    return { reinterpret_cast<const std::uint8_t*>(text.data()), text.size() };
}

// Copies a section's bytes into a std::string for comparison.
std::string text_of(const SecureBytes& bytes)
{
    return { bytes.begin(), bytes.end() };
}

// SetUp creates a fresh vault in a scratch folder. Each test opens it with open() or try_open()
// and inspects the journal files beside it.
class VaultJournal : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_GE(sodium_init(), 0);
        auto created = Vault::create(file, kPassword, KdfStrength::fast_for_tests);
        ASSERT_TRUE(created.ok()) << created.error();
    }

    Vault open()
    {
        auto opened = Vault::open_with_password(file, kPassword);
        // Tests that expect opening to fail use try_open instead.
        EXPECT_TRUE(opened.ok()) << (opened.ok() ? "" : opened.error());
        EXPECT_TRUE(opened.ok() && opened->has_value());
        return std::move(**opened);
    }

    Result<std::optional<Vault>> try_open() { return Vault::open_with_password(file, kPassword); }

    // Wraps one append in a one-element span and asserts that recording it succeeded.
    static void append(Vault& vault, std::string_view section, std::string_view text)
    {
        const SectionChange change { section, ChangeKind::append, bytes_of(text) };
        auto recorded = vault.record({ &change, 1 });
        ASSERT_TRUE(recorded.ok()) << recorded.error();
    }

    // Journals are found by the prefix that journal_file_prefix gives for the vault file, so
    // during a fold more than one can match.
    std::vector<std::filesystem::path> journals() const
    {
        std::vector<std::filesystem::path> found;
        for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
            if (entry.path().filename().string().starts_with(journal_file_prefix(file)))
                found.push_back(entry.path());
        return found;
    }

    std::filesystem::path only_journal() const
    {
        const auto found = journals();
        EXPECT_EQ(found.size(), 1u);
        // Returns an empty path when there is none, after the count expectation has already
        // flagged it.
        return found.empty() ? std::filesystem::path() : found.front();
    }

    // Where each record of the only journal starts, and the end of the file.
    std::vector<std::size_t> record_starts() const
    {
        const auto bytes = read_bytes(only_journal());
        std::vector<std::size_t> starts;
        // Records start after JOURNAL_HEADER_BYTES. Each begins with a 4-byte little-endian
        // length, followed by 40 more fixed bytes and then length bytes. For example, a length of
        // 3 puts the next record 4 + 16 + 24 + 3 = 47 bytes later.
        for (std::size_t at = JOURNAL_HEADER_BYTES; at < bytes.size();) {
            starts.push_back(at);
            const std::size_t length
                = bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | bytes[at + 3] << 24;
            at += 4 + 16 + 24 + length;
        }
        // The file's end is appended, so record i spans starts[i] up to starts[i + 1].
        starts.push_back(bytes.size());
        return starts;
    }

    ScratchFolder folder;
    std::filesystem::path file = folder.path() / "kasa.nrv";
};

TEST_F(VaultJournal, recorded_changes_survive_a_reopen_without_rewriting_the_vault_file)
{
    {
        Vault vault = open();
        append(vault, "masking", "bir");
        // Snapshot after the first append: the later appends and the replace must leave the vault
        // file byte for byte the same.
        const auto vault_file = read_bytes(file);
        append(vault, "masking", "-iki");
        append(vault, "terms", "üç");
        // The replace also goes only to the journal. After reopening, terms holds "dört" alone,
        // not "üç" followed by it.
        const SectionChange replace { "terms", ChangeKind::replace, bytes_of("dört") };
        ASSERT_TRUE(vault.record({ &replace, 1 }).ok());
        EXPECT_EQ(read_bytes(file), vault_file) << "an append touches only the journal";
        EXPECT_EQ(text_of(vault.section("masking")), "bir-iki");
    }
    // Reopening replays the journal on top of the vault file.
    Vault reopened = open();
    EXPECT_EQ(text_of(reopened.section("masking")), "bir-iki");
    EXPECT_EQ(text_of(reopened.section("terms")), "dört");
}

TEST_F(VaultJournal, a_record_torn_by_a_crash_is_dropped_and_the_rest_opens)
{
    {
        Vault vault = open();
        append(vault, "masking", "kalıcı");
        append(vault, "masking", "+yarım");
    }
    const auto starts = record_starts();
    // Two records plus the end of the file.
    ASSERT_EQ(starts.size(), 3u);
    const auto whole = read_bytes(only_journal());
    // Cut inside the last record's head, inside its ciphertext, and zeros where it never arrived.
    for (const std::size_t cut : { starts[1] + 3, starts[1] + 30, starts[1] + 50, starts[2] - 1 }) {
        auto torn
            = std::vector<std::uint8_t>(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut));
        write_bytes(only_journal(), torn);
        {
            Vault vault = open();
            EXPECT_EQ(text_of(vault.section("masking")), "kalıcı") << "cut at " << cut;
            // An append after a torn tail must still be replayable, so the next open sees it right
            // after the kept record.
            append(vault, "masking", "+sonra");
        }
        EXPECT_EQ(text_of(open().section("masking")), "kalıcı+sonra") << "cut at " << cut;
        // The whole journal is put back before the next cut.
        write_bytes(only_journal(), whole);
    }
    auto zeros = whole;
    // Zeros from the second record onward: space that exists on disk but never received its
    // record.
    std::fill(zeros.begin() + static_cast<std::ptrdiff_t>(starts[1]), zeros.end(), 0);
    write_bytes(only_journal(), zeros);
    EXPECT_EQ(text_of(open().section("masking")), "kalıcı");
}

// Group commit: requests write their records one at a time under the vault's lock
// and wait for durability after letting go of it; every record whose wait
// returned is in the journal on disk, whichever thread's sync covered it.
TEST_F(VaultJournal, records_written_together_are_durable_once_their_waits_return)
{
    {
        Vault vault = open();
        const SectionChange first { "masking", ChangeKind::append, bytes_of("a") };
        // by_caller writes the record without syncing it, and unsynced_changes then hands back a
        // SyncPoint to wait on.
        ASSERT_TRUE(vault.record({ &first, 1 }, Vault::Durable::by_caller).ok());
        const auto pending = vault.unsynced_changes();
        ASSERT_TRUE(pending.has_value()) << "written, not yet synced";
        ASSERT_TRUE(pending->wait().ok());
        // After the wait, nothing is left pending.
        EXPECT_FALSE(vault.unsynced_changes().has_value());

        // vault_lock serializes the record calls; each thread waits for durability only after
        // releasing it.
        std::mutex vault_lock;
        std::vector<std::thread> requests;
        for (char letter : std::string("bcdefgh"))
            requests.emplace_back([&, letter] {
                std::optional<AppendOnlyFile::SyncPoint> unsynced;
                {
                    std::lock_guard guard(vault_lock);
                    const std::string text(1, letter);
                    const SectionChange change { "terms", ChangeKind::append, bytes_of(text) };
                    ASSERT_TRUE(vault.record({ &change, 1 }, Vault::Durable::by_caller).ok());
                    // Taken while the lock is still held, so the SyncPoint covers this thread's
                    // record.
                    unsynced = vault.unsynced_changes();
                }
                // No SyncPoint means another thread's sync already covered this record.
                if (unsynced)
                    EXPECT_TRUE(unsynced->wait().ok());
            });
        for (auto& request : requests)
            request.join();
        EXPECT_FALSE(vault.unsynced_changes().has_value());
    }
    Vault reopened = open();
    EXPECT_EQ(text_of(reopened.section("masking")), "a");
    std::string terms = text_of(reopened.section("terms"));
    // Threads record in any order, so the letters are sorted before comparing.
    std::sort(terms.begin(), terms.end());
    EXPECT_EQ(terms, "bcdefgh");
}

TEST_F(VaultJournal, a_damaged_reordered_or_foreign_record_is_refused_and_left_on_disk)
{
    {
        Vault vault = open();
        for (const char* part : { "a", "b", "c" })
            append(vault, "masking", part);
    }
    const auto journal = only_journal();
    const auto good = read_bytes(journal);
    const auto starts = record_starts();
    // Three records plus the end of the file.
    ASSERT_EQ(starts.size(), 4u);
    // Copies bytes [begin, end) of a journal.
    auto slice = [&](const std::vector<std::uint8_t>& from, std::size_t begin, std::size_t end) {
        return std::vector<std::uint8_t>(from.begin() + static_cast<std::ptrdiff_t>(begin),
            from.begin() + static_cast<std::ptrdiff_t>(end));
    };
    auto join = [](std::initializer_list<std::vector<std::uint8_t>> parts) {
        std::vector<std::uint8_t> out;
        for (const auto& p : parts)
            out.insert(out.end(), p.begin(), p.end());
        return out;
    };
    // The header and each record cut out separately, so the cases can rearrange them.
    const auto header = slice(good, 0, starts[0]);
    const auto first = slice(good, starts[0], starts[1]);
    const auto second = slice(good, starts[1], starts[2]);
    const auto third = slice(good, starts[2], starts[3]);

    // A record sealed by another vault (another master key), at the same place in its journal.
    ScratchFolder elsewhere;
    const auto other_file = elsewhere.path() / "kasa.nrv";
    ASSERT_TRUE(Vault::create(other_file, kPassword, KdfStrength::fast_for_tests).ok());
    std::vector<std::uint8_t> foreign;
    {
        auto other = Vault::open_with_password(other_file, kPassword);
        ASSERT_TRUE(other.ok() && other->has_value());
        // Two one-letter appends, like ours, keep every record the same size as in our journal.
        for (const char* part : { "x", "y" })
            append(**other, "masking", part);
        for (const auto& entry : std::filesystem::directory_iterator(elsewhere.path()))
            if (entry.path().filename().string().starts_with(journal_file_prefix(other_file)))
                foreign = read_bytes(entry.path());
    }
    ASSERT_FALSE(foreign.empty());
    // Because sizes match, starts[1] also begins the other journal's second record, and this slice
    // holds that record alone.
    const auto foreign_second = slice(foreign, starts[1], foreign.size());

    auto flipped = good;
    // Flips one bit 60 bytes into the second record, past its 44 fixed bytes.
    flipped[starts[1] + 60] ^= 0x01;
    auto flipped_length = good;
    // Flipping bit 6 of the length's second byte adds 16384 to these short records' length.
    flipped_length[starts[1] + 1] ^= 0x40; // would read as a record running past the end
    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        { "a flipped byte in a middle record", flipped },
        { "a flipped length in a middle record", flipped_length },
        { "two records swapped", join({ header, first, third, second }) },
        { "a middle record dropped", join({ header, first, third }) },
        { "a record copied in from another vault", join({ header, first, foreign_second, third }) },
        { "the last record from another vault", join({ header, first, second, foreign_second }) },
    };
    // Every arrangement must refuse to open and mention the journal in its error.
    for (const auto& c : cases) {
        write_bytes(journal, c.bytes);
        auto opened = try_open();
        ASSERT_FALSE(opened.ok()) << c.name;
        EXPECT_NE(opened.error().find("günlü"), std::string::npos) << c.name << ": " << opened.error();
        EXPECT_EQ(read_bytes(journal), c.bytes) << c.name << ": the journal is left as it was";
    }
    // With the good bytes back, the vault opens with all three records, so the refusals changed
    // nothing.
    write_bytes(journal, good);
    EXPECT_EQ(text_of(open().section("masking")), "abc");
}

TEST_F(VaultJournal, a_vault_file_without_its_journal_does_not_open_silently_older)
{
    {
        Vault vault = open();
        append(vault, "masking", "kayıp olmasın");
    }
    // Without its journal the vault file lacks the append; opening must refuse instead of showing
    // the older contents.
    std::filesystem::remove(only_journal());
    auto opened = try_open();
    ASSERT_FALSE(opened.ok());
    EXPECT_NE(opened.error().find("Kasa günlüğü bulunamadı"), std::string::npos) << opened.error();
}

TEST_F(VaultJournal, the_journal_is_folded_into_the_vault_file_in_the_background)
{
    std::string expected;
    {
        Vault vault = open();
        // With the second limit at 8, forty appends start several folds while the test keeps
        // appending.
        vault.set_journal_limits({ 1u << 20, 8 });
        for (int i = 0; i < 40; ++i) {
            std::string part = "[";
            part += std::to_string(i);
            part += ']';
            append(vault, "masking", part);
            expected += part;
        }
        // Blocks until the background fold has finished, so the checks below see its result.
        vault.wait_for_compaction();
        EXPECT_EQ(text_of(vault.section("masking")), expected);
        EXPECT_LE(journals().size(), 2u) << "folded journals are removed";
    }
    Vault reopened = open();
    EXPECT_EQ(text_of(reopened.section("masking")), expected);
    // After reopening, only one journal remains.
    EXPECT_EQ(journals().size(), 1u);
}

TEST_F(VaultJournal, a_fold_cut_short_by_a_crash_leaves_a_pair_that_opens_complete)
{
    // The moment after the rotation, before the fold replaced the vault file: the
    // vault file still continues with the first journal, which the second follows.
    // Hard links keep the first journal and the old vault file as they were then.
    const auto saved = folder.path() / "saved";
    std::filesystem::create_directory(saved);
    {
        Vault vault = open();
        vault.set_journal_limits({ 1u << 20, 3 });
        for (const char* part : { "a", "b" })
            append(vault, "masking", part);
        // Hard links share the file's data, so the saved first journal still gains record c. The
        // fold later replacing or removing the names does not reach these links.
        for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
            if (entry.is_regular_file())
                std::filesystem::create_hard_link(entry.path(), saved / entry.path().filename());
        append(vault, "masking", "c"); // the third record starts a fold
        append(vault, "masking", "d"); // already in the next journal
        vault.wait_for_compaction();
        // e goes into the journal the fold left in use.
        append(vault, "masking", "e");
    }
    ASSERT_EQ(journals().size(), 1u) << "the folded journal is gone";
    // Removed first: the Windows C++ library takes any two files for the same one
    // (it compares inode numbers, always 0 there) and will not copy over.
    for (const auto& entry : std::filesystem::directory_iterator(saved)) {
        std::filesystem::remove(folder.path() / entry.path().filename());
        // Puts back the old vault file and the first journal beside the current one, giving two
        // journals.
        std::filesystem::copy_file(entry.path(), folder.path() / entry.path().filename());
    }
    ASSERT_EQ(journals().size(), 2u);
    // Old vault file, then a, b and c from the first journal, then d and e from the second.
    EXPECT_EQ(text_of(open().section("masking")), "abcde");
}

TEST_F(VaultJournal, a_vault_of_the_first_format_opens_and_is_upgraded_by_its_first_change)
{
    // A vault saved in the first format, with its own password and recovery code.
    std::filesystem::copy_file(std::filesystem::path(CORE_TEST_DATA) / "kasa-v1.nrv", file,
        std::filesystem::copy_options::overwrite_existing);
    auto opened = Vault::open_with_password(file, "eski biçim");
    ASSERT_TRUE(opened.ok() && opened->has_value()) << (opened.ok() ? "" : opened.error());
    Vault& vault = **opened;
    const std::string table = text_of(vault.section("masking"));
    EXPECT_TRUE(table.starts_with("NRVMASK1")) << table.substr(0, 8);
    EXPECT_NE(table.find("sevgi.ozturk@ornek.com.tr"), std::string::npos);
    // Byte 8 of the vault file holds the format version; opening leaves it at 1.
    EXPECT_EQ(read_bytes(file)[8], 1) << "opening alone writes nothing";

    append(vault, "terms", "yeni");
    // The first recorded change rewrites the file in VAULT_FORMAT_VERSION.
    EXPECT_EQ(read_bytes(file)[8], VAULT_FORMAT_VERSION);
    // Opening with the recovery code after the upgrade shows the recovery slot carried over, with
    // both sections intact.
    auto reopened = Vault::open_with_recovery_code(file, "4MYRW-BPYZN-D490X-JCM9B-3RJG9");
    ASSERT_TRUE(reopened.ok() && reopened->has_value());
    EXPECT_EQ(text_of((**reopened).section("masking")), table);
    EXPECT_EQ(text_of((**reopened).section("terms")), "yeni");
}

} // namespace
} // namespace saklavar::core
