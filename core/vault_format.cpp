/*
 * Turns a VaultFile into its on-disk bytes and back, and wraps or unwraps the master key inside a
 * key slot. Writer and Reader append or consume little-endian integers and raw byte runs.
 * write_header is shared by encode_vault_file and payload_associated_data, so the payload is bound
 * to exactly the header bytes that precede it in the file. Parsing checks the magic, then the
 * version, then the trailing checksum, and only then reads fields. Each slot's wrapped key is
 * bound to its slot index and KDF fields through AEAD associated data.
 */
#include "core/vault_format.h"

#include <sodium.h>

#include <algorithm>
#include <cstring>

namespace saklavar::core {
namespace {

// Appends to a vector the caller owns, which must outlive the Writer.
class Writer {
public:
    explicit Writer(std::vector<std::uint8_t>& out)
        : out_(out)
    { }
    void bytes(std::span<const std::uint8_t> data) { out_.insert(out_.end(), data.begin(), data.end()); }
    // Little-endian whatever the host: 513 as a u16 becomes 01 02.
    template <typename Int> void integer(Int value)
    {
        for (std::size_t i = 0; i < sizeof(Int); ++i)
            out_.push_back(static_cast<std::uint8_t>(static_cast<std::uint64_t>(value) >> (8 * i)));
    }

private:
    std::vector<std::uint8_t>& out_;
};

class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> data)
        : data_(data)
    { }
    // On too few bytes it returns false and leaves the position where it was, so a failed read
    // consumes nothing.
    bool bytes(std::span<std::uint8_t> into)
    {
        if (data_.size() - position_ < into.size())
            return false;
        std::copy_n(data_.begin() + static_cast<std::ptrdiff_t>(position_), into.size(), into.begin());
        position_ += into.size();
        return true;
    }
    template <typename Int> bool integer(Int& value)
    {
        if (data_.size() - position_ < sizeof(Int))
            return false;
        // Assembled through a 64-bit accumulator, lowest byte first: 01 02 read as a u16 gives
        // 513.
        std::uint64_t accumulated = 0;
        for (std::size_t i = 0; i < sizeof(Int); ++i)
            accumulated |= static_cast<std::uint64_t>(data_[position_ + i]) << (8 * i);
        value = static_cast<Int>(accumulated);
        position_ += sizeof(Int);
        return true;
    }
    std::size_t remaining() const { return data_.size() - position_; }

private:
    std::span<const std::uint8_t> data_;
    std::size_t position_ = 0;
};

// The fields that govern key derivation. They go into both the file header and a slot's associated
// data, so altering the cost or salt in the file makes unwrapping fail.
void write_slot_fields(Writer& w, const KeySlot& slot)
{
    w.integer<std::uint8_t>(KDF_ID_ARGON2ID13);
    w.integer<std::uint32_t>(slot.kdf.opslimit);
    w.integer<std::uint64_t>(slot.kdf.memlimit);
    w.bytes(slot.salt);
}

void write_header(Writer& w, const VaultFile& file)
{
    w.bytes(VAULT_MAGIC);
    w.integer<std::uint16_t>(file.version);
    w.integer<std::uint16_t>(0);
    // Password slot first, then recovery slot, the order read_slot is called in when parsing. Each
    // slot is 101 bytes, so with the 12 bytes before them, the 24-byte nonce and the 4-byte
    // length, the header is 242 bytes.
    for (const KeySlot* slot : { &file.password_slot, &file.recovery_slot }) {
        write_slot_fields(w, *slot);
        w.bytes(slot->nonce);
        w.bytes(slot->wrapped_key);
    }
    w.bytes(file.payload_nonce);
    // Written as a u32; parse_vault_file requires it to match the bytes that remain exactly.
    w.integer<std::uint32_t>(static_cast<std::uint32_t>(file.payload_ciphertext.size()));
}

bool read_slot(Reader& r, KeySlot& slot)
{
    std::uint8_t kdf_id = 0;
    // Short-circuits on the first failure, so an unknown KDF id is refused before any cost field
    // is read.
    return r.integer(kdf_id) && kdf_id == KDF_ID_ARGON2ID13 && r.integer(slot.kdf.opslimit)
        && r.integer(slot.kdf.memlimit) && r.bytes(slot.salt) && r.bytes(slot.nonce)
        && r.bytes(slot.wrapped_key);
}

constexpr const char* kDamaged = "Kasa dosyası bozuk ya da eksik yazılmış.";

} // namespace

std::vector<std::uint8_t> slot_associated_data(const KeySlot& slot, std::uint8_t slot_index)
{
    std::vector<std::uint8_t> ad;
    ad.reserve(64);
    Writer w(ad);
    w.bytes(VAULT_MAGIC);
    // The slot layout is the same in every file version, so a slot stays bound to 1.
    w.integer<std::uint16_t>(VAULT_FORMAT_VERSION_WITHOUT_JOURNAL);
    // The index keeps a wrapped key from opening when moved into the other slot: its associated
    // data would differ and the AEAD tag check fails.
    w.integer<std::uint8_t>(slot_index);
    write_slot_fields(w, slot);
    return ad;
}

std::vector<std::uint8_t> payload_associated_data(const VaultFile& file)
{
    std::vector<std::uint8_t> ad;
    Writer w(ad);
    write_header(w, file);
    return ad;
}

std::vector<std::uint8_t> encode_vault_file(const VaultFile& file)
{
    std::vector<std::uint8_t> out;
    Writer w(out);
    write_header(w, file);
    w.bytes(file.payload_ciphertext);
    std::array<std::uint8_t, VAULT_CHECKSUM_BYTES> checksum {};
    // Unkeyed BLAKE2b over header and ciphertext, computed before it is appended, so it never
    // covers itself.
    crypto_generichash(checksum.data(), checksum.size(), out.data(), out.size(), nullptr, 0);
    w.bytes(checksum);
    return out;
}

Result<VaultFile> parse_vault_file(std::span<const std::uint8_t> bytes)
{
    if (bytes.size() < VAULT_MAGIC.size()
        || !std::equal(VAULT_MAGIC.begin(), VAULT_MAGIC.end(), bytes.begin()))
        return make_error("Kasa dosyası tanınmıyor: bu dosya bir Nirvel kasası değil.");
    Reader r(bytes.subspan(VAULT_MAGIC.size()));
    std::uint16_t version = 0;
    std::uint16_t reserved = 0;
    if (!r.integer(version))
        return make_error(kDamaged);
    // The version is judged before the checksum, so a file of an unreadable version gets the
    // version message rather than the damaged one.
    if (version != VAULT_FORMAT_VERSION && version != VAULT_FORMAT_VERSION_WITHOUT_JOURNAL)
        return make_error(
            "Kasa dosyasının biçim sürümü (" + std::to_string(version) + ") bu sürümle açılamıyor.");
    if (bytes.size() < VAULT_CHECKSUM_BYTES + VAULT_MAGIC.size())
        return make_error(kDamaged);
    const auto body = bytes.first(bytes.size() - VAULT_CHECKSUM_BYTES);
    std::array<std::uint8_t, VAULT_CHECKSUM_BYTES> expected {};
    crypto_generichash(expected.data(), expected.size(), body.data(), body.size(), nullptr, 0);
    // sodium_memcmp takes the same time wherever the bytes differ.
    if (sodium_memcmp(expected.data(), bytes.data() + body.size(), VAULT_CHECKSUM_BYTES) != 0)
        return make_error(kDamaged);

    VaultFile file;
    file.version = version;
    std::uint32_t payload_length = 0;
    // Fields are read only after the checksum matched. Example: a 100-byte payload makes a
    // 374-byte file; after the 242-byte header, 132 bytes must remain, which is 100 plus the
    // checksum. A payload shorter than one AEAD tag cannot be valid ciphertext.
    if (!r.integer(reserved) || reserved != 0 || !read_slot(r, file.password_slot)
        || !read_slot(r, file.recovery_slot) || !r.bytes(file.payload_nonce) || !r.integer(payload_length)
        || r.remaining() != static_cast<std::size_t>(payload_length) + VAULT_CHECKSUM_BYTES
        || payload_length < AEAD_TAG_BYTES)
        return make_error(kDamaged);
    // Reached only with an intact checksum, so this error means the fields are well formed but
    // their KDF settings are refused.
    if (!kdf_params_acceptable(file.password_slot.kdf) || !kdf_params_acceptable(file.recovery_slot.kdf))
        return make_error("Kasa dosyasındaki anahtar türetme ayarları geçersiz; dosya bozuk olabilir.");
    // Copied, not zero-filled first and read into: a large vault is read at every unlock.
    const auto payload = bytes.subspan(bytes.size() - VAULT_CHECKSUM_BYTES - payload_length, payload_length);
    // The payload is cut from the end of the buffer rather than read through the Reader; the
    // exact-length check above places it right before the checksum.
    file.payload_ciphertext.assign(payload.begin(), payload.end());
    return file;
}

Result<void> wrap_master_key(KeySlot& slot, std::uint8_t slot_index, std::span<const std::uint8_t> master_key,
    std::span<const std::uint8_t> derived_key)
{
    // Lengths are checked before anything is written, so on error the slot is left untouched.
    if (master_key.size() != MASTER_KEY_BYTES
        || derived_key.size() != crypto_aead_xchacha20poly1305_ietf_KEYBYTES)
        return make_error("anahtar uzunluğu geçersiz");
    // A new random nonce on each wrap. The slot's kdf and salt must already be set, because the
    // associated data is built from them.
    randombytes_buf(slot.nonce.data(), slot.nonce.size());
    const auto ad = slot_associated_data(slot, slot_index);
    unsigned long long written = 0;
    // The output fills wrapped_key exactly: 32 key bytes plus the 16-byte tag.
    crypto_aead_xchacha20poly1305_ietf_encrypt(slot.wrapped_key.data(), &written, master_key.data(),
        master_key.size(), ad.data(), ad.size(), nullptr, slot.nonce.data(), derived_key.data());
    return {};
}

bool unwrap_master_key(const KeySlot& slot, std::uint8_t slot_index,
    std::span<const std::uint8_t> derived_key, SecureBytes& master_key)
{
    if (derived_key.size() != crypto_aead_xchacha20poly1305_ietf_KEYBYTES)
        return false;
    // Sized to the key length so decryption can write into it.
    master_key.assign(MASTER_KEY_BYTES, 0);
    const auto ad = slot_associated_data(slot, slot_index);
    unsigned long long written = 0;
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(master_key.data(), &written, nullptr,
            slot.wrapped_key.data(), slot.wrapped_key.size(), ad.data(), ad.size(), slot.nonce.data(),
            derived_key.data())
        != 0) {
        // On failure the caller gets an empty key, not 32 zero bytes.
        master_key.clear();
        return false;
    }
    return true;
}

} // namespace saklavar::core
