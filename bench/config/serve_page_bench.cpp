// Serving the control panel page as the web view asks for it: lookup,
// Brotli decompression and policy composition with a fresh nonce, per response.
// Run: saklavar_config_bench --benchmark_repetitions=10 (median is reported).
#include <benchmark/benchmark.h>

#include "common/constants.h"
#include "config/brotli_decompress.h"
#include "config/content_policy.h"
#include "config/page_delivery.h"
#include "config/page_table.h"

namespace {

using namespace saklavar;

void serve_page(benchmark::State& state, const char* path)
{
    for (auto _ : state) {
        auto response = config::respond_to_asset_request(path, LOCAL_ORIGIN_LINUX);
        benchmark::DoNotOptimize(response);
    }
}
BENCHMARK_CAPTURE(serve_page, root, "/")->ComputeStatistics("max", [](const std::vector<double>& v) {
    return *std::max_element(v.begin(), v.end());
});
BENCHMARK_CAPTURE(serve_page, index_html, "/index.html");
BENCHMARK_CAPTURE(serve_page, unknown_path, "/yok/boyle/bir/sayfa");

// The parts on their own, to see where the time goes.
void decompress_page(benchmark::State& state)
{
    const auto& table = config::compiled_page_table();
    for (auto _ : state)
        benchmark::DoNotOptimize(table.lookup("/index.html"));
}
BENCHMARK(decompress_page);

void compose_policy(benchmark::State& state)
{
    const auto page = *config::compiled_page_table().lookup("/index.html");
    const auto hashes = config::compiled_page_table().hashes_for("/index.html");
    const std::string policy
        = "default-src 'self'; connect-src 'self' http://127.0.0.1:8791; style-src 'self' 'unsafe-inline'";
    const config::NonceSource nonces = config::random_nonce;
    for (auto _ : state)
        benchmark::DoNotOptimize(config::compose_policy(page, policy, hashes, nonces));
}
BENCHMARK(compose_policy);

} // namespace

BENCHMARK_MAIN();
