#include "core/kdf.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <string>

namespace saklavar::core {
namespace {

constexpr std::uint64_t MiB = 1024 * 1024;
constexpr double kTargetSeconds = 0.75;
constexpr double kLowerSeconds = 0.5;
constexpr double kUpperSeconds = 1.0;
constexpr std::uint64_t kMinimumMemory = 64 * MiB;
constexpr std::uint64_t kStartMemory = 256 * MiB;
constexpr std::uint32_t kStartOps = 2;
constexpr std::uint32_t kMaxOps = 12;
// Whoever can write the vault file chooses what one unlock attempt costs, while the
// service's lock is held: bounded at twice the calibration's start and above its top.
constexpr std::uint64_t kMaxAcceptedMemory = 1024 * MiB;
constexpr std::uint32_t kMaxAcceptedOps = 16;

double thread_cpu_seconds()
{
    timespec now {};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

const KdfParams kFastForTests { static_cast<std::uint32_t>(crypto_pwhash_argon2id_OPSLIMIT_MIN),
    crypto_pwhash_argon2id_MEMLIMIT_MIN };

} // namespace

bool kdf_params_acceptable(const KdfParams& params)
{
    return params.opslimit >= crypto_pwhash_argon2id_OPSLIMIT_MIN && params.opslimit <= kMaxAcceptedOps
        && params.memlimit >= crypto_pwhash_argon2id_MEMLIMIT_MIN && params.memlimit <= kMaxAcceptedMemory;
}

Result<SecureBytes> derive_key(
    std::span<const std::uint8_t> secret, std::span<const std::uint8_t> salt, const KdfParams& params)
{
    if (salt.size() != crypto_pwhash_SALTBYTES)
        return make_error("geçersiz tuz uzunluğu");
    if (!kdf_params_acceptable(params))
        return make_error("anahtar türetme parametreleri kabul edilebilir aralığın dışında");
    SecureBytes key(DERIVED_KEY_BYTES);
    if (crypto_pwhash(key.data(), key.size(), reinterpret_cast<const char*>(secret.data()), secret.size(),
            salt.data(), params.opslimit, static_cast<std::size_t>(params.memlimit),
            crypto_pwhash_ALG_ARGON2ID13)
        != 0)
        return make_error("anahtar türetme için yeterli bellek yok");
    return key;
}

Result<CalibratedKey> derive_calibrated_key(
    std::span<const std::uint8_t> secret, std::span<const std::uint8_t> salt, KdfStrength strength)
{
    if (strength == KdfStrength::fast_for_tests) {
        auto key = TRY(derive_key(secret, salt, kFastForTests));
        return CalibratedKey { kFastForTests, std::move(key) };
    }
    // Every trial derives the real key, so the last trial's key is the one we keep:
    // calibration costs at most a couple of extra derivations, once, at set-up.
    // Argon2id runs on this one thread, so its CPU time is what an unlock costs on
    // an idle machine; wall time would let a busy moment pick a weaker setting.
    KdfParams params { kStartOps, kStartMemory };
    for (int trial = 0;; ++trial) {
        const double started = thread_cpu_seconds();
        auto key = TRY(derive_key(secret, salt, params));
        const double seconds = thread_cpu_seconds() - started;
        if (trial >= 3)
            return CalibratedKey { params, std::move(key) };
        if (seconds < kLowerSeconds && params.opslimit < kMaxOps) {
            const double scaled = std::ceil(params.opslimit * kTargetSeconds / std::max(seconds, 0.01));
            params.opslimit
                = static_cast<std::uint32_t>(std::clamp<double>(scaled, params.opslimit + 1, kMaxOps));
            continue;
        }
        if (seconds > kUpperSeconds && params.memlimit > kMinimumMemory) {
            if (params.opslimit > kStartOps)
                params.opslimit = kStartOps;
            else
                params.memlimit = std::max(kMinimumMemory, params.memlimit / 2);
            continue;
        }
        return CalibratedKey { params, std::move(key) };
    }
}

bool below_password_floor(const KdfParams& params, KdfStrength strength)
{
    if (strength == KdfStrength::fast_for_tests)
        return false;
    return params.memlimit < kMinimumMemory || params.opslimit < kStartOps;
}

KdfParams recovery_kdf_params(KdfStrength strength)
{
    if (strength == KdfStrength::fast_for_tests)
        return kFastForTests;
    return KdfParams { 2, kMinimumMemory };
}

} // namespace saklavar::core
