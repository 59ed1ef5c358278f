// The masking routes of the real nrv-kasa-core on loopback: latency of POST /mask for a
// 10 KB document (target p99 < 5 ms) and the core's memory with 100,000 mappings in an
// open vault (target < 50 MB). BM_vault_at_scale fills a vault with 10,000 / 100,000 /
// 1,000,000 mappings and measures, at that size: /mask adding one new value (one journal
// append and its fsync; target p50 < 2 ms, p99 < 10 ms), /mask of a 10 KB text with only
// known values (p99 < 5 ms), /unlock and the first request after it (the table decoded;
// together < 1 s at 1,000,000; Argon2id runs at its minimum under the test switch) and the
// core's resident memory (< 250 MB at 1,000,000). Starts its own cores on free ports with
// throw-away vaults (in $TMPDIR: put it on the disk you want to measure).
#include <benchmark/benchmark.h>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

// The benchmark's own environment, copied into the environment of each spawned core.
extern char** environ;

namespace {

// Binds a loopback socket to port 0 so the kernel picks a free port. getsockname reads the chosen
// port back, the socket is closed, and the port is returned in host byte order.
int free_port()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}

// One core process with its own vault folder, ended by its PID.
class RunningCore {
public:
    RunningCore()
    {
        // The folder name depends only on this process's PID. Every RunningCore in one run
        // therefore uses the same path, and each relies on the previous one's destructor having
        // removed it.
        folder_ = std::filesystem::temp_directory_path() / ("nrv-mask-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder_);
        port_ = free_port();
        std::vector<std::string> env_text;
        for (char** e = environ; *e; ++e)
            env_text.emplace_back(*e);
        // The child gets the parent's variables plus its port, its vault folder and the test
        // switch for fast key derivation.
        env_text.push_back("NRV_AGENT_PORT=" + std::to_string(port_));
        env_text.push_back("NRV_KASA_DIR=" + folder_.string());
        env_text.push_back("NRV_KASA_TEST_KDF=fast");
        std::vector<char*> env;
        for (auto& s : env_text)
            env.push_back(s.data());
        env.push_back(nullptr);
        int stdin_pipe[2];
        if (::pipe(stdin_pipe) != 0)
            std::abort();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The child's standard input is the read end of a new pipe. The parent keeps the write end
        // until the destructor closes it.
        posix_spawn_file_actions_adddup2(&actions, stdin_pipe[0], 0);
        // The child closes its copy of the write end, so only the parent holds it.
        posix_spawn_file_actions_addclose(&actions, stdin_pipe[1]);
        // The core's stderr is discarded so it does not mix with benchmark output.
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        std::string binary = CORE_BINARY;
        char* argv[] = { binary.data(), nullptr };
        if (posix_spawn(&pid_, binary.c_str(), &actions, nullptr, argv, env.data()) != 0)
            std::abort();
        posix_spawn_file_actions_destroy(&actions);
        ::close(stdin_pipe[0]);
        stdin_write_ = stdin_pipe[1];
        client_.emplace("127.0.0.1", port_);
        client_->set_read_timeout(std::chrono::seconds(30));
        // Polls /health up to 500 times, 20 ms apart, which is about 10 s. The pair_token it
        // returns goes into the X-NRV-Pair header of every later request. If the core never
        // answers, the token stays empty and the set-up POST below fails and aborts.
        for (int i = 0; i < 500; ++i) {
            if (auto res = client_->Get("/health"); res && res->status == 200) {
                token_ = nlohmann::json::parse(res->body).at("pair_token").get<std::string>();
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // A new vault is left locked: open it with the password just chosen.
        const std::string password = nlohmann::json { { "password", "kasa şifresi" } }.dump();
        // Set-up first, then unlock with the same password. The order matters because a new vault
        // starts locked. Either failure aborts the whole run.
        for (const char* path : { "/setup", "/unlock" }) {
            auto res = post(path, password);
            if (!res || res->status != 200) {
                std::fprintf(stderr, "POST %s to the core failed\n", path);
                std::abort();
            }
        }
    }
    // Sends SIGTERM, closes the child's stdin pipe and reaps the process with waitpid before
    // deleting its folder.
    ~RunningCore()
    {
        ::kill(pid_, SIGTERM);
        ::close(stdin_write_);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        std::filesystem::remove_all(folder_);
    }

    // CPU time the core has used so far (user + system), in ms: on a busy machine the
    // wall-clock figures include waiting for a core.
    double cpu_ms() const
    {
        std::ifstream stat("/proc/" + std::to_string(pid_) + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), {});
        // Field 2 of /proc/PID/stat is the command name in parentheses, and it may itself contain
        // spaces. Parsing therefore starts two characters after the last ')', which makes the
        // first token field 3.
        std::istringstream fields(text.substr(text.rfind(')') + 2));
        std::string field;
        double ticks = 0;
        // Counts fields from 3 and adds only fields 14 and 15, utime and stime, in clock ticks.
        // For example, 250 ticks at 100 ticks per second give 2500 ms.
        for (int i = 3; i <= 15 && fields >> field; ++i)
            if (i >= 14)
                ticks += std::stod(field);
        return ticks * 1000.0 / static_cast<double>(::sysconf(_SC_CLK_TCK));
    }

    // The core's folder (vault and journal).
    const std::filesystem::path& folder() const { return folder_; }

    httplib::Result post(const std::string& path, const std::string& body)
    {
        return post_with(*client_, path, body);
    }

    // A connection of its own, for clients that send at the same time.
    std::unique_ptr<httplib::Client> another_client() const
    {
        // Uses the same loopback port and 30 s read timeout as the shared client. It must be sent
        // through post_with so that it carries the pair token.
        auto client = std::make_unique<httplib::Client>("127.0.0.1", port_);
        client->set_read_timeout(std::chrono::seconds(30));
        return client;
    }
    httplib::Result post_with(httplib::Client& client, const std::string& path, const std::string& body)
    {
        // Every POST carries the token obtained from /health. Without it the core's routes would
        // not be reached as the pairing requires.
        return client.Post(path, httplib::Headers { { "X-NRV-Pair", token_ } }, body, "application/json");
    }

    // Resident and peak resident memory of the core, in MiB.
    std::pair<double, double> memory_mib() const
    {
        std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
        std::string line;
        double rss = 0, peak = 0;
        while (std::getline(status, line)) {
            // Lines starting with VmRSS: and VmHWM: give values in kB. substr(6) drops the label,
            // stod skips the leading blanks and stops at " kB", and dividing by 1024 gives MiB.
            if (line.rfind("VmRSS:", 0) == 0)
                rss = std::stod(line.substr(6)) / 1024.0;
            if (line.rfind("VmHWM:", 0) == 0)
                peak = std::stod(line.substr(6)) / 1024.0;
        }
        return { rss, peak };
    }

private:
    std::filesystem::path folder_;
    int port_ = 0;
    pid_t pid_ = 0;
    int stdin_write_ = -1;
    // Optional because the client can only be built once the port is known.
    std::optional<httplib::Client> client_;
    std::string token_;
};

// Makes an 11-digit identity number whose two check digits are valid. The first nine digits are
// 100000000 + n mod 900000000, so there are always nine of them and the first is never zero.
std::string tckn(long n)
{
    std::string d = std::to_string(100000000 + n % 900000000);
    int odd = 0, even = 0, sum = 0;
    for (int i = 0; i < 9; ++i) {
        (i % 2 == 0 ? odd : even) += d[i] - '0';
        sum += d[i] - '0';
    }
    // (7 × sum of digits 1, 3, 5, 7, 9 − sum of digits 2, 4, 6, 8) mod 10. The +10 then %10 keeps
    // the result non-negative, because % can be negative in C++. For n = 0: d = "100000000", odd =
    // 1, even = 0, tenth = 7.
    const int tenth = ((odd * 7 - even) % 10 + 10) % 10;
    d += static_cast<char>('0' + tenth);
    // The last digit is the sum of the first ten mod 10. For n = 0 that is (1 + 7) % 10 = 8,
    // giving "10000000078".
    d += static_cast<char>('0' + (sum + tenth) % 10);
    return d;
}

std::string ten_kilobyte_document()
{
    const std::string page = "DAVACI\t: Ahmet YILMAZ (T.C. Kimlik No: 12345678950)\n"
                             "ADRES\t: Atatürk Mah. Gül Sok. No: 12 D: 5 Kadıköy/İSTANBUL\n"
                             "VEKİLİ\t: Av. Zeynep Kaya, zeynep.kaya@ornekhukuk.com.tr, Tel: 0532 123 45 67\n"
                             "Müvekkil ile davalı şirket arasında 12.03.2021 tarihli eser sözleşmesi "
                             "imzalanmış, ödenen bedeller "
                             "TR33 0006 1005 1978 6457 8413 26 numaralı hesaba yatırılmıştır. 6098 sayılı "
                             "Türk Borçlar Kanunu'nun "
                             "473. maddesi gereğince davamız haklıdır. Tanık Mehmet Öztürk'ün beyanı ile "
                             "40.511,50 TL zarar sabittir.\n";
    std::string doc;
    // Whole copies of the page are appended until the text reaches at least 10 KiB.
    while (doc.size() < 10 * 1024)
        doc += page;
    return doc;
}

void BM_mask_10kb_document(benchmark::State& state)
{
    RunningCore core;
    const std::string body = nlohmann::json { { "text", ten_kilobyte_document() } }.dump();
    // This untimed first request enters every value, so the timed requests below only meet known
    // values.
    core.post("/mask", body); // the document's values enter the table once
    std::vector<double> latencies;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // Only the HTTP round trip is timed, not building the body.
        auto res = core.post("/mask", body);
        const auto end = std::chrono::steady_clock::now();
        if (!res || res->status != 200) {
            state.SkipWithError("POST /mask failed");
            break;
        }
        latencies.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    }
    if (latencies.empty())
        return;
    std::sort(latencies.begin(), latencies.end());
    const auto at = [&](double q) {
        // The quantile index is floor(q × n), capped at n − 1. With 2000 samples, p50 is index
        // 1000 and p99 is index 1980.
        return latencies[std::min(latencies.size() - 1, static_cast<std::size_t>(q * latencies.size()))];
    };
    state.counters["p50_ms"] = at(0.50);
    state.counters["p99_ms"] = at(0.99);
    state.counters["max_ms"] = latencies.back();
}
BENCHMARK(BM_mask_10kb_document)->Iterations(2000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_core_memory_with_100k_mappings(benchmark::State& state)
{
    for (auto _ : state) {
        RunningCore core;
        constexpr long kMappings = 100000;
        constexpr long kPerRequest = 1000;
        for (long base = 0; base < kMappings; base += kPerRequest) {
            std::string text;
            // n advances by 2 and each entry holds two values, an identity number and an e-mail
            // address. That is 1000 new values per request, and 100 requests give 100,000 values.
            for (long n = base; n < base + kPerRequest; n += 2)
                text += "TCKN " + tckn(n) + ", e-posta kisi" + std::to_string(n) + "@ornekhukuk.com.tr; ";
            auto res = core.post("/mask", nlohmann::json { { "text", text } }.dump());
            if (!res || res->status != 200) {
                state.SkipWithError("POST /mask failed");
                return;
            }
        }
        // Read after filling, while the vault is still open in the same core.
        const auto [rss, peak] = core.memory_mib();
        state.counters["rss_MiB"] = rss;
        state.counters["peak_rss_MiB"] = peak;
    }
}
BENCHMARK(BM_core_memory_with_100k_mappings)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// p50 / p99 / max in milliseconds of `count` runs of `request`.
template <typename Request> std::array<double, 3> latencies_ms(int count, Request&& request)
{
    std::vector<double> times;
    for (int i = 0; i < count; ++i) {
        const auto start = std::chrono::steady_clock::now();
        // A single failed request abandons the series and reports −1 for all three figures.
        if (!request(i))
            return { -1, -1, -1 };
        times.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    const auto at = [&](double q) {
        return times[std::min(times.size() - 1, static_cast<std::size_t>(q * times.size()))];
    };
    return { at(0.50), at(0.99), times.back() };
}

double folder_mib(const std::filesystem::path& folder)
{
    std::uintmax_t bytes = 0;
    // Sums only regular files directly inside the folder. Subfolders are not entered.
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.is_regular_file())
            bytes += entry.file_size();
    return static_cast<double>(bytes) / (1024.0 * 1024.0);
}

void BM_vault_at_scale(benchmark::State& state)
{
    // The number of values to store, from Arg 10,000, 100,000 or 1,000,000.
    const long mappings = state.range(0);
    for (auto _ : state) {
        RunningCore core;
        // Half identity numbers, half e-mail addresses, 1,000 new values per request.
        constexpr long kPerRequest = 1000;
        for (long base = 0; base < mappings; base += kPerRequest) {
            std::string text;
            // std::min stops the last request at the requested count.
            for (long n = base; n < std::min(mappings, base + kPerRequest); n += 2)
                text += "TCKN " + tckn(n) + ", e-posta kisi" + std::to_string(n) + "@ornekhukuk.com.tr; ";
            auto res = core.post("/mask", nlohmann::json { { "text", text } }.dump());
            if (!res || res->status != 200) {
                state.SkipWithError("POST /mask failed while filling");
                return;
            }
        }
        const auto ok = [](const httplib::Result& res) { return res && res->status == 200; };
        // Each of the 500 requests carries an address containing its own index, so every one adds
        // exactly one new value.
        const auto new_value = latencies_ms(500, [&](int i) {
            return ok(core.post("/mask",
                nlohmann::json { { "text", "e-posta yeni" + std::to_string(i) + "@ornekhukuk.com.tr" } }
                    .dump()));
        });
        const std::string document = nlohmann::json { { "text", ten_kilobyte_document() } }.dump();
        // An untimed warm-up, as in BM_mask_10kb_document, so the 300 timed requests see only
        // known values.
        core.post("/mask", document);
        const auto known = latencies_ms(300, [&](int) { return ok(core.post("/mask", document)); });

        // Unlock, then the first request, which decodes the table.
        const std::string password = nlohmann::json { { "password", "kasa şifresi" } }.dump();
        // The vault is locked and then unlocked again. The core's CPU time is sampled around the
        // unlock and around the first request after it, separating its own work from wall-clock
        // waiting.
        core.post("/lock", "");
        const double cpu_before_unlock = core.cpu_ms();
        const auto unlock = latencies_ms(1, [&](int) { return ok(core.post("/unlock", password)); });
        const double cpu_after_unlock = core.cpu_ms();
        const auto first_use = latencies_ms(1, [&](int) {
            // The first request after unlocking is timed on its own.
            return ok(core.post("/unmask", nlohmann::json { { "text", "[TCKN_1]" } }.dump()));
        });
        const double cpu_after_first_use = core.cpu_ms();
        const auto [rss, peak] = core.memory_mib();

        state.counters["new_p50_ms"] = new_value[0];
        state.counters["new_p99_ms"] = new_value[1];
        state.counters["new_max_ms"] = new_value[2];
        state.counters["known10k_p50_ms"] = known[0];
        state.counters["known10k_p99_ms"] = known[1];
        state.counters["unlock_ms"] = unlock[0];
        state.counters["first_use_ms"] = first_use[0];
        // Both figures are differences of the cumulative CPU time read from /proc.
        state.counters["unlock_cpu_ms"] = cpu_after_unlock - cpu_before_unlock;
        state.counters["first_use_cpu_ms"] = cpu_after_first_use - cpu_after_unlock;
        state.counters["rss_MiB"] = rss;
        state.counters["peak_rss_MiB"] = peak;
        // The size of the folder's files after all requests, that is the vault and journal.
        state.counters["files_MiB"] = folder_mib(core.folder());
    }
}
// Group commit: `clients` connections each send /mask requests that add one new value,
// all at once. Every answer waits for its record's sync, but records written while a
// sync runs share the next one, so with 8 clients the total rate passes what one
// sync per request allows (the rate of a single client, which waits for each).
void BM_new_values_together(benchmark::State& state)
{
    const int clients = static_cast<int>(state.range(0));
    constexpr int kPerClient = 60;
    for (auto _ : state) {
        RunningCore core;
        // Each thread writes only its own vector, so no lock is needed. The failure flag is shared
        // between threads and is therefore atomic.
        std::vector<std::vector<double>> times(clients);
        std::vector<std::thread> threads;
        std::atomic<bool> failed { false };
        const auto start = std::chrono::steady_clock::now();
        for (int c = 0; c < clients; ++c)
            threads.emplace_back([&, c] {
                auto client = core.another_client();
                for (int i = 0; i < kPerClient; ++i) {
                    const auto sent = std::chrono::steady_clock::now();
                    const std::string body = nlohmann::json { { "text",
                        "e-posta birlikte" + std::to_string(c) + "x" + std::to_string(i) + "@ornekhukuk.com.tr" } }
                                                 .dump();
                    auto res = core.post_with(*client, "/mask", body);
                    if (!res || res->status != 200)
                        failed = true;
                    times[c].push_back(std::chrono::duration<double, std::milli>(
                        std::chrono::steady_clock::now() - sent)
                                           .count());
                }
            });
        for (auto& thread : threads)
            thread.join();
        // Measured from before the threads start until all of them have joined, so connection
        // set-up is included in the rate.
        const double seconds
            = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (failed) {
            state.SkipWithError("POST /mask failed");
            return;
        }
        std::vector<double> all;
        for (const auto& t : times)
            all.insert(all.end(), t.begin(), t.end());
        std::sort(all.begin(), all.end());
        state.counters["requests_per_s"] = static_cast<double>(all.size()) / seconds;
        state.counters["p50_ms"] = all[all.size() / 2];
        // With 8 clients × 60 = 480 samples, p50 is index 240 and p99 is index 475.
        state.counters["p99_ms"] = all[std::min(all.size() - 1, all.size() * 99 / 100)];
    }
}
// Arg(1) gives the one-client rate against which the 8-client rate is compared.
BENCHMARK(BM_new_values_together)->Arg(1)->Arg(8)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

BENCHMARK(BM_vault_at_scale)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

// What one synced append costs on this disk, without the core: the floor under new_p50_ms.
void BM_fdatasync_floor(benchmark::State& state)
{
    // Created in the same temporary directory as the cores' vaults, so the disk being measured is
    // the same.
    const auto path = std::filesystem::temp_directory_path() / ("nrv-fsync-" + std::to_string(::getpid()));
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const std::string record(200, 'x');
    std::vector<double> times;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // Each iteration appends 200 bytes and waits for fdatasync, so the time is that of one
        // synced record.
        if (::write(fd, record.data(), record.size()) < 0 || ::fdatasync(fd) != 0)
            state.SkipWithError("write failed");
        times.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    ::close(fd);
    std::filesystem::remove(path);
    std::sort(times.begin(), times.end());
    // Index size/2 gives p50, and size × 99 / 100 capped at the last index gives p99. For 500
    // samples these are 250 and 495.
    state.counters["p50_ms"] = times[times.size() / 2];
    state.counters["p99_ms"] = times[std::min(times.size() - 1, times.size() * 99 / 100)];
}
BENCHMARK(BM_fdatasync_floor)->Iterations(500)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
