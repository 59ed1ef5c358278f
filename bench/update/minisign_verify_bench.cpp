// Signature verification of a 100 MB update package, the size class the
// installers have; reports throughput and the process's peak resident memory.
#include <sys/resource.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <sodium.h>

#include "update/minisign.h"

namespace {

// The size is 100 MiB, or 104,857,600 bytes.
constexpr std::size_t kPackageSize = 100 * 1024 * 1024;

std::string base64(const unsigned char* data, std::size_t size)
{
    // ENCODED_LEN counts the terminating NUL. For example, 42 bytes give 57 characters, and the
    // resize below drops the NUL, leaving 56.
    std::string out(sodium_base64_ENCODED_LEN(size, sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), data, size, sodium_base64_VARIANT_ORIGINAL);
    out.resize(out.size() - 1);
    return out;
}

// A key pair and a signature in the minisign file formats, made with libsodium.
struct SignedPackage {
    std::vector<std::uint8_t> bytes;
    std::string pubkey_base64;
    std::string signature_base64;

    // prehashed selects the 'ED' form, which signs the BLAKE2b-512 digest of the package;
    // otherwise the 'Ed' form signs the raw bytes.
    SignedPackage(bool prehashed)
    {
        if (sodium_init() < 0)
            std::abort();
        bytes.resize(kPackageSize);
        // The package bytes are the same on every run because they come from a fixed seed, while
        // the key pair and key id below are fresh each run.
        randombytes_buf_deterministic(bytes.data(), bytes.size(), std::array<unsigned char, 32>{}.data());
        unsigned char pk[crypto_sign_PUBLICKEYBYTES], sk[crypto_sign_SECRETKEYBYTES];
        crypto_sign_keypair(pk, sk);
        unsigned char key_id[8];
        randombytes_buf(key_id, sizeof key_id);

        // The 42 bytes are two algorithm bytes, the 8-byte key id and the 32-byte public key.
        unsigned char key_line[42] = {'E', 'd'};
        std::memcpy(key_line + 2, key_id, 8);
        std::memcpy(key_line + 10, pk, 32);
        auto key_file = "untrusted comment: minisign public key\n" + base64(key_line, sizeof key_line) + "\n";
        // verify_minisign takes whole key and signature files, so the file text is base64-encoded
        // once more.
        pubkey_base64 = base64(reinterpret_cast<const unsigned char*>(key_file.data()), key_file.size());

        // The 74 bytes are two algorithm bytes, the key id and the 64-byte signature.
        unsigned char sig_line[74] = {'E', static_cast<unsigned char>(prehashed ? 'D' : 'd')};
        std::memcpy(sig_line + 2, key_id, 8);
        if (prehashed) {
            unsigned char digest[64];
            crypto_generichash(digest, sizeof digest, bytes.data(), bytes.size(), nullptr, 0);
            crypto_sign_detached(sig_line + 10, nullptr, digest, sizeof digest, sk);
        } else {
            crypto_sign_detached(sig_line + 10, nullptr, bytes.data(), bytes.size(), sk);
        }
        std::string trusted = "timestamp:1765800000\tfile:package.exe";
        // The global signature covers the 64 signature bytes followed by the trusted comment,
        // which binds the comment to the signature.
        std::vector<unsigned char> global_message(sig_line + 10, sig_line + 74);
        global_message.insert(global_message.end(), trusted.begin(), trusted.end());
        unsigned char global[64];
        crypto_sign_detached(global, nullptr, global_message.data(), global_message.size(), sk);
        auto sig_file = "untrusted comment: signature\n" + base64(sig_line, sizeof sig_line) + "\ntrusted comment: "
            + trusted + "\n" + base64(global, sizeof global) + "\n";
        signature_base64 = base64(reinterpret_cast<const unsigned char*>(sig_file.data()), sig_file.size());
    }
};

void verify(benchmark::State& state, bool prehashed)
{
    // The package is built before the timing loop, so only verify_minisign is measured.
    SignedPackage package(prehashed);
    for (auto _ : state) {
        auto result = saklavar::update::verify_minisign(package.bytes, package.pubkey_base64, package.signature_base64);
        if (!result.ok())
            state.SkipWithError(result.error().c_str());
        benchmark::DoNotOptimize(result);
    }
    // Each iteration verifies the whole package, which gives a bytes-per-second figure.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kPackageSize));
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // ru_maxrss is in KiB on Linux and is the process-wide peak so far. That means it includes the
    // package buffer, and the later benchmark's figure also includes any higher peak from the
    // earlier one.
    state.counters["peak_rss_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
    state.counters["package_MiB"] = static_cast<double>(kPackageSize) / (1024.0 * 1024.0);
}

void BM_verify_prehashed_100MB(benchmark::State& state) { verify(state, true); }
void BM_verify_legacy_100MB(benchmark::State& state) { verify(state, false); }

BENCHMARK(BM_verify_prehashed_100MB)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_verify_legacy_100MB)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

BENCHMARK_MAIN();
