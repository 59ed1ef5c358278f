#pragma once
// Real peers for the update tests: certificates made by openssl, an HTTPS
// server in Python, key pairs and signatures made by the minisign tool.
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "plugin_test_support.h"

namespace saklavar::update::testing {

namespace fs = std::filesystem;

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// Runs a program to its end with its output discarded; returns its exit status.
int run(const std::vector<std::string>& argv);

std::string read_file(const fs::path& path);
void write_file(const fs::path& path, const std::string& content);
std::vector<std::uint8_t> read_bytes(const fs::path& path);

// A certificate authority made for one test, and certificates it issues.
class TestCa {
public:
    TestCa(const fs::path& directory, const std::string& name);
    struct Issued {
        fs::path cert;
        fs::path key;
    };
    // `alt_names` in openssl's form, e.g. "IP:127.0.0.1,DNS:localhost".
    Issued issue(const std::string& name, const std::string& alt_names) const;
    const fs::path& cert() const { return cert_; }

private:
    fs::path directory_;
    fs::path cert_;
    fs::path key_;
};

class HttpsServer {
public:
    HttpsServer(const fs::path& directory, const TestCa::Issued& certificate);
    // Plain HTTP, named `name` in its files.
    HttpsServer(const fs::path& directory, const std::string& name);
    ~HttpsServer();
    HttpsServer(const HttpsServer&) = delete;
    HttpsServer& operator=(const HttpsServer&) = delete;

    // path → {"status", "body" | "body_file", "headers", "content_length", "block",
    //         "block_pause", "delay", "stream_forever", "trickle" (seconds between bytes)}
    void set_routes(const nlohmann::json& routes);
    std::string url(const std::string& path) const;
    // Each request so far: {"path", "headers"}.
    std::vector<nlohmann::json> requests() const;

private:
    void start(std::vector<std::string> argv);

    fs::path routes_;
    fs::path log_;
    std::string scheme_ = "https";
    pid_t pid_ = -1;
    int port_ = 0;
};

// A scratch folder, a CA and a server on 127.0.0.1 it vouches for: what a test
// suite shares.
struct HttpsPeer {
    TempDir dir;
    TestCa ca{dir.path(), "trusted"};
    HttpsServer server{dir.path(), ca.issue("loopback", "IP:127.0.0.1,DNS:localhost")};
};

// A port on 127.0.0.1 that nothing listens on.
int closed_port();

class MinisignKeys {
public:
    MinisignKeys(const fs::path& directory, const std::string& name);
    // The pubkey setting: base64 of the public-key file.
    std::string pubkey_base64() const;
    // The signature text a manifest carries: base64 of the signature file.
    std::string sign_base64(const fs::path& file, bool legacy = false,
                            const std::string& trusted_comment = "timestamp:1765800000\tfile:package") const;
    // A release signature: the trusted comment names `version` as the release steps do.
    std::string sign_release_base64(const fs::path& file, const std::string& version) const
    {
        return sign_base64(file, false, "timestamp:1765800000\tfile:" + file.filename().string() + "\tversion:" + version);
    }

private:
    fs::path public_;
    fs::path secret_;
};

} // namespace saklavar::update::testing
