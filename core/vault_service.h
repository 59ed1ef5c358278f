#pragma once
// The vault as the HTTP handlers see it: one state shared by all request threads.
// Set-up, unlock, recovery and lock run one at a time (each Argon2id run takes
// hundreds of MiB); the health flags are read without waiting for them.
#include "common/result.h"
#include "core/attempt_throttle.h"
#include "core/kdf.h"
#include "core/vault.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

namespace saklavar::core {

// Why an operation was refused; the routes turn each into a status and a text.
enum class Refusal {
    already_configured, // a vault file exists (never overwritten)
    not_configured, // no vault file yet
    wrong_secret, // password or recovery code does not open the vault
    throttled, // too many wrong secrets; wait `retry_after`
    vault_unreadable, // the file is damaged, foreign or cannot be read
    storage_failed, // the file could not be written
};

struct Refused {
    Refusal reason;
    std::string detail; // Turkish, for the user
    std::chrono::seconds retry_after { 0 };
};

template <typename T> using Outcome = std::variant<T, Refused>;

struct Done { };

class VaultService {
public:
    VaultService(std::filesystem::path vault_file, KdfStrength strength_for_new_vaults,
        JournalLimits journal_limits = {});

    bool configured() const;
    bool unlocked() const;

    // Writes a new vault and returns its recovery code; the vault stays locked.
    Outcome<std::string> set_up(std::string_view password);
    Outcome<Done> unlock(std::string_view password);
    // Wipes the key and the contents from memory.
    Outcome<Done> lock();
    // Called by lock() right after the key is wiped, so that what a route decoded
    // from the vault is wiped with it; an empty function removes the listener.
    void on_lock(std::function<void()> listener)
    {
        std::lock_guard guard(mutex_);
        lock_listener_ = std::move(listener);
    }
    // Called with the vault right after it is opened (unlock, recovery), under the
    // vault's lock: a route may decode what it needs and check it at once.
    void on_unlock(std::function<void(Vault&)> listener)
    {
        std::lock_guard guard(mutex_);
        unlock_listener_ = std::move(listener);
    }
    // Set by a route that found the open vault older than the last one this machine
    // saw (a backup put back); cleared when the vault is locked.
    void report_older_vault() { older_vault_ = true; }
    bool older_vault() const { return older_vault_.load(); }

    // Opens the vault with the recovery code, sets the new password and returns a
    // fresh recovery code; the vault is left open.
    Outcome<std::string> recover(std::string_view recovery_code, std::string_view new_password);

    // Checks the password, then gives the vault a new recovery code and a new master
    // key (everything is written again under it; the old code stops working). Opens a
    // locked vault and leaves it open.
    Outcome<std::string> renew_recovery_code(std::string_view password);

    // Runs `use` on the open vault while no other operation runs; nullopt if the
    // vault is locked. Call save() inside `use` to keep what you changed.
    template <typename Use>
    auto with_unlocked_vault(Use&& use) -> std::optional<decltype(use(std::declval<Vault&>()))>
    {
        std::lock_guard guard(mutex_);
        if (!vault_)
            return std::nullopt;
        return use(*vault_);
    }

    const std::filesystem::path& vault_file() const { return file_; }

private:
    // Not configured, throttled, unreadable or wrong (with `wrong_secret_detail`), or the vault.
    Outcome<Vault> open_checked(
        const std::function<Result<std::optional<Vault>>()>& open, std::string_view wrong_secret_detail);

    // Makes `vault` the open vault; what routes decoded from a previous one is dropped.
    void adopt(Vault vault);
    Refused throttled(std::chrono::seconds wait) const;

    const std::filesystem::path file_;
    const KdfStrength strength_;
    const JournalLimits journal_limits_;
    mutable std::mutex mutex_;
    std::optional<Vault> vault_;
    AttemptThrottle throttle_;
    std::atomic<bool> unlocked_ { false };
    std::function<void()> lock_listener_;
    std::function<void(Vault&)> unlock_listener_;
    std::atomic<bool> older_vault_ { false };
};

} // namespace saklavar::core
