#pragma once
// The vault's journal: changes made since the vault file was last written whole,
// one encrypted record per change, appended beside the vault file.
//
//   header: magic "NRVJRNL\0" (8) | version u16 | reserved u16 | journal id (16)
//           | previous journal id (16) | records of the previous journal u64 | tag (16)
//   record: ciphertext length u32 | tag (16) | nonce (24) | ciphertext (+16)
//
// Tags are keyed BLAKE2b-128 (header: its fields; record: journal id, sequence
// number and length), so a damaged length is told apart from a record cut short
// by a crash. The ciphertext is XChaCha20-Poly1305 with the journal id and the
// record's sequence number as associated data: records cannot be reordered,
// dropped from the middle, moved between journals or taken from another vault
// (the keys are derived from this vault's master key).
//
// A record's plaintext is a list of section changes:
//   kind u8 (1 append, 2 replace) | name length u16 | name | size u32 | bytes
#include "common/result.h"
#include "core/secure_memory.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace saklavar::core {

inline constexpr std::size_t JOURNAL_ID_BYTES = 16;
using JournalId = std::array<std::uint8_t, JOURNAL_ID_BYTES>;

JournalId new_journal_id();
bool is_unset(const JournalId& id);

struct JournalHeader {
    JournalId id {};
    JournalId previous {}; // unset for a journal that starts from the vault file
    std::uint64_t previous_records = 0; // how many records of `previous` come before this one
};

// The two keys of the journal, derived from the vault's master key.
struct JournalKeys {
    SecureBytes seal; // record encryption
    SecureBytes tag; // header and record tags
};
JournalKeys derive_journal_keys(std::span<const std::uint8_t> master_key);

enum class ChangeKind : std::uint8_t { append = 1, replace = 2 };
struct SectionChange {
    std::string_view section;
    ChangeKind kind;
    std::span<const std::uint8_t> bytes;
};

std::vector<std::uint8_t> encode_journal_header(const JournalHeader& header, const JournalKeys& keys);
// nullopt: not a journal of this vault (or its header is damaged).
std::optional<JournalHeader> parse_journal_header(
    std::span<const std::uint8_t> bytes, const JournalKeys& keys);
inline constexpr std::size_t JOURNAL_HEADER_BYTES = 8 + 2 + 2 + 16 + 16 + 8 + 16;

std::vector<std::uint8_t> seal_journal_record(std::span<const SectionChange> changes, const JournalKeys& keys,
    const JournalId& id, std::uint64_t sequence);

struct JournalReplay {
    std::uint64_t records = 0; // records applied
    std::uint64_t valid_bytes = 0; // header + those records; a torn tail lies behind
    bool torn_tail = false;
};

// Applies the records of a whole journal file (header included) in order.
// `limit`: apply only that many records (the rest was never part of the chain).
// A record cut short at the end of the file (a crash during an append) ends the
// replay; any other damage is an error, so nothing after it is silently lost.
Result<JournalReplay> replay_journal(std::span<const std::uint8_t> file, const JournalKeys& keys,
    std::optional<std::uint64_t> limit, const std::function<Result<void>(const SectionChange&)>& apply);

} // namespace saklavar::core
