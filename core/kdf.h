#pragma once
// Key derivation with Argon2id: the password key (calibrated to this machine) and
// the recovery-code key (the code is high-entropy, so a lighter setting suffices).
#include "common/result.h"
#include "core/secure_memory.h"

#include <cstdint>
#include <span>
#include <string_view>

namespace saklavar::core {

inline constexpr std::size_t KDF_SALT_BYTES = 16;
inline constexpr std::size_t DERIVED_KEY_BYTES = 32;

struct KdfParams {
    std::uint32_t opslimit = 0;
    std::uint64_t memlimit = 0; // bytes
    bool operator==(const KdfParams&) const = default;
};

// Which strength new vaults get. `fast_for_tests` exists only so the test suite
// does not spend minutes in Argon2id; it never touches an existing vault, whose
// parameters are always read from its file. Only the test build of the core
// (nrv-kasa-core-test, core/test_main.cpp) can select it.
enum class KdfStrength { calibrated, fast_for_tests };

// What a file may ask for: Argon2id's own minimum up to what this machine should
// ever be asked to spend on one unlock (a foreign file must not exhaust memory).
bool kdf_params_acceptable(const KdfParams& params);

Result<SecureBytes> derive_key(
    std::span<const std::uint8_t> secret, std::span<const std::uint8_t> salt, const KdfParams& params);

struct CalibratedKey {
    KdfParams params;
    SecureBytes key;
};

// Derives the password key while tuning the cost so that one derivation takes
// about 0.5-1 s here, with at least 64 MiB of memory.
Result<CalibratedKey> derive_calibrated_key(
    std::span<const std::uint8_t> secret, std::span<const std::uint8_t> salt, KdfStrength strength);

KdfParams recovery_kdf_params(KdfStrength strength);

// Whether a password slot costs less than calibration ever picks (64 MiB, 2 passes):
// such a vault (made under the test switch, or by an older version) gets the
// calibrated cost at its next unlock. Never true under the test switch itself.
bool below_password_floor(const KdfParams& params, KdfStrength strength);

} // namespace saklavar::core
