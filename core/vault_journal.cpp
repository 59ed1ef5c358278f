/*
 * Builds and reads the journal that follows the vault file: a tagged header naming the journal and
 * its predecessor, then length-prefixed encrypted records. Two keys come from the master key, one
 * to tag the header and each record's length, one to encrypt the record. Writing and replaying
 * both derive a record's tag and associated data from the journal id and its sequence number, so
 * seal_journal_record must be given the count of records already in that journal. replay_journal
 * decrypts records in order and hands each decoded section change to the caller's callback.
 */
#include "core/vault_journal.h"

#include <sodium.h>

#include <algorithm>
#include <cstring>

namespace saklavar::core {
namespace {

constexpr std::array<std::uint8_t, 8> kMagic = { 'N', 'R', 'V', 'J', 'R', 'N', 'L', 0 };
constexpr std::uint16_t kVersion = 1;
constexpr std::size_t kTagBytes = 16;
constexpr std::size_t kNonceBytes = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
constexpr std::size_t kAeadTagBytes = crypto_aead_xchacha20poly1305_ietf_ABYTES;
// The fixed part before each ciphertext: a 4-byte length, a 16-byte tag and a 24-byte nonce, 44
// bytes in all.
constexpr std::size_t kRecordHead = 4 + kTagBytes + kNonceBytes;
// Far above any record the core writes (one request's new values).
constexpr std::uint32_t kMaxRecordBytes = 64u * 1024 * 1024;
constexpr const char kDamaged[] = "Kasa günlüğünde bozuk bir kayıt var";

// Little-endian: put<std::uint16_t> of 513 appends 01 02. get does no bounds check; its callers
// check the size first.
template <typename Int> void put(std::vector<std::uint8_t>& out, Int value)
{
    for (std::size_t i = 0; i < sizeof(Int); ++i)
        out.push_back(static_cast<std::uint8_t>(static_cast<std::uint64_t>(value) >> (8 * i)));
}

template <typename Int> Int get(std::span<const std::uint8_t> bytes, std::size_t at)
{
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < sizeof(Int); ++i)
        value |= static_cast<std::uint64_t>(bytes[at + i]) << (8 * i);
    return static_cast<Int>(value);
}

// BLAKE2b keyed with the tag key and cut to 16 bytes, so only this vault's keys produce a matching
// tag.
std::array<std::uint8_t, kTagBytes> keyed_tag(std::span<const std::uint8_t> data, const JournalKeys& keys)
{
    std::array<std::uint8_t, kTagBytes> tag {};
    crypto_generichash(tag.data(), tag.size(), data.data(), data.size(), keys.tag.data(), keys.tag.size());
    return tag;
}

// Reserving first keeps g++ 12 from a false -Warray-bounds on the inserts that follow.
std::vector<std::uint8_t> starting_with_magic()
{
    std::vector<std::uint8_t> out;
    out.reserve(JOURNAL_HEADER_BYTES);
    out.insert(out.end(), kMagic.begin(), kMagic.end());
    return out;
}

// Unlike the AEAD associated data, this includes the length, so the length field can be
// authenticated before it is trusted to size the ciphertext.
std::vector<std::uint8_t> record_bound_data(const JournalId& id, std::uint64_t sequence, std::uint32_t length)
{
    auto ad = starting_with_magic();
    ad.insert(ad.end(), id.begin(), id.end());
    put<std::uint64_t>(ad, sequence);
    put<std::uint32_t>(ad, length);
    return ad;
}

std::vector<std::uint8_t> record_associated_data(const JournalId& id, std::uint64_t sequence)
{
    auto ad = starting_with_magic();
    ad.insert(ad.end(), id.begin(), id.end());
    put<std::uint64_t>(ad, sequence);
    return ad;
}

bool all_zero(std::span<const std::uint8_t> bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; });
}

// Walks a decrypted record change by change. Example: appending the byte 07 to section "ab" takes
// 10 bytes, 01 02 00 'a' 'b' 01 00 00 00 07. Each length is checked against what remains before it
// is used, and a kind other than 1 or 2 is refused.
Result<void> for_each_change(
    std::span<const std::uint8_t> plain, const std::function<Result<void>(const SectionChange&)>& apply)
{
    std::size_t at = 0;
    while (at < plain.size()) {
        if (plain.size() - at < 3)
            return make_error(kDamaged);
        const auto kind = plain[at];
        const auto name_size = get<std::uint16_t>(plain, at + 1);
        at += 3;
        if (plain.size() - at < name_size + 4u || (kind != 1 && kind != 2))
            return make_error(kDamaged);
        // The name and bytes point into plain, which replay_journal frees after each record, so
        // apply must copy whatever it keeps.
        const std::string_view name(reinterpret_cast<const char*>(plain.data() + at), name_size);
        at += name_size;
        const auto size = get<std::uint32_t>(plain, at);
        at += 4;
        if (plain.size() - at < size)
            return make_error(kDamaged);
        // A failing apply stops the walk, and its error is returned as is.
        TRY_VOID(apply(SectionChange { name, static_cast<ChangeKind>(kind), plain.subspan(at, size) }));
        at += size;
    }
    return {};
}

} // namespace

// Draws again while the id is all zero, because is_unset treats that value as no journal, as in
// the previous field of a journal that starts from the vault file.
JournalId new_journal_id()
{
    JournalId id {};
    while (is_unset(id))
        randombytes_buf(id.data(), id.size());
    return id;
}

bool is_unset(const JournalId& id)
{
    return all_zero(id);
}

JournalKeys derive_journal_keys(std::span<const std::uint8_t> master_key)
{
    JournalKeys keys { SecureBytes(crypto_aead_xchacha20poly1305_ietf_KEYBYTES), SecureBytes(32) };
    // The same master key and context with subkey ids 1 and 2 give two independent keys;
    // master_key must hold crypto_kdf_KEYBYTES bytes.
    crypto_kdf_derive_from_key(keys.seal.data(), keys.seal.size(), 1, "NRVJRNL1", master_key.data());
    crypto_kdf_derive_from_key(keys.tag.data(), keys.tag.size(), 2, "NRVJRNL1", master_key.data());
    return keys;
}

std::vector<std::uint8_t> encode_journal_header(const JournalHeader& header, const JournalKeys& keys)
{
    // Offsets: magic 0, version 8, reserved 10, id 12, previous 28, previous_records 44, tag 52,
    // giving 68 bytes in all, which is JOURNAL_HEADER_BYTES.
    auto out = starting_with_magic();
    put<std::uint16_t>(out, kVersion);
    put<std::uint16_t>(out, 0);
    out.insert(out.end(), header.id.begin(), header.id.end());
    out.insert(out.end(), header.previous.begin(), header.previous.end());
    put<std::uint64_t>(out, header.previous_records);
    const auto tag = keyed_tag(out, keys);
    out.insert(out.end(), tag.begin(), tag.end());
    return out;
}

std::optional<JournalHeader> parse_journal_header(
    std::span<const std::uint8_t> bytes, const JournalKeys& keys)
{
    if (bytes.size() < JOURNAL_HEADER_BYTES || !std::equal(kMagic.begin(), kMagic.end(), bytes.begin()))
        return std::nullopt;
    const auto body = bytes.first(JOURNAL_HEADER_BYTES - kTagBytes);
    const auto tag = keyed_tag(body, keys);
    // The tag is checked first. A header from another vault, a damaged one and one of another
    // version all give nullopt.
    if (sodium_memcmp(tag.data(), bytes.data() + body.size(), kTagBytes) != 0
        || get<std::uint16_t>(bytes, 8) != kVersion)
        return std::nullopt;
    JournalHeader header;
    std::copy_n(bytes.begin() + 12, JOURNAL_ID_BYTES, header.id.begin());
    std::copy_n(bytes.begin() + 28, JOURNAL_ID_BYTES, header.previous.begin());
    header.previous_records = get<std::uint64_t>(bytes, 44);
    return header;
}

std::vector<std::uint8_t> seal_journal_record(std::span<const SectionChange> changes, const JournalKeys& keys,
    const JournalId& id, std::uint64_t sequence)
{
    SecureBytes plain;
    for (const auto& change : changes) {
        plain.push_back(static_cast<std::uint8_t>(change.kind));
        plain.push_back(static_cast<std::uint8_t>(change.section.size()));
        plain.push_back(static_cast<std::uint8_t>(change.section.size() >> 8));
        plain.insert(plain.end(), change.section.begin(), change.section.end());
        for (int i = 0; i < 4; ++i)
            plain.push_back(static_cast<std::uint8_t>(change.bytes.size() >> (8 * i)));
        plain.insert(plain.end(), change.bytes.begin(), change.bytes.end());
    }
    // The ciphertext length includes the AEAD tag: ten plaintext bytes give 26, which makes a
    // 70-byte record with the 44-byte head.
    const auto length = static_cast<std::uint32_t>(plain.size() + kAeadTagBytes);
    std::vector<std::uint8_t> out;
    out.reserve(kRecordHead + length);
    put<std::uint32_t>(out, length);
    // The tag binds the length to this journal and sequence number, so replay can tell a damaged
    // length from a record cut short.
    const auto tag = keyed_tag(record_bound_data(id, sequence, length), keys);
    out.insert(out.end(), tag.begin(), tag.end());
    std::array<std::uint8_t, kNonceBytes> nonce {};
    // A fresh random nonce for each record, stored in the clear after the tag.
    randombytes_buf(nonce.data(), nonce.size());
    out.insert(out.end(), nonce.begin(), nonce.end());
    const std::size_t at = out.size();
    out.resize(at + length);
    const auto ad = record_associated_data(id, sequence);
    unsigned long long written = 0;
    crypto_aead_xchacha20poly1305_ietf_encrypt(out.data() + at, &written, plain.data(), plain.size(),
        ad.data(), ad.size(), nullptr, nonce.data(), keys.seal.data());
    return out;
}

Result<JournalReplay> replay_journal(std::span<const std::uint8_t> file, const JournalKeys& keys,
    std::optional<std::uint64_t> limit, const std::function<Result<void>(const SectionChange&)>& apply)
{
    const auto header = parse_journal_header(file, keys);
    if (!header)
        return make_error("Kasa günlüğünün başlığı bozuk ya da bu kasaya ait değil");
    JournalReplay replay;
    std::size_t at = JOURNAL_HEADER_BYTES;
    // Stops at the end of the file, or once limit records have been applied; bytes past that point
    // are not read.
    while (at < file.size() && (!limit || replay.records < *limit)) {
        const auto rest = file.subspan(at);
        // A crash during an append leaves a prefix of a record, or (after a power
        // loss) zeros where the data never arrived.
        if (rest.size() < kRecordHead || all_zero(rest)) {
            // Either case ends the replay without error, and valid_bytes then marks the end of the
            // last whole record.
            replay.torn_tail = true;
            break;
        }
        const auto length = get<std::uint32_t>(rest, 0);
        const auto tag = keyed_tag(record_bound_data(header->id, replay.records, length), keys);
        // The tag is checked before the length is trusted. A mismatch here, or a length below 16
        // or above kMaxRecordBytes, is damage rather than a torn tail. Error messages count
        // records from 1.
        if (sodium_memcmp(tag.data(), rest.data() + 4, kTagBytes) != 0 || length < kAeadTagBytes
            || length > kMaxRecordBytes)
            return make_error(std::string(kDamaged) + " (kayıt " + std::to_string(replay.records + 1) + ")");
        // Only a record whose authenticated length runs past the end of the file is treated as cut
        // short.
        if (rest.size() - kRecordHead < length) {
            replay.torn_tail = true;
            break;
        }
        // Decrypted into wiped memory; the plaintext is 16 bytes shorter than the length.
        SecureBytes plain(length - kAeadTagBytes);
        const auto ad = record_associated_data(header->id, replay.records);
        unsigned long long written = 0;
        if (crypto_aead_xchacha20poly1305_ietf_decrypt(plain.data(), &written, nullptr,
                rest.data() + kRecordHead, length, ad.data(), ad.size(), rest.data() + 4 + kTagBytes,
                keys.seal.data())
            != 0)
            return make_error(std::string(kDamaged) + " (kayıt " + std::to_string(replay.records + 1) + ")");
        // Changes are applied as they are decoded, so an error partway through leaves the record's
        // earlier changes already applied.
        TRY_VOID(for_each_change(plain, apply));
        at += kRecordHead + length;
        ++replay.records;
    }
    // With a limit, the file must hold at least that many whole records; a torn tail before then
    // is an error.
    if (limit && replay.records < *limit)
        return make_error("Kasa günlüğünde kayıtlar eksik");
    // The offset just past the last applied record, header included.
    replay.valid_bytes = at;
    return replay;
}

} // namespace saklavar::core
