/*
 * Runs the core process from start to shutdown. It initialises libsodium, reads the listening port
 * from the environment, creates and locks the vault folder, then builds a VaultService and a
 * CoreServer and registers every route group on the server. Setup steps run in a fixed order: the
 * folder lock comes before stale temporaries are removed, and the mask routes are registered
 * before the document routes, which receive the mask routes' state. The server runs on its own
 * thread while the main thread waits for a shutdown request. A startup failure returns 1, or 2 for
 * a bad port.
 */
#include "core/run_core.h"

#include "common/constants.h"
#include "core/atomic_file.h"
#include "core/core_server.h"
#include "core/folder_lock.h"
#include "core/kdf.h"
#include "core/lifetime.h"
#include "core/pair_token.h"
#include "core/port_setting.h"
#include "core/routes_document.h"
#include "core/routes_mask.h"
#include "core/routes_terms.h"
#include "core/routes_vault.h"
#include "core/vault_location.h"
#include "core/vault_service.h"

#include <sodium.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace saklavar::core {
namespace {

// Marks each stderr line as coming from the core process.
constexpr const char* kPrefix = "[nrv-kasa-core] ";

void report(const std::string& message)
{
    std::fprintf(stderr, "%s%s\n", kPrefix, message.c_str());
}

} // namespace

int run_core(const CoreOptions& options)
{
    harden_process();
    allow_many_connections();
    // Installed before any later step can fail, so a shutdown request is caught from here on.
    auto& shutdown = ShutdownRequest::install();
    if (sodium_init() < 0) {
        report("şifreleme kitaplığı başlatılamadı");
        return 1;
    }
    // A port error is the only startup failure that returns 2. Every other failure returns 1.
    const auto port = port_from_setting(std::getenv(std::string(CORE_PORT_ENV).c_str()));
    if (!port) {
        report(port.error());
        return 2;
    }
    const auto folder = vault_folder_from_environment();
    if (!folder) {
        report(folder.error());
        return 1;
    }
    if (auto created = create_private_folder(*folder); !created) {
        report(created.error());
        return 1;
    }
    // The lock object is never destroyed, because the process ends through _Exit. The lock is
    // therefore held until the process exits.
    auto folder_lock = FolderLock::acquire(*folder);
    if (!folder_lock) {
        report(folder_lock.error());
        return 1;
    }
    const auto vault_file = *folder / VAULT_FILE_NAME;
    // Runs only after the folder lock is held and before VaultService reads the vault file.
    remove_stale_temporaries(vault_file);

    const KdfStrength strength = options.new_vaults;
    if (strength == KdfStrength::fast_for_tests)
        report("UYARI: NRV_KASA_TEST_KDF=fast — yeni kasalar test için zayıf anahtar türetmeyle kurulur.");

    JournalLimits journal_limits;
    // Zero keeps the default JournalLimits. Any other value overrides only the record limit.
    if (options.journal_fold_records != 0) {
        journal_limits.records = options.journal_fold_records;
        report("UYARI: günlük " + std::to_string(journal_limits.records)
            + " kayıtta bir kasa dosyasına katılır (yalnızca test yapımı).");
    }
    VaultService vault(vault_file, strength, journal_limits);
    PeerCheck peer_check;
    if (options.serve_untraced_peers) {
        report("UYARI: sahibi belirlenemeyen bağlantılara da hizmet veriliyor (yalnızca test yapımı).");
        // Every connection whose owner cannot be found is reported as belonging to the same user.
        // Every other owner passes through unchanged.
        peer_check = [](std::span<const PeerConnection> connections) {
            auto owners = peer_users(connections);
            for (auto& who : owners) {
                if (who == PeerUser::unknown)
                    who = PeerUser::same;
            }
            return owners;
        };
    }
    CoreServer server(*port, generate_pair_token(), ListenerLimits {}, std::move(peer_check));
    register_vault_routes(server, vault);
    const auto mask_routes = register_mask_routes(server, vault);
    register_terms_routes(server, vault);
    // The document routes share the state created by the mask routes, so this call has to come
    // after register_mask_routes.
    register_document_routes(server, mask_routes->state());
    if (auto bound = server.bind(); !bound) {
        report(bound.error());
        return 1;
    }
    // Only a reference to the server is captured. The server stays alive because this function
    // never returns past _Exit.
    std::thread serving([&server] { server.run(); });
    shutdown.wait();
    server.stop();
    (void)vault.lock(); // waits for a running vault operation to finish its save, then wipes
    // Idle keep-alive connections (a web view keeps one) hold the server's workers
    // for seconds before they notice the stop; nothing is left to finish, so the
    // process ends here instead of joining them.
    serving.detach();
    // _Exit does not flush stdio buffers, so pending stderr output is flushed here first.
    std::fflush(nullptr);
    // std::_Exit skips destructors and atexit handlers, so the detached thread and the local
    // objects are never torn down.
    std::_Exit(0);
}

} // namespace saklavar::core
