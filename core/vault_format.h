#pragma once
// The vault file, byte by byte (all integers little-endian):
//
//   magic "NRVKASA\0" (8) | format version u16 | reserved u16 (0)
//   password slot | recovery slot
//   payload nonce (24) | payload length u32 | payload ciphertext
//   BLAKE2b-256 of everything above (32)
//
// A slot is: kdf id u8 (1 = Argon2id v1.3) | opslimit u32 | memlimit u64 |
// salt (16) | nonce (24) | master key wrapped with XChaCha20-Poly1305 (32 + 16).
// Each slot is encrypted with its own fields before the nonce as associated data;
// the payload with the whole header (everything before the ciphertext).
// The trailing checksum only tells an accidentally damaged file apart from a
// wrong password; the AEAD tags are what protect against tampering.
#include "common/result.h"
#include "core/kdf.h"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace saklavar::core {

inline constexpr std::array<std::uint8_t, 8> VAULT_MAGIC = { 'N', 'R', 'V', 'K', 'A', 'S', 'A', 0 };
// 2: the payload starts with the id of the journal that continues it. Files of
// version 1 (no journal) are still read and are written as version 2 next time.
inline constexpr std::uint16_t VAULT_FORMAT_VERSION = 2;
inline constexpr std::uint16_t VAULT_FORMAT_VERSION_WITHOUT_JOURNAL = 1;
inline constexpr std::uint8_t KDF_ID_ARGON2ID13 = 1;
inline constexpr std::size_t MASTER_KEY_BYTES = 32;
inline constexpr std::size_t AEAD_NONCE_BYTES = 24;
inline constexpr std::size_t AEAD_TAG_BYTES = 16;
inline constexpr std::size_t VAULT_CHECKSUM_BYTES = 32;
// Far above anything the vault is meant to hold; a larger file is not ours.
inline constexpr std::size_t VAULT_MAX_FILE_BYTES = 256u * 1024 * 1024;

struct KeySlot {
    KdfParams kdf;
    std::array<std::uint8_t, KDF_SALT_BYTES> salt {};
    std::array<std::uint8_t, AEAD_NONCE_BYTES> nonce {};
    std::array<std::uint8_t, MASTER_KEY_BYTES + AEAD_TAG_BYTES> wrapped_key {};
};

struct VaultFile {
    std::uint16_t version = VAULT_FORMAT_VERSION;
    KeySlot password_slot;
    KeySlot recovery_slot;
    std::array<std::uint8_t, AEAD_NONCE_BYTES> payload_nonce {};
    std::vector<std::uint8_t> payload_ciphertext;
};

// The bytes a slot's wrapped key is bound to (its kind and KDF fields).
std::vector<std::uint8_t> slot_associated_data(const KeySlot& slot, std::uint8_t slot_index);
// The bytes the payload is bound to: the file up to the payload ciphertext.
std::vector<std::uint8_t> payload_associated_data(const VaultFile& file);

std::vector<std::uint8_t> encode_vault_file(const VaultFile& file);
// Errors name what is wrong in words for the user: not a vault file, a version we
// cannot read, or a damaged file.
Result<VaultFile> parse_vault_file(std::span<const std::uint8_t> bytes);

// Wrapping and unwrapping the master key in a slot (key = the derived key).
Result<void> wrap_master_key(KeySlot& slot, std::uint8_t slot_index, std::span<const std::uint8_t> master_key,
    std::span<const std::uint8_t> derived_key);
// false when the derived key does not open the slot (wrong secret).
bool unwrap_master_key(const KeySlot& slot, std::uint8_t slot_index,
    std::span<const std::uint8_t> derived_key, SecureBytes& master_key);

inline constexpr std::uint8_t PASSWORD_SLOT = 0;
inline constexpr std::uint8_t RECOVERY_SLOT = 1;

} // namespace saklavar::core
