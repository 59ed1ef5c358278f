// The vault file, as a foreign or damaged file would reach the core. The first
// byte chooses: odd → the decrypted section list on its own; even → the rest is
// a vault file whose trailing checksum the harness puts right (so mutations
// reach the slots and the payload), opened with the right password of the seed
// vaults ("abcd"), a wrong one and a wrong recovery code.
#include "core/vault.h"
#include "core/vault_format.h"
#include "fuzz_check.h"

#include <sodium.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Argon2id at the cost the test core gives new vaults; anything dearer is not
// derived here (a fuzzer input must take milliseconds, not seconds).
bool cheap(const saklavar::core::KdfParams& kdf)
{
    return kdf.opslimit <= 2 && kdf.memlimit <= 64 * 1024;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace saklavar::core;
    namespace fs = std::filesystem;
    static const bool ready = sodium_init() >= 0;
    FUZZ_CHECK(ready);
    if (size == 0)
        return 0;
    if (data[0] & 1) {
        const auto sections = decode_sections({ data + 1, size - 1 });
        if (sections)
            FUZZ_CHECK(decode_sections(encode_sections(*sections)).ok());
        return 0;
    }
    std::vector<std::uint8_t> bytes(data + 1, data + size);
    bytes.resize(bytes.size() + VAULT_CHECKSUM_BYTES);
    const std::size_t body = bytes.size() - VAULT_CHECKSUM_BYTES;
    crypto_generichash(bytes.data() + body, VAULT_CHECKSUM_BYTES, bytes.data(), body, nullptr, 0);
    const auto parsed = parse_vault_file(bytes);
    if (!parsed)
        return 0;
    FUZZ_CHECK(encode_vault_file(*parsed) == bytes);
    if (!cheap(parsed->password_slot.kdf) || !cheap(parsed->recovery_slot.kdf))
        return 0;
    static const fs::path file = fs::temp_directory_path() / ("nrv-fuzz-vault-" + std::to_string(::getpid()));
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    for (const char* password : { "abcd", "abce" }) {
        auto opened = Vault::open_with_password(file, password);
        if (opened && *opened)
            (void)(*opened)->has_section("masking");
    }
    (void)Vault::open_with_recovery_code(file, "00000-00000-00000-00000-00000");
    fs::remove(file);
    return 0;
}
