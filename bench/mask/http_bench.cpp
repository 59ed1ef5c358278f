// The masking routes of the real nrv-kasa-core on loopback: latency of POST /mask for a
// 10 KB document (target p99 < 5 ms) and the core's memory with 100,000 mappings in an
// open vault (target < 50 MB). Starts its own core on a free port with a throw-away vault.
#include <benchmark/benchmark.h>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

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
        folder_ = std::filesystem::temp_directory_path() / ("nrv-mask-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder_);
        port_ = free_port();
        std::vector<std::string> env_text;
        for (char** e = environ; *e; ++e)
            env_text.emplace_back(*e);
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
        posix_spawn_file_actions_adddup2(&actions, stdin_pipe[0], 0);
        posix_spawn_file_actions_addclose(&actions, stdin_pipe[1]);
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
        for (int i = 0; i < 500; ++i) {
            if (auto res = client_->Get("/health"); res && res->status == 200) {
                token_ = nlohmann::json::parse(res->body).at("pair_token").get<std::string>();
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // A new vault is left locked: open it with the password just chosen.
        const std::string password = nlohmann::json { { "password", "kasa şifresi" } }.dump();
        for (const char* path : { "/setup", "/unlock" }) {
            auto res = post(path, password);
            if (!res || res->status != 200) {
                std::fprintf(stderr, "POST %s to the core failed\n", path);
                std::abort();
            }
        }
    }
    ~RunningCore()
    {
        ::kill(pid_, SIGTERM);
        ::close(stdin_write_);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        std::filesystem::remove_all(folder_);
    }

    httplib::Result post(const std::string& path, const std::string& body)
    {
        return client_->Post(path, httplib::Headers { { "X-NRV-Pair", token_ } }, body, "application/json");
    }

    // Resident and peak resident memory of the core, in MiB.
    std::pair<double, double> memory_mib() const
    {
        std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
        std::string line;
        double rss = 0, peak = 0;
        while (std::getline(status, line)) {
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
    std::optional<httplib::Client> client_;
    std::string token_;
};

std::string tckn(long n)
{
    std::string d = std::to_string(100000000 + n % 900000000);
    int odd = 0, even = 0, sum = 0;
    for (int i = 0; i < 9; ++i) {
        (i % 2 == 0 ? odd : even) += d[i] - '0';
        sum += d[i] - '0';
    }
    const int tenth = ((odd * 7 - even) % 10 + 10) % 10;
    d += static_cast<char>('0' + tenth);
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
    while (doc.size() < 10 * 1024)
        doc += page;
    return doc;
}

void BM_mask_10kb_document(benchmark::State& state)
{
    RunningCore core;
    const std::string body = nlohmann::json { { "text", ten_kilobyte_document() } }.dump();
    core.post("/mask", body); // the document's values enter the table once
    std::vector<double> latencies;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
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
            for (long n = base; n < base + kPerRequest; n += 2)
                text += "TCKN " + tckn(n) + ", e-posta kisi" + std::to_string(n) + "@ornekhukuk.com.tr; ";
            auto res = core.post("/mask", nlohmann::json { { "text", text } }.dump());
            if (!res || res->status != 200) {
                state.SkipWithError("POST /mask failed");
                return;
            }
        }
        const auto [rss, peak] = core.memory_mib();
        state.counters["rss_MiB"] = rss;
        state.counters["peak_rss_MiB"] = peak;
    }
}
BENCHMARK(BM_core_memory_with_100k_mappings)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
