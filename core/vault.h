#pragma once
// An open vault: the master key and the decrypted sections, held in wiped,
// locked memory. Destroying the object is locking the vault.
//
// Sections are named byte strings that other parts of the core keep in the vault
// (the masking engine keeps its mapping in "masking"). Change the bytes of
// section(name), then save() to write the whole vault atomically.
#include "common/result.h"
#include "core/atomic_file.h"
#include "core/kdf.h"
#include "core/secure_memory.h"
#include "core/vault_format.h"

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace saklavar::core {

struct CreatedVault;

class Vault final {
public:
    Vault(Vault&&) noexcept = default;
    Vault& operator=(Vault&&) noexcept = default;
    Vault(const Vault&) = delete;
    Vault& operator=(const Vault&) = delete;

    // Creates a new, empty vault file; fails without touching anything if one exists.
    static Result<CreatedVault> create(
        const std::filesystem::path& file, std::string_view password, KdfStrength strength);

    // nullopt: the secret does not open this vault. An error: the file is missing,
    // unreadable, damaged or not a vault.
    static Result<std::optional<Vault>> open_with_password(
        const std::filesystem::path& file, std::string_view password);
    static Result<std::optional<Vault>> open_with_recovery_code(
        const std::filesystem::path& file, std::string_view recovery_code);

    // Sets a new password and a new recovery code (the old ones stop working) and
    // saves; the master key and the contents stay. Returns the new recovery code.
    // The new secrets get the same key-derivation cost as the old ones, so no
    // setting in force can make an existing vault cheaper to attack.
    Result<std::string> replace_secrets(std::string_view new_password);

    // The bytes of a section, created empty on first use.
    SecureBytes& section(std::string_view name);
    bool has_section(std::string_view name) const;

    // Re-encrypts the contents and replaces the file atomically.
    Result<void> save();

    const std::filesystem::path& file() const { return file_; }

private:
    Vault(std::filesystem::path file, VaultFile header, SecureBytes master_key)
        : file_(std::move(file))
        , header_(std::move(header))
        , master_key_(std::move(master_key))
    { }

    static Result<std::optional<Vault>> open_slot(
        const std::filesystem::path& file, std::uint8_t slot_index, std::span<const std::uint8_t> secret);
    // Seals the contents under `header` and writes the file; the vault adopts the
    // header only once the file is on disk.
    Result<void> write(VaultFile header, ExistingFile existing);

    std::filesystem::path file_;
    VaultFile header_;
    SecureBytes master_key_;
    std::map<std::string, SecureBytes, std::less<>> sections_;
};

struct CreatedVault {
    Vault vault;
    std::string recovery_code; // as shown to the user, in groups of five
};

// Section encoding inside the encrypted payload: u32 count, then per section
// u16 name length, name, u32 size, bytes (little-endian).
SecureBytes encode_sections(const std::map<std::string, SecureBytes, std::less<>>& sections);
Result<std::map<std::string, SecureBytes, std::less<>>> decode_sections(std::span<const std::uint8_t> bytes);

} // namespace saklavar::core
