// Request bodies on every route of the core, through the same gate and handlers
// the server runs, with an open vault. The first byte picks the route (and a
// document's file name); the rest is the body. Every answer must be JSON, with a "detail" when it refuses.
#include "core/core_server.h"
#include "core/routes_document.h"
#include "core/routes_mask.h"
#include "core/routes_terms.h"
#include "core/routes_vault.h"
#include "core/vault_service.h"
#include "fuzz_check.h"

#include <nlohmann/json.hpp>
#include <sodium.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

namespace {

using namespace saklavar::core;

const std::string kToken(64, 'a');

struct OpenCore {
    std::filesystem::path folder;
    std::unique_ptr<VaultService> vault;
    std::unique_ptr<CoreServer> server;
    std::unique_ptr<MaskRoutes> mask_routes;

    OpenCore()
    {
        FUZZ_CHECK(sodium_init() >= 0);
        folder = std::filesystem::temp_directory_path() / ("nrv-fuzz-core-" + std::to_string(::getpid()));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        vault = std::make_unique<VaultService>(folder / "kasa.nrv", KdfStrength::fast_for_tests);
        FUZZ_CHECK(std::holds_alternative<std::string>(vault->set_up("abcd")));
        FUZZ_CHECK(!std::holds_alternative<Refused>(vault->unlock("abcd")));
        server = std::make_unique<CoreServer>(0, kToken);
        register_vault_routes(*server, *vault);
        mask_routes = register_mask_routes(*server, *vault);
        register_terms_routes(*server, *vault);
        register_document_routes(*server, mask_routes->state());
    }
    ~OpenCore()
    {
        server.reset();
        mask_routes.reset();
        vault.reset();
        std::filesystem::remove_all(folder);
    }
};

// /lock is left out: it takes no body, and the vault stays open for the rest.
// Paths ending in '?' are asked with GET.
constexpr const char* kRoutes[] = { "/setup", "/unlock", "/recover", "/mask", "/unmask", "/health?", "/terms",
    "/terms/remove", "/terms?", "/mask/document", "/unmask/document" };
constexpr const char* kFileNames[] = { "belge.txt", "belge.docx", "belge.udf" };

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static OpenCore core;
    if (size == 0)
        return 0;
    std::string path = kRoutes[data[0] % std::size(kRoutes)];
    Request req;
    req.method = path.back() == '?' ? "GET" : "POST";
    if (path.back() == '?')
        path.pop_back();
    req.path = path;
    req.body.assign(reinterpret_cast<const char*>(data + 1), size - 1);
    req.headers = { { "Host", "127.0.0.1:0" }, { "X-NRV-Pair", kToken }, { "Content-Type", "application/json" },
        { "Content-Length", std::to_string(req.body.size()) },
        { "X-NRV-File-Name", kFileNames[data[0] / std::size(kRoutes) % std::size(kFileNames)] } };
    const HttpExchange& exchange = *core.server;
    Response res;
    if (exchange.on_head(req, res, PeerUser::same))
        exchange.on_request(req, res);
    exchange.on_answer(req, res);
    FUZZ_CHECK(res.status >= 200 && res.status < 600);
    // Documents come back as documents; everything else, and every refusal, is a JSON object.
    const bool json = res.status >= 400 || (res.status == 200 && path.find("/document") == std::string::npos);
    if (json) {
        const auto answer = nlohmann::json::parse(res.body, nullptr, false);
        FUZZ_CHECK(!answer.is_discarded() && answer.is_object());
        if (res.status >= 400)
            FUZZ_CHECK(answer.contains("detail") && answer["detail"].is_string());
    }
    return 0;
}
