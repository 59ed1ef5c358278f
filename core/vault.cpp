#include "core/vault.h"

#include "core/recovery_code.h"

#include <sodium.h>

namespace saklavar::core {
namespace {

std::span<const std::uint8_t> as_bytes(std::string_view text)
{
    return { reinterpret_cast<const std::uint8_t*>(text.data()), text.size() };
}

template <std::size_t N> void fill_random(std::array<std::uint8_t, N>& bytes)
{
    randombytes_buf(bytes.data(), bytes.size());
}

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

void write_u32(SecureBytes& out, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

} // namespace

SecureBytes encode_sections(const std::map<std::string, SecureBytes, std::less<>>& sections)
{
    SecureBytes out;
    std::size_t total = 4;
    for (const auto& [name, bytes] : sections)
        total += 2 + name.size() + 4 + bytes.size();
    out.reserve(total);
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

Result<std::map<std::string, SecureBytes, std::less<>>> decode_sections(std::span<const std::uint8_t> bytes)
{
    std::size_t at = 0;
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
    std::map<std::string, SecureBytes, std::less<>> sections;
    for (std::uint32_t i = 0; i < *count; ++i) {
        auto name_length = number(2);
        auto name = name_length ? take(*name_length) : std::nullopt;
        auto size = name ? number(4) : std::nullopt;
        auto data = size ? take(*size) : std::nullopt;
        if (!data)
            return malformed;
        std::string key(name->begin(), name->end());
        if (!sections.emplace(std::move(key), SecureBytes(data->begin(), data->end())).second)
            return malformed;
    }
    if (at != bytes.size())
        return malformed;
    return sections;
}

Result<CreatedVault> Vault::create(
    const std::filesystem::path& file, std::string_view password, KdfStrength strength)
{
    SecureBytes master_key(MASTER_KEY_BYTES);
    randombytes_buf(master_key.data(), master_key.size());

    VaultFile header;
    fill_random(header.password_slot.salt);
    auto password_key = TRY(derive_calibrated_key(as_bytes(password), header.password_slot.salt, strength));
    header.password_slot.kdf = password_key.params;
    TRY_VOID(wrap_master_key(header.password_slot, PASSWORD_SLOT, master_key, password_key.key));

    const auto code = new_recovery_code();
    header.recovery_slot.kdf = recovery_kdf_params(strength);
    TRY_VOID(fill_recovery_slot(header.recovery_slot, code.canonical, master_key));

    Vault vault(file, VaultFile {}, std::move(master_key));
    TRY_VOID(vault.write(std::move(header), ExistingFile::keep));
    return CreatedVault { std::move(vault), code.shown };
}

Result<std::optional<Vault>> Vault::open_with_password(
    const std::filesystem::path& file, std::string_view password)
{
    return open_slot(file, PASSWORD_SLOT, as_bytes(password));
}

Result<std::optional<Vault>> Vault::open_with_recovery_code(
    const std::filesystem::path& file, std::string_view recovery_code)
{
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

Result<std::optional<Vault>> Vault::open_slot(
    const std::filesystem::path& file, std::uint8_t slot_index, std::span<const std::uint8_t> secret)
{
    auto bytes = read_file(file, VAULT_MAX_FILE_BYTES);
    if (!bytes)
        return make_error("Kasa dosyası okunamadı (" + file.string() + "): " + bytes.error());
    auto header = TRY(parse_vault_file(*bytes));
    const KeySlot& slot = slot_index == PASSWORD_SLOT ? header.password_slot : header.recovery_slot;
    const auto derived = TRY(derive_key(secret, slot.salt, slot.kdf));
    SecureBytes master_key;
    if (!unwrap_master_key(slot, slot_index, derived, master_key))
        return std::optional<Vault> {};

    const auto ad = payload_associated_data(header);
    SecureBytes plaintext(header.payload_ciphertext.size() - AEAD_TAG_BYTES);
    unsigned long long written = 0;
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(plaintext.data(), &written, nullptr,
            header.payload_ciphertext.data(), header.payload_ciphertext.size(), ad.data(), ad.size(),
            header.payload_nonce.data(), master_key.data())
        != 0)
        return make_error("Kasa dosyası bozuk ya da değiştirilmiş: içerik doğrulanamadı.");
    auto sections = TRY(decode_sections(plaintext));

    Vault vault(file, std::move(header), std::move(master_key));
    vault.sections_ = std::move(sections);
    return std::optional<Vault>(std::move(vault));
}

Result<std::string> Vault::replace_secrets(std::string_view new_password)
{
    VaultFile header = header_;
    fill_random(header.password_slot.salt);
    const auto password_key
        = TRY(derive_key(as_bytes(new_password), header.password_slot.salt, header.password_slot.kdf));
    TRY_VOID(wrap_master_key(header.password_slot, PASSWORD_SLOT, master_key_, password_key));
    const auto code = new_recovery_code();
    TRY_VOID(fill_recovery_slot(header.recovery_slot, code.canonical, master_key_));
    TRY_VOID(write(std::move(header), ExistingFile::replace));
    return std::string(code.shown);
}

SecureBytes& Vault::section(std::string_view name)
{
    auto found = sections_.find(name);
    if (found == sections_.end())
        found = sections_.emplace(std::string(name), SecureBytes {}).first;
    return found->second;
}

bool Vault::has_section(std::string_view name) const
{
    return sections_.find(name) != sections_.end();
}

Result<void> Vault::save()
{
    return write(header_, ExistingFile::replace);
}

Result<void> Vault::write(VaultFile header, ExistingFile existing)
{
    const SecureBytes plaintext = encode_sections(sections_);
    if (plaintext.size() + AEAD_TAG_BYTES > VAULT_MAX_FILE_BYTES - 1024)
        return make_error("Kasa içeriği izin verilen boyutu aşıyor.");
    fill_random(header.payload_nonce);
    header.payload_ciphertext.assign(plaintext.size() + AEAD_TAG_BYTES, 0);
    const auto ad = payload_associated_data(header);
    unsigned long long written = 0;
    crypto_aead_xchacha20poly1305_ietf_encrypt(header.payload_ciphertext.data(), &written, plaintext.data(),
        plaintext.size(), ad.data(), ad.size(), nullptr, header.payload_nonce.data(), master_key_.data());
    const auto bytes = encode_vault_file(header);
    auto written_file = write_file_atomically(file_, bytes, existing);
    if (!written_file)
        return make_error("Kasa dosyası kaydedilemedi (" + file_.string() + "): " + written_file.error());
    header_ = std::move(header);
    return {};
}

} // namespace saklavar::core
