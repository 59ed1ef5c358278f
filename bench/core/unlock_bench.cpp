// How long an unlock takes with the key-derivation cost a real set-up picks on
// this machine (the target is about 0.5-1 s, at least 64 MiB).
#include "core/vault.h"
#include "core/vault_format.h"

#include <benchmark/benchmark.h>
#include <sodium.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

using namespace saklavar::core;

// Created once per run. It holds a temporary folder, the vault file inside it, and the
// key-derivation parameters that set-up chose for this machine, so the counters can report them.
struct CalibratedVault {
    std::filesystem::path folder;
    std::filesystem::path file;
    KdfParams params;

    CalibratedVault()
    {
        // libsodium has to be initialised before Vault::create uses it. If it cannot be, no
        // benchmark can run, so the process aborts.
        if (sodium_init() < 0)
            std::abort();
        std::string pattern = (std::filesystem::temp_directory_path() / "nrv-unlock-bench-XXXXXX").string();
        // mkdtemp replaces the XXXXXX in place, which is why it is given the string's writable
        // buffer.
        folder = ::mkdtemp(pattern.data());
        file = folder / "kasa.nrv";
        if (!Vault::create(file, "bench şifresi", KdfStrength::calibrated).ok())
            std::abort();
        // The file is read back and parsed so that the reported figures are the opslimit and
        // memlimit actually stored in the password slot by the calibrated set-up.
        params = parse_vault_file(*read_file(file, VAULT_MAX_FILE_BYTES))->password_slot.kdf;
    }
    ~CalibratedVault() { std::filesystem::remove_all(folder); }
};

const CalibratedVault& vault()
{
    // A function-local static, so the costly calibrated set-up runs on the first call only and
    // both benchmarks share the same vault. It is removed at program exit.
    static const CalibratedVault instance;
    return instance;
}

void unlock_with_shipped_parameters(benchmark::State& state)
{
    const auto& v = vault();
    for (auto _ : state) {
        auto opened = Vault::open_with_password(v.file, "bench şifresi");
        // An iteration counts as failed unless the call succeeds and also carries a value.
        if (!opened.ok() || !opened->has_value())
            state.SkipWithError("the vault did not open");
    }
    state.counters["opslimit"] = static_cast<double>(v.params.opslimit);
    // Shifting by 20 turns bytes into whole MiB, for example 67108864 >> 20 = 64.
    state.counters["memlimit_MiB"] = static_cast<double>(v.params.memlimit >> 20);
}
// The iteration count is fixed and small because each unlock is meant to take about a second.
// UseRealTime reports wall-clock time.
BENCHMARK(unlock_with_shipped_parameters)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void wrong_password_with_shipped_parameters(benchmark::State& state)
{
    const auto& v = vault();
    for (auto _ : state)
        benchmark::DoNotOptimize(Vault::open_with_password(v.file, "yanlış").ok());
}
BENCHMARK(wrong_password_with_shipped_parameters)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

} // namespace

BENCHMARK_MAIN();
