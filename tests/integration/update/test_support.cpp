/*
 * Implements the test peers on POSIX by spawning real programs: openssl for certificates, minisign
 * for key pairs and signatures, and a Python script for the HTTP(S) server. run waits for a
 * program with its output discarded. The server stays up and is steered through a routes JSON file
 * and a request log holding one JSON line per request, both in the test's folder. write_file
 * replaces files by renaming a ".new" copy, so a reader sees either the old content or the
 * complete new content.
 */
#include "test_support.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <sodium.h>

extern char** environ;

namespace saklavar::update::testing {
namespace {

// The pointers point into argv's strings and stay valid only while argv lives; the trailing null
// ends the list, as the spawn calls require.
std::vector<char*> c_args(const std::vector<std::string>& argv)
{
    std::vector<char*> out;
    for (const auto& a : argv)
        out.push_back(const_cast<char*>(a.c_str()));
    out.push_back(nullptr);
    return out;
}

} // namespace

TempDir::TempDir()
{
    // mkdtemp replaces the trailing XXXXXX in the buffer in place, so afterwards pattern holds the
    // created path.
    auto pattern = (fs::temp_directory_path() / "saklavar-update-test-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir()
{
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

int run(const std::vector<std::string>& argv)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // posix_spawnp searches PATH for args[0], so "openssl" and "minisign" need no full path.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    auto args = c_args(argv);
    pid_t pid = -1;
    int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    // A spawn failure and a death by signal both give -1, which is distinct from any exit status
    // (0 to 255).
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string read_file(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

void write_file(const fs::path& path, const std::string& content)
{
    auto temporary = path.string() + ".new";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << content;
    }
    fs::rename(temporary, path);
}

std::vector<std::uint8_t> read_bytes(const fs::path& path)
{
    auto text = read_file(path);
    return {text.begin(), text.end()};
}

TestCa::TestCa(const fs::path& directory, const std::string& name)
    : directory_(directory), cert_(directory / (name + "-ca.crt")), key_(directory / (name + "-ca.key"))
{
    if (run({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
             "-keyout", key_.string(), "-out", cert_.string(), "-days", "2", "-subj", "/CN=" + name + " Test CA",
             "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign"})
        != 0)
        throw std::runtime_error("openssl could not make the test CA");
}

TestCa::Issued TestCa::issue(const std::string& name, const std::string& alt_names) const
{
    Issued issued{directory_ / (name + ".crt"), directory_ / (name + ".key")};
    auto request = directory_ / (name + ".csr");
    auto extensions = directory_ / (name + ".ext");
    // The extension file gives the issued certificate its subject alternative names and
    // server-auth usage. -CAcreateserial creates the CA's serial file on the first issue.
    write_file(extensions, "subjectAltName=" + alt_names + "\nextendedKeyUsage=serverAuth\n");
    if (run({"openssl", "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
             issued.key.string(), "-out", request.string(), "-subj", "/CN=" + name})
            != 0
        || run({"openssl", "x509", "-req", "-in", request.string(), "-CA", cert_.string(), "-CAkey", key_.string(),
                "-CAcreateserial", "-out", issued.cert.string(), "-days", "2", "-extfile", extensions.string()})
            != 0)
        throw std::runtime_error("openssl could not issue " + name);
    return issued;
}

HttpsServer::HttpsServer(const fs::path& directory, const TestCa::Issued& certificate)
    : routes_(directory / ("routes-" + certificate.cert.stem().string() + ".json")),
      log_(directory / ("requests-" + certificate.cert.stem().string() + ".log"))
{
    start({"--cert", certificate.cert.string(), "--key", certificate.key.string()});
}

HttpsServer::HttpsServer(const fs::path& directory, const std::string& name)
    : routes_(directory / ("routes-" + name + ".json")), log_(directory / ("requests-" + name + ".log")), scheme_("http")
{
    start({"--plain"});
}

void HttpsServer::start(std::vector<std::string> argv)
{
    // An empty routes object and an empty log exist before the script starts, so requests() works
    // even before any request arrives.
    set_routes(nlohmann::json::object());
    write_file(log_, "");
    int out[2];
    if (pipe(out) != 0)
        throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's stdout is the pipe's write end. The parent closes its own copy after spawning,
    // so its read sees end-of-file if the child exits without writing a line.
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    // posix_spawn does no PATH search, hence the fixed python3 path. The script's own options go
    // before the certificate or --plain flags.
    argv.insert(argv.begin(), {"/usr/bin/python3", UPDATE_SERVER_SCRIPT, "--routes", routes_.string(), "--log",
                               log_.string()});
    auto args = c_args(argv);
    int rc = posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (rc != 0) {
        close(out[0]);
        throw std::runtime_error("could not start the test server");
    }
    std::string line;
    char c = 0;
    // Reads one byte at a time up to the first newline, which is the port the server reports. If
    // the server dies first, line is empty, atoi gives 0 and start throws.
    while (read(out[0], &c, 1) == 1 && c != '\n')
        line += c;
    close(out[0]);
    port_ = std::atoi(line.c_str());
    if (port_ <= 0)
        throw std::runtime_error("the test server did not report its port");
}

HttpsServer::~HttpsServer()
{
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
}

void HttpsServer::set_routes(const nlohmann::json& routes) { write_file(routes_, routes.dump()); }

std::string HttpsServer::url(const std::string& path) const
{
    return scheme_ + "://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<nlohmann::json> HttpsServer::requests() const
{
    std::vector<nlohmann::json> out;
    std::istringstream lines(read_file(log_));
    for (std::string line; std::getline(lines, line);)
        if (!line.empty())
            out.push_back(nlohmann::json::parse(line));
    return out;
}

int closed_port()
{
    // Binding loopback port 0 lets the kernel choose a free port, which getsockname reads back.
    // The socket is closed without ever listening.
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

MinisignKeys::MinisignKeys(const fs::path& directory, const std::string& name)
    : public_(directory / (name + ".pub")), secret_(directory / (name + ".key"))
{
    // -W leaves the secret key without a password and -f overwrites existing files, so later
    // signing needs no prompt.
    if (run({"minisign", "-G", "-W", "-f", "-p", public_.string(), "-s", secret_.string()}) != 0)
        throw std::runtime_error("minisign could not make a key pair");
}

std::string MinisignKeys::pubkey_base64() const { return base64(read_file(public_)); }

std::string MinisignKeys::sign_base64(const fs::path& file, bool legacy, const std::string& trusted_comment) const
{
    // The signature goes to file + ".minisig", the same path on every call for that file.
    auto signature = fs::path(file.string() + ".minisig");
    std::vector<std::string> argv{"minisign", "-S", "-s", secret_.string(), "-m", file.string(), "-x",
                                  signature.string(), "-t", trusted_comment};
    if (legacy)
        argv.insert(argv.begin() + 2, "-l");
    if (run(argv) != 0)
        throw std::runtime_error("minisign could not sign " + file.string());
    return base64(read_file(signature));
}

} // namespace saklavar::update::testing
