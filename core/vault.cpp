/*
 * Keeps an encrypted vault file of named byte sections, together with append-only journals of
 * later changes. The vault file has a password slot and a recovery slot, each wrapping one random
 * master key. The payload is sealed with XChaCha20-Poly1305 under that master key and holds the id
 * of the journal that continues it, followed by the sections. Opening a vault unwraps the master
 * key through a slot, decrypts the payload and replays at most two chained journals. Vault::record
 * appends sealed records to the active journal; past the limits, a new journal is started and
 * JournalCompactor folds the old one into the vault file on a background thread. write_whole
 * rewrites everything, starts a fresh journal and retires the old ones.
 */
#include "core/vault.h"

#include "core/recovery_code.h"

#include <sodium.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace saklavar::core {
namespace {

// Journals are bounded by the fold limits; this only refuses absurd files.
constexpr std::size_t kMaxJournalFileBytes = 1024u * 1024 * 1024;

// A view over the same memory, without a copy. It is valid only while `text` is.
std::span<const std::uint8_t> as_bytes(std::string_view text)
{
    return { reinterpret_cast<const std::uint8_t*>(text.data()), text.size() };
}

template <std::size_t N> void fill_random(std::array<std::uint8_t, N>& bytes)
{
    randombytes_buf(bytes.data(), bytes.size());
}

// Only the salt is renewed here. The KDF parameters already in `slot` are used: create sets them
// beforehand, and replace_secrets keeps the ones from the copied header.
Result<void> fill_recovery_slot(
    KeySlot& slot, std::string_view canonical_code, std::span<const std::uint8_t> master_key)
{
    fill_random(slot.salt);
    const auto key = TRY(derive_key(as_bytes(canonical_code), slot.salt, slot.kdf));
    return wrap_master_key(slot, RECOVERY_SLOT, master_key, key);
}

// A fresh recovery code and its canonical form (what the key is derived from).
struct NewRecoveryCode {
    std::string shown;
    std::string canonical;
    // Wipes both strings so the code does not linger in freed memory. Callers copy `shown` out
    // before the object is destroyed.
    ~NewRecoveryCode()
    {
        wipe(shown);
        wipe(canonical);
    }
};

NewRecoveryCode new_recovery_code()
{
    NewRecoveryCode code;
    code.shown = generate_recovery_code();
    code.canonical = *normalize_recovery_code(code.shown);
    return code;
}

SecureBytes new_master_key()
{
    SecureBytes key(MASTER_KEY_BYTES);
    randombytes_buf(key.data(), key.size());
    return key;
}

// Little-endian: 0x01020304 is appended as 04 03 02 01.
void write_u32(SecureBytes& out, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

struct NamedBytes {
    std::string_view name;
    std::span<const std::uint8_t> bytes;
};

// Layout: the optional journal id, a u32 section count, then for each section a u16 name length,
// the name, a u32 byte count and the bytes, all little-endian. For example, one section "ab" of 3
// bytes with no journal takes 4 + 2 + 2 + 4 + 3 = 15 bytes, exactly the size reserved.
SecureBytes encode_named(const JournalId* journal, const std::vector<NamedBytes>& sections)
{
    SecureBytes out;
    std::size_t total = 4 + (journal ? journal->size() : 0);
    for (const auto& [name, bytes] : sections)
        total += 2 + name.size() + 4 + bytes.size();
    out.reserve(total);
    if (journal)
        out.insert(out.end(), journal->begin(), journal->end());
    write_u32(out, static_cast<std::uint32_t>(sections.size()));
    for (const auto& [name, bytes] : sections) {
        out.push_back(static_cast<std::uint8_t>(name.size()));
        out.push_back(static_cast<std::uint8_t>(name.size() >> 8));
        out.insert(out.end(), name.begin(), name.end());
        write_u32(out, static_cast<std::uint32_t>(bytes.size()));
        out.insert(out.end(), bytes.begin(), bytes.end());
    }
    return out;
}

// Holds views into `sections`, in its iteration order, so the list is valid only while `sections`
// is left unchanged.
std::vector<NamedBytes> named(const Sections& sections)
{
    std::vector<NamedBytes> list;
    for (const auto& [name, bytes] : sections)
        list.push_back({ name, bytes });
    return list;
}

// What the payload holds: the journal that continues it (unset in version 1) and the sections.
struct Payload {
    JournalId journal {};
    Sections sections;
};

// Returns an error rather than an empty result, because the master key has already been unwrapped
// by this point. A failed decryption therefore means the payload itself does not match.
Result<Payload> open_payload(const VaultFile& header, std::span<const std::uint8_t> master_key)
{
    // The header-derived associated data is authenticated with the payload, so a changed header
    // also makes decryption fail.
    const auto ad = payload_associated_data(header);
    SecureBytes plaintext(header.payload_ciphertext.size() - AEAD_TAG_BYTES);
    unsigned long long written = 0;
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(plaintext.data(), &written, nullptr,
            header.payload_ciphertext.data(), header.payload_ciphertext.size(), ad.data(), ad.size(),
            header.payload_nonce.data(), master_key.data())
        != 0)
        return make_error("Kasa dosyası bozuk ya da değiştirilmiş: içerik doğrulanamadı.");
    Payload payload;
    std::span<const std::uint8_t> rest(plaintext);
    // Version-1 payloads carry no journal id, so `payload.journal` stays value-initialised and is
    // read as "no journal".
    if (header.version != VAULT_FORMAT_VERSION_WITHOUT_JOURNAL) {
        if (rest.size() < JOURNAL_ID_BYTES)
            return make_error("Kasa içeriği okunamadı: bölüm yapısı bozuk.");
        std::copy_n(rest.begin(), JOURNAL_ID_BYTES, payload.journal.begin());
        rest = rest.subspan(JOURNAL_ID_BYTES);
    }
    payload.sections = TRY(decode_sections(rest));
    return payload;
}

// Seals `plaintext` under `header` (a fresh nonce, the current format) and replaces the file.
Result<void> seal_and_write(const std::filesystem::path& file, VaultFile& header,
    std::span<const std::uint8_t> master_key, const SecureBytes& plaintext, ExistingFile existing)
{
    // Keeps the sealed payload 1024 bytes below VAULT_MAX_FILE_BYTES, leaving room for the rest of
    // the file.
    if (plaintext.size() + AEAD_TAG_BYTES > VAULT_MAX_FILE_BYTES - 1024)
        return make_error("Kasa içeriği izin verilen boyutu aşıyor.");
    // Every write uses the current format, so an older file is upgraded the first time it is
    // saved.
    header.version = VAULT_FORMAT_VERSION;
    // A new random nonce for each seal, so the same key never encrypts under a repeated nonce
    // except by chance.
    fill_random(header.payload_nonce);
    header.payload_ciphertext.assign(plaintext.size() + AEAD_TAG_BYTES, 0);
    // Computed only after the version and nonce are set, so the associated data matches the header
    // exactly as it will be written.
    const auto ad = payload_associated_data(header);
    unsigned long long written = 0;
    crypto_aead_xchacha20poly1305_ietf_encrypt(header.payload_ciphertext.data(), &written, plaintext.data(),
        plaintext.size(), ad.data(), ad.size(), nullptr, header.payload_nonce.data(), master_key.data());
    auto bytes = encode_vault_file(header);
    // The caller keeps `header` (it becomes header_), so the ciphertext copy is dropped once it
    // has been encoded.
    header.payload_ciphertext = {};
    auto written_file = write_file_atomically(file, bytes, existing);
    if (!written_file)
        return make_error("Kasa dosyası kaydedilemedi (" + file.string() + "): " + written_file.error());
    return {};
}

// A missing section is created empty first. `replace` overwrites it; any other kind appends, so
// "ab" plus an appended "cd" becomes "abcd". This never fails.
Result<void> apply_change(Sections& sections, const SectionChange& change)
{
    auto found = sections.find(change.section);
    if (found == sections.end())
        found = sections.emplace(std::string(change.section), SecureBytes {}).first;
    if (change.kind == ChangeKind::replace)
        found->second.assign(change.bytes.begin(), change.bytes.end());
    else
        found->second.insert(found->second.end(), change.bytes.begin(), change.bytes.end());
    return {};
}

// sodium_bin2hex writes a terminating NUL, so the buffer has one spare byte, which is then popped.
// A 16-byte id gives 32 hex characters.
std::string hex(const JournalId& id)
{
    std::string out(id.size() * 2 + 1, '\0');
    sodium_bin2hex(out.data(), out.size(), id.data(), id.size());
    out.pop_back();
    return out;
}

// Errors are ignored, including a file that is already gone.
void remove_quietly(const std::filesystem::path& path)
{
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

} // namespace

// Folds a journal into the vault file on its own thread, from the files on disk,
// so requests keep appending to the next journal meanwhile.
class JournalCompactor {
public:
    // Owns its own copies of the keys, so the thread never reads the Vault's members.
    // `fold_records` is how many records of `fold` to replay, and `next` is the journal the
    // rewritten file will point to.
    struct Job {
        std::filesystem::path file;
        std::filesystem::path fold_path;
        SecureBytes master_key;
        JournalKeys keys;
        JournalId fold;
        std::uint64_t fold_records = 0;
        JournalId next;
    };

    // Joins the thread, so the thread never outlives the `this` it captured.
    ~JournalCompactor() { wait(); }

    // The thread stays joinable until wait() joins it. finished() therefore means "done but not
    // yet collected", and both calls are false once it has been joined.
    bool running() const { return thread_.joinable() && !finished_.load(); }
    bool finished() const { return thread_.joinable() && finished_.load(); }

    // wait() joins any earlier thread first, because assigning to a joinable std::thread calls
    // std::terminate.
    void start(Job job)
    {
        wait();
        finished_ = false;
        thread_ = std::thread([this, job = std::move(job)] {
            auto outcome = fold(job);
            std::lock_guard guard(mutex_);
            succeeded_ = outcome.ok();
            finished_ = true;
        });
    }

    // Joins a started fold; true when it succeeded.
    std::optional<bool> wait()
    {
        if (!thread_.joinable())
            return std::nullopt;
        thread_.join();
        std::lock_guard guard(mutex_);
        return succeeded_;
    }

private:
    // Works from the files on disk, not from the Vault's memory. If the vault file no longer
    // points at the journal being folded, because write_whole replaced it, the fold gives up
    // without writing.
    static Result<void> fold(const Job& job)
    {
        auto header = TRY(parse_vault_file(TRY(read_file(job.file, VAULT_MAX_FILE_BYTES))));
        auto payload = TRY(open_payload(header, job.master_key));
        if (payload.journal != job.fold)
            return make_error("kasa dosyası bu arada değişti");
        {
            const auto journal = TRY(read_file(job.fold_path, kMaxJournalFileBytes));
            // Replays exactly the records counted when the next journal was started. Records
            // beyond that count belong to the next journal.
            TRY_VOID(replay_journal(journal, job.keys, job.fold_records,
                [&](const SectionChange& change) { return apply_change(payload.sections, change); }));
        }
        // The rewritten payload points at `next`, so a later open replays only that journal.
        const auto plaintext = encode_named(&job.next, named(payload.sections));
        payload.sections.clear();
        TRY_VOID(seal_and_write(job.file, header, job.master_key, plaintext, ExistingFile::replace));
        // The folded journal is deleted only after the new vault file is in place. If deletion
        // fails, replay_journals later removes it as a journal that no chain leads to.
        remove_quietly(job.fold_path);
        return {};
    }

    std::thread thread_;
    std::atomic<bool> finished_ { false };
    std::mutex mutex_;
    bool succeeded_ = false;
};

// The section holding the vault's identity (32 random bytes, never changed).
constexpr std::string_view kIdentitySection = "vault-identity";

// Journals live beside the vault file: its file name, then ".journal-", then the hex id.
std::string journal_file_prefix(const std::filesystem::path& file)
{
    return file.filename().string() + ".journal-";
}

// The section layout of encode_named without a journal id. decode_sections reads exactly this.
SecureBytes encode_sections(const Sections& sections)
{
    return encode_named(nullptr, named(sections));
}

Result<Sections> decode_sections(std::span<const std::uint8_t> bytes)
{
    std::size_t at = 0;
    // Written as `size - at < count` so the check cannot overflow; `at` never passes
    // `bytes.size()`.
    auto take = [&](std::size_t count) -> std::optional<std::span<const std::uint8_t>> {
        if (bytes.size() - at < count)
            return std::nullopt;
        auto part = bytes.subspan(at, count);
        at += count;
        return part;
    };
    auto number = [&](std::size_t width) -> std::optional<std::uint32_t> {
        auto part = take(width);
        if (!part)
            return std::nullopt;
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < width; ++i)
            value |= static_cast<std::uint32_t>((*part)[i]) << (8 * i);
        return value;
    };
    const auto malformed = make_error("Kasa içeriği okunamadı: bölüm yapısı bozuk.");
    auto count = number(4);
    if (!count)
        return malformed;
    Sections sections;
    for (std::uint32_t i = 0; i < *count; ++i) {
        auto name_length = number(2);
        // Each step runs only if the previous one succeeded, so any short read ends in the single
        // `!data` check.
        auto name = name_length ? take(*name_length) : std::nullopt;
        auto size = name ? number(4) : std::nullopt;
        auto data = size ? take(*size) : std::nullopt;
        if (!data)
            return malformed;
        std::string key(name->begin(), name->end());
        // A duplicate section name is rejected as malformed.
        if (!sections.emplace(std::move(key), SecureBytes(data->begin(), data->end())).second)
            return malformed;
    }
    // Trailing bytes are also malformed: the 15-byte example in encode_named must end with `at`
    // equal to 15.
    if (at != bytes.size())
        return malformed;
    return sections;
}

// The journal keys come from the master key, so a new master key means new journal keys. The
// compactor is kept on the heap so its address, which the fold thread captures, stays put when a
// Vault is moved.
Vault::Vault(std::filesystem::path file, VaultFile header, SecureBytes master_key)
    : file_(std::move(file))
    , header_(std::move(header))
    , master_key_(std::move(master_key))
    , journal_keys_(derive_journal_keys(master_key_))
    , compactor_(std::make_unique<JournalCompactor>())
{ }
// Defaulted here, where JournalCompactor is a complete type, as std::unique_ptr requires for its
// destructor.
Vault::Vault(Vault&&) noexcept = default;
Vault& Vault::operator=(Vault&&) noexcept = default;
Vault::~Vault() = default;

// Makes a new master key and wraps it twice: once under the password, with calibrated KDF
// settings, and once under a new recovery code. It then writes a payload holding only a random
// 32-byte identity section.
Result<CreatedVault> Vault::create(
    const std::filesystem::path& file, std::string_view password, KdfStrength strength)
{
    SecureBytes master_key = new_master_key();

    VaultFile header;
    fill_random(header.password_slot.salt);
    auto password_key = TRY(derive_calibrated_key(as_bytes(password), header.password_slot.salt, strength));
    header.password_slot.kdf = password_key.params;
    TRY_VOID(wrap_master_key(header.password_slot, PASSWORD_SLOT, master_key, password_key.key));

    const auto code = new_recovery_code();
    header.recovery_slot.kdf = recovery_kdf_params(strength);
    TRY_VOID(fill_recovery_slot(header.recovery_slot, code.canonical, master_key));

    // No journal yet: the first recorded change writes the vault whole and starts one.
    SecureBytes identity(32);
    randombytes_buf(identity.data(), identity.size());
    const JournalId none {};
    // ExistingFile::keep is used here, while every later rewrite passes ExistingFile::replace.
    TRY_VOID(seal_and_write(file, header, master_key, encode_named(&none, { { kIdentitySection, identity } }),
        ExistingFile::keep));
    // The new Vault has no active journal, so its first record goes through prepare_journal and
    // save, which creates one.
    Vault vault(file, std::move(header), std::move(master_key));
    vault.sections_.emplace(std::string(kIdentitySection), std::move(identity));
    // `code.shown` is copied into the result before `code` is destroyed and wipes it.
    return CreatedVault { std::move(vault), code.shown };
}

Result<std::optional<Vault>> Vault::open_with_password(
    const std::filesystem::path& file, std::string_view password)
{
    // An empty optional means the password does not unwrap the key. An error means the file could
    // not be read or is damaged.
    return open_slot(file, PASSWORD_SLOT, as_bytes(password));
}

Result<std::optional<Vault>> Vault::open_with_recovery_code(
    const std::filesystem::path& file, std::string_view recovery_code)
{
    // A code that cannot be normalised is treated like a wrong code: an empty optional, not an
    // error.
    auto canonical = normalize_recovery_code(recovery_code);
    if (!canonical) {
        // Still read the file, so a damaged vault is reported as such.
        (void)TRY(read_file(file, VAULT_MAX_FILE_BYTES));
        return std::optional<Vault> {};
    }
    auto opened = open_slot(file, RECOVERY_SLOT, as_bytes(*canonical));
    wipe(*canonical);
    return opened;
}

// The slot index chooses both the key slot and the value passed to unwrap_master_key, so each
// secret only ever opens its own slot.
Result<std::optional<Vault>> Vault::open_slot(
    const std::filesystem::path& file, std::uint8_t slot_index, std::span<const std::uint8_t> secret)
{
    auto bytes = read_file(file, VAULT_MAX_FILE_BYTES);
    if (!bytes)
        return make_error("Kasa dosyası okunamadı (" + file.string() + "): " + bytes.error());
    auto header = TRY(parse_vault_file(*bytes));
    *bytes = {};
    const KeySlot& slot = slot_index == PASSWORD_SLOT ? header.password_slot : header.recovery_slot;
    const auto derived = TRY(derive_key(secret, slot.salt, slot.kdf));
    SecureBytes master_key;
    // A wrong secret gives an empty optional. Failures after this point are errors, because the
    // key has already been accepted.
    if (!unwrap_master_key(slot, slot_index, derived, master_key))
        return std::optional<Vault> {};

    auto payload = TRY(open_payload(header, master_key));
    header.payload_ciphertext = {};
    Vault vault(file, std::move(header), std::move(master_key));
    vault.sections_ = std::move(payload.sections);
    // Newly created and version-1 vaults name no journal and are opened from the payload alone.
    if (!is_unset(payload.journal))
        TRY_VOID(vault.replay_journals(payload.journal));
    (void)vault.start_compaction_if_due(); // a fold that a restart interrupted
    return std::optional<Vault>(std::move(vault));
}

std::filesystem::path Vault::journal_path(const JournalId& id) const
{
    return file_.parent_path() / (journal_file_prefix(file_) + hex(id));
}

// Scans the folder for journal files and keeps those whose header parses under this vault's
// journal keys. Other headers are skipped, unless the file has the head journal's own name. The
// head is the file whose id is `first`, and `next` is the one whose previous id is `first`. For
// example, if `next` says the head had 500 records when it started, the head is replayed for
// exactly 500 records and `next` is replayed to its end.
Result<void> Vault::replay_journals(const JournalId& first)
{
    struct Found {
        std::filesystem::path path;
        JournalHeader header;
        std::vector<std::uint8_t> bytes;
    };
    std::vector<Found> found;
    const std::string prefix = journal_file_prefix(file_);
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(file_.parent_path(), error)) {
        const auto name = entry.path().filename().string();
        // Names containing ".tmp-" are skipped.
        if (!name.starts_with(prefix) || name.find(".tmp-") != std::string::npos)
            continue;
        auto bytes = read_file(entry.path(), kMaxJournalFileBytes);
        if (!bytes)
            return make_error("Kasa günlüğü okunamadı (" + entry.path().string() + "): " + bytes.error());
        const auto header = parse_journal_header(*bytes, journal_keys_);
        if (header)
            found.push_back({ entry.path(), *header, std::move(*bytes) });
        else if (name == prefix + hex(first))
            return make_error(
                "Kasa günlüğünün başlığı bozuk ya da bu kasaya ait değil: " + entry.path().string());
    }
    // An error while listing the folder fails the open, since a missing journal could not be told
    // apart from an unreadable one.
    if (error)
        return make_error("Kasa klasörü okunamadı: " + error.message());
    auto with_id = [&](auto predicate) -> const Found* {
        for (const auto& f : found)
            if (predicate(f.header))
                return &f;
        return nullptr;
    };
    const Found* head = with_id([&](const JournalHeader& h) { return h.id == first; });
    if (head == nullptr)
        return make_error("Kasa günlüğü bulunamadı (" + journal_path(first).string()
            + "). Kasa dosyası yanındaki günlük dosyası olmadan açılamaz; yedekten geri yüklediyseniz onu da "
              "geri "
              "yükleyin.");
    const Found* next = with_id([&](const JournalHeader& h) { return h.previous == first; });

    auto apply = [this](const SectionChange& change) { return apply_change(sections_, change); };
    auto replay_file = [&](const Found& f, std::optional<std::uint64_t> limit) -> Result<JournalReplay> {
        auto replayed = replay_journal(f.bytes, journal_keys_, limit, apply);
        if (!replayed)
            return make_error(replayed.error() + ": " + f.path.string()
                + ". Kasa açılmadı ve hiçbir dosya değiştirilmedi.");
        return replayed;
    };
    const auto first_replay
        = TRY(replay_file(*head, next ? std::optional(next->header.previous_records) : std::nullopt));
    // The active journal after opening is `next` if there is one, otherwise the head.
    const Found& last = next ? *next : *head;
    const auto last_replay = next ? TRY(replay_file(*next, std::nullopt)) : first_replay;

    // Everything checked: only now cut a torn tail and clear journals no chain leads to.
    auto file = TRY(AppendOnlyFile::open(last.path, last_replay.valid_bytes));
    journal_.emplace(ActiveJournal { last.header.id, last_replay.records, std::move(file) });
    // The vault file still points at `first`, so the fold from it into `next` never finished and
    // is remembered as pending.
    if (next)
        pending_ = PendingFold { first, next->header.previous_records };
    for (const auto& f : found)
        if (&f != head && &f != next)
            remove_quietly(f.path);
    return {};
}

// Replaces the master key, giving the password slot a new salt (its KDF parameters are kept) and
// issuing a new recovery code. Journals are keyed from the master key, so everything is rewritten
// through write_whole, which starts a journal under the new keys and retires the old ones.
Result<std::string> Vault::replace_secrets(std::string_view new_password)
{
    VaultFile header = header_;
    SecureBytes master_key = new_master_key();
    fill_random(header.password_slot.salt);
    const auto password_key
        = TRY(derive_key(as_bytes(new_password), header.password_slot.salt, header.password_slot.kdf));
    TRY_VOID(wrap_master_key(header.password_slot, PASSWORD_SLOT, master_key, password_key));
    const auto code = new_recovery_code();
    TRY_VOID(fill_recovery_slot(header.recovery_slot, code.canonical, master_key));
    TRY_VOID(write_whole(std::move(header), std::move(master_key), ExistingFile::replace));
    return std::string(code.shown);
}

// Returns false without writing when the slot's parameters already meet the floor for `strength`.
// Otherwise it re-derives the key with new calibrated parameters, rewraps the same master key and
// rewrites the vault.
Result<bool> Vault::strengthen_password_slot(std::string_view password, KdfStrength strength)
{
    if (!below_password_floor(header_.password_slot.kdf, strength))
        return false;
    VaultFile header = header_;
    fill_random(header.password_slot.salt);
    auto key = TRY(derive_calibrated_key(as_bytes(password), header.password_slot.salt, strength));
    header.password_slot.kdf = key.params;
    TRY_VOID(wrap_master_key(header.password_slot, PASSWORD_SLOT, master_key_, key.key));
    TRY_VOID(write_whole(std::move(header), SecureBytes(master_key_), ExistingFile::replace));
    return true;
}

// True only if the password unwraps the slot and yields the same master key as the open vault. The
// keys are compared with sodium_memcmp, which takes the same time whatever the contents.
Result<bool> Vault::password_opens(std::string_view password) const
{
    const KeySlot& slot = header_.password_slot;
    const auto derived = TRY(derive_key(as_bytes(password), slot.salt, slot.kdf));
    SecureBytes key;
    return unwrap_master_key(slot, PASSWORD_SLOT, derived, key)
        && sodium_memcmp(key.data(), master_key_.data(), key.size()) == 0;
}

// Derives a 32-byte subkey from the identity section with crypto_kdf. The same `subkey_id` and
// 8-character `context` give the same key for as long as the identity stays unchanged.
SecureBytes Vault::side_key(std::uint64_t subkey_id, const char (&context)[9])
{
    // A missing identity, or one of the wrong length, is replaced with new random bytes and
    // recorded through the journal. On success, record() itself stores the identity in sections_.
    if (!has_section(kIdentitySection) || section(kIdentitySection).size() != crypto_kdf_KEYBYTES) {
        SecureBytes identity(32);
        randombytes_buf(identity.data(), identity.size());
        const SectionChange change { kIdentitySection, ChangeKind::replace, identity };
        if (!prepare_journal() || !record({ &change, 1 }))
            section(kIdentitySection) = std::move(identity); // kept by the next whole save
    }
    const SecureBytes& identity = section(kIdentitySection);
    SecureBytes key(32);
    crypto_kdf_derive_from_key(key.data(), key.size(), subkey_id, context, identity.data());
    return key;
}

// Reading a missing name creates an empty section in memory, which later whole saves include.
SecureBytes& Vault::section(std::string_view name)
{
    auto found = sections_.find(name);
    if (found == sections_.end())
        found = sections_.emplace(std::string(name), SecureBytes {}).first;
    return found->second;
}

// Delegated sections count as present, even though sections_ holds no copy of them.
bool Vault::has_section(std::string_view name) const
{
    return sections_.find(name) != sections_.end() || delegated_.find(name) != delegated_.end();
}

// Drops the stored copy of the section. Whole saves then take its bytes from `current()`, and
// record() no longer applies changes to it.
void Vault::delegate_section(std::string_view name, std::function<SecureBytes()> current)
{
    if (auto found = sections_.find(name); found != sections_.end())
        sections_.erase(found);
    delegated_.insert_or_assign(std::string(name), std::move(current));
}

Result<void> Vault::save()
{
    return write_whole(header_, SecureBytes(master_key_), ExistingFile::replace);
}

// The new journal file holds only a header with no previous journal and zero records. It is
// written before the vault file that names it, so the vault file never points at a journal that
// does not exist; if the vault write fails, the journal file is removed again.
Result<void> Vault::write_whole(VaultFile header, SecureBytes master_key, ExistingFile existing)
{
    // A fold writes the vault file too: let it finish first, or it would put older contents back.
    if (compactor_->wait().value_or(false))
        pending_.reset();
    JournalKeys keys = derive_journal_keys(master_key);
    const JournalId id = new_journal_id();
    const auto journal_file = journal_path(id);
    TRY_VOID(
        write_file_atomically(journal_file, encode_journal_header({ id, {}, 0 }, keys), ExistingFile::keep));

    std::vector<SecureBytes> produced;
    produced.reserve(delegated_.size());
    std::vector<NamedBytes> all = named(sections_);
    for (const auto& [name, current] : delegated_) {
        produced.push_back(current());
        all.push_back({ name, produced.back() });
    }
    // Delegated sections are appended after the stored ones, so the list is sorted by name to
    // interleave them into a single order.
    std::sort(
        all.begin(), all.end(), [](const NamedBytes& a, const NamedBytes& b) { return a.name < b.name; });
    const auto plaintext = encode_named(&id, all);
    // The delegated bytes are released as soon as they have been encoded.
    produced.clear();
    if (auto written = seal_and_write(file_, header, master_key, plaintext, existing); !written) {
        remove_quietly(journal_file);
        return written;
    }
    // From here the new file is the vault: adopt it even if the journal cannot be opened
    // (then the next record writes everything again).
    std::vector<JournalId> retired;
    // The old active and pending journals are deleted only after the new state has been adopted.
    if (journal_)
        retired.push_back(journal_->id);
    if (pending_)
        retired.push_back(pending_->id);
    journal_.reset();
    pending_.reset();
    header_ = std::move(header);
    master_key_ = std::move(master_key);
    journal_keys_ = std::move(keys);
    // If the new journal cannot be opened, `journal_` stays empty, and the next prepare_journal
    // saves the whole vault again.
    if (auto file = AppendOnlyFile::open(journal_file, JOURNAL_HEADER_BYTES))
        journal_.emplace(ActiveJournal { id, 0, std::move(*file) });
    for (const auto& old : retired)
        remove_quietly(journal_path(old));
    return {};
}

// Collects a finished fold, drops a journal whose file reports itself broken, and, when there is
// no usable journal, writes the whole vault, which starts a new one. It fails only if even that
// leaves no journal open.
Result<void> Vault::prepare_journal()
{
    adopt_finished_compaction();
    if (journal_ && journal_->file.broken())
        journal_.reset(); // a sync failed: what it held is written whole below
    if (!journal_)
        TRY_VOID(save());
    if (!journal_)
        return make_error("Kasa günlüğü açılamadı.");
    return {};
}

Result<void> Vault::record(std::span<const SectionChange> changes, Durable durable)
{
    TRY_VOID(prepare_journal());
    // Sealed with the journal's id and the number of records already written to it.
    const auto bytes = seal_journal_record(changes, journal_keys_, journal_->id, journal_->records);
    if (auto written = journal_->file.write(bytes); !written) {
        // The file may hold part of the record: start a new journal with the next change.
        journal_.reset();
        return make_error("Kasa günlüğüne yazılamadı: " + written.error());
    }
    // The count rises only after a complete write, so it always matches the records actually in
    // the file.
    ++journal_->records;
    // Without before_return, the record may still await its sync when this returns;
    // unsynced_changes() exposes that.
    if (durable == Durable::before_return) {
        if (auto synced = journal_->file.sync_point().wait(); !synced) {
            // Not applied; the next change writes the whole vault, without it.
            journal_.reset();
            return make_error("Kasa günlüğüne yazılamadı: " + synced.error());
        }
    }
    // Memory is updated only after the write, and the sync when one was asked for, has succeeded.
    // Delegated sections are skipped because their owner holds their state.
    for (const auto& change : changes)
        if (delegated_.find(change.section) == delegated_.end())
            (void)apply_change(sections_, change);
    (void)start_compaction_if_due(); // the record is safe; a fold that cannot start is tried later
    return {};
}

// Does nothing until the thread has finished. After a failure, the retry point is one sixteenth of
// the record limit further on, but at least one record: with a limit of 4096 it is 256 records
// later, and with a limit of 10 it is 1 record later.
void Vault::adopt_finished_compaction()
{
    if (!compactor_->finished())
        return;
    if (compactor_->wait().value_or(false))
        pending_.reset();
    else if (journal_) // failed (a full disk?): try again a little later, not on every record
        fold_retry_at_ = journal_->records + std::max<std::uint64_t>(1, limits_.records / 16);
}

// With nothing pending, a fold starts only when the active journal reaches the byte or record
// limit. The active journal then moves to a new file chained after the current one, which becomes
// pending. With a fold already pending, from an earlier failure or from opening, the fold is
// retried once the retry point is reached.
Result<void> Vault::start_compaction_if_due()
{
    if (!journal_ || compactor_->running())
        return {};
    adopt_finished_compaction();
    if (pending_ && journal_->records < fold_retry_at_)
        return {};
    if (!pending_) {
        if (journal_->file.size() < limits_.bytes && journal_->records < limits_.records)
            return {};
        // Requests go on into a new journal that continues this one; the fold
        // then makes the vault file continue with the new journal. The new one
        // counts this one's records, so they must all be on disk first.
        TRY_VOID(journal_->file.sync_point().wait());
        const JournalHeader next { new_journal_id(), journal_->id, journal_->records };
        const auto path = journal_path(next.id);
        TRY_VOID(write_file_atomically(path, encode_journal_header(next, journal_keys_), ExistingFile::keep));
        auto file = AppendOnlyFile::open(path, JOURNAL_HEADER_BYTES);
        if (!file) {
            remove_quietly(path);
            return make_error(file.error());
        }
        pending_ = PendingFold { journal_->id, journal_->records };
        journal_.emplace(ActiveJournal { next.id, 0, std::move(*file) });
    }
    // The job gets its own copies of the master key and journal keys, so the thread shares no key
    // memory with the Vault.
    compactor_->start(JournalCompactor::Job { file_, journal_path(pending_->id), SecureBytes(master_key_),
        JournalKeys { SecureBytes(journal_keys_.seal), SecureBytes(journal_keys_.tag) }, pending_->id,
        pending_->records, journal_->id });
    return {};
}

// std::nullopt when there is no journal or everything written to it is already on disk. Otherwise
// it returns a sync point the caller can wait on.
std::optional<AppendOnlyFile::SyncPoint> Vault::unsynced_changes() const
{
    if (!journal_ || journal_->file.everything_durable())
        return std::nullopt;
    return journal_->file.sync_point();
}

// Blocks until any started fold is joined. Only a successful fold clears the pending journal.
void Vault::wait_for_compaction()
{
    if (compactor_->wait().value_or(false))
        pending_.reset();
}

} // namespace saklavar::core
