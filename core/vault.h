#pragma once
// An open vault: the master key and the decrypted sections, held in wiped,
// locked memory. Destroying the object is locking the vault.
//
// Sections are named byte strings that other parts of the core keep in the vault
// (the masking engine keeps its mapping in "masking"). Two ways to keep a change:
// - record(): one encrypted record appended to the journal beside the vault file
//   and synced; its cost does not depend on how much the vault holds. When the
//   journal grows past its limits, a background thread folds it into the vault
//   file and a new journal starts.
// - save(): the whole vault written again atomically (and the journal restarted).
#include "common/result.h"
#include "core/append_only_file.h"
#include "core/atomic_file.h"
#include "core/kdf.h"
#include "core/secure_memory.h"
#include "core/vault_format.h"
#include "core/vault_journal.h"

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace saklavar::core {

struct CreatedVault;
class JournalCompactor;

using Sections = std::map<std::string, SecureBytes, std::less<>>;

// When the journal is folded into the vault file: past either limit.
struct JournalLimits {
    std::uint64_t bytes = 8u * 1024 * 1024;
    std::uint64_t records = 16384;
};

class Vault final {
public:
    Vault(Vault&&) noexcept;
    Vault& operator=(Vault&&) noexcept;
    Vault(const Vault&) = delete;
    Vault& operator=(const Vault&) = delete;
    ~Vault();

    // Creates a new, empty vault file; fails without touching anything if one exists.
    static Result<CreatedVault> create(
        const std::filesystem::path& file, std::string_view password, KdfStrength strength);

    // nullopt: the secret does not open this vault. An error: the file or its
    // journal is missing, unreadable, damaged or not this vault's.
    static Result<std::optional<Vault>> open_with_password(
        const std::filesystem::path& file, std::string_view password);
    static Result<std::optional<Vault>> open_with_recovery_code(
        const std::filesystem::path& file, std::string_view recovery_code);

    // Sets a new password and a new recovery code (the old ones stop working) under
    // a new master key, and writes everything again under it (an old copy of the
    // file and an old secret open nothing written from now on). Returns the new
    // recovery code. The new secrets get the same key-derivation cost as the old
    // ones, so no setting in force can make an existing vault cheaper to attack.
    Result<std::string> replace_secrets(std::string_view new_password);

    // Wraps the key again under `password` at the calibrated cost when the password
    // slot costs less than calibration ever picks; true when it did. The caller has
    // just opened the vault with that password.
    Result<bool> strengthen_password_slot(std::string_view password, KdfStrength strength);
    // Whether `password` opens the password slot of this vault.
    Result<bool> password_opens(std::string_view password) const;

    // A key for a file kept beside the vault, derived from a random identity that the
    // vault keeps across changes of its master key (an older copy of the same vault
    // derives the same key). A vault made before identities existed gets one now.
    SecureBytes side_key(std::uint64_t subkey_id, const char (&context)[9]);

    // The bytes of a section, created empty on first use.
    SecureBytes& section(std::string_view name);
    bool has_section(std::string_view name) const;

    // Hands a section to an owner that keeps its own decoded form: the vault drops
    // its copy, asks `current` for the bytes whenever it writes the whole file,
    // and no longer applies recorded changes of that section in memory.
    void delegate_section(std::string_view name, std::function<SecureBytes()> current);

    // Writes `changes` as one journal record and applies them to the sections in
    // memory; nothing is applied when the write fails. `before_return`: the record
    // is durable when this returns. `by_caller`: the caller waits on
    // unsynced_changes() after letting go of the vault's lock, so requests that
    // wrote meanwhile share one sync (group commit); nobody may see the changes'
    // effects before that wait has succeeded.
    enum class Durable { before_return, by_caller };
    Result<void> record(std::span<const SectionChange> changes, Durable durable = Durable::before_return);
    // Everything written to the journal and not yet known to be durable; nullopt when none.
    std::optional<AppendOnlyFile::SyncPoint> unsynced_changes() const;
    // Makes sure a journal is open, writing the whole vault first when there is
    // none (a vault of the older format, or after a failed append). An owner of a
    // delegated section calls it before changing its own copy, so that this save
    // never carries changes that a failed record() will take back.
    Result<void> prepare_journal();

    // Re-encrypts the contents and replaces the file atomically; the journal starts again.
    Result<void> save();

    void set_journal_limits(JournalLimits limits) { limits_ = limits; }
    // Blocks until a fold running in the background has finished (tests, benchmarks).
    void wait_for_compaction();

    const std::filesystem::path& file() const { return file_; }

private:
    Vault(std::filesystem::path file, VaultFile header, SecureBytes master_key);

    static Result<std::optional<Vault>> open_slot(
        const std::filesystem::path& file, std::uint8_t slot_index, std::span<const std::uint8_t> secret);
    // Replays the journals that continue the vault file; the newest stays open for appending.
    Result<void> replay_journals(const JournalId& first);
    // Writes everything under `header` and `master_key` with a new, empty journal;
    // the vault adopts them only once both files are on disk.
    Result<void> write_whole(VaultFile header, SecureBytes master_key, ExistingFile existing);
    void adopt_finished_compaction();
    Result<void> start_compaction_if_due();
    std::filesystem::path journal_path(const JournalId& id) const;

    std::filesystem::path file_;
    VaultFile header_;
    SecureBytes master_key_;
    JournalKeys journal_keys_;
    Sections sections_;
    std::map<std::string, std::function<SecureBytes()>, std::less<>> delegated_;

    struct ActiveJournal {
        JournalId id;
        std::uint64_t records = 0;
        AppendOnlyFile file;
    };
    std::optional<ActiveJournal> journal_; // none: the next record first writes the whole vault
    // The journal the vault file continues with, when a fold into it is still due.
    struct PendingFold {
        JournalId id;
        std::uint64_t records = 0;
    };
    std::optional<PendingFold> pending_;
    std::unique_ptr<JournalCompactor> compactor_;
    std::uint64_t fold_retry_at_ = 0; // records of the active journal
    JournalLimits limits_;
};

struct CreatedVault {
    Vault vault;
    std::string recovery_code; // as shown to the user, in groups of five
};

// Section encoding inside the encrypted payload: u32 count, then per section
// u16 name length, name, u32 size, bytes (little-endian).
SecureBytes encode_sections(const Sections& sections);
Result<Sections> decode_sections(std::span<const std::uint8_t> bytes);

// The prefix of every journal file of the vault at `file`.
std::string journal_file_prefix(const std::filesystem::path& file);

} // namespace saklavar::core
