#pragma once
// The decoded placeholder table of the open vault, shared by the routes that mask
// (text and documents), and how new values reach the vault before anyone sees
// their placeholders.
#include "core/json_answer.h"
#include "core/vault_service.h"
#include "placeholder_store.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace saklavar::core {

struct Failure {
    int status;
    std::string detail;
};

// The vault's own lock serialises every request that uses the table; `mutex_` only
// guards it against the wipe on lock. The table is decoded at unlock, so that an
// older vault put back is noticed then (see the high-water mark in docs/core.md).
class MaskingState {
public:
    explicit MaskingState(VaultService& vault);
    ~MaskingState();
    MaskingState(const MaskingState&) = delete;
    MaskingState& operator=(const MaskingState&) = delete;

    // Runs `use` with the table of the open vault; nullopt while the vault is locked.
    // The answer is returned once everything in the journal is durable, waited for
    // outside the vault's lock: requests that wrote meanwhile share one sync, and
    // none answers with a placeholder (its own or another's) that is not yet safe.
    template <typename Use>
    auto with_store(Use&& use)
        -> std::optional<decltype(use(std::declval<Vault&>(), std::declval<mask::PlaceholderStore&>()))>
    {
        using Answer = decltype(use(std::declval<Vault&>(), std::declval<mask::PlaceholderStore&>()));
        std::optional<AppendOnlyFile::SyncPoint> unsynced;
        auto answer = vault_.with_unlocked_vault([&](Vault& vault) -> Answer {
            std::lock_guard guard(mutex_);
            if (!store_) {
                auto failure = load(vault);
                if (failure)
                    return std::move(*failure);
            }
            // A journal is opened (the vault written whole if need be) before the
            // table changes, so that write never carries values a failed record
            // takes back.
            if (auto ready = vault.prepare_journal(); !ready)
                return Failure { 500, "Maskeleme kayıtları kasaya yazılamadı: " + ready.error() };
            auto answer = use(vault, *store_);
            remember_numbers();
            unsynced = vault.unsynced_changes();
            return answer;
        });
        if (answer && unsynced)
            if (auto synced = unsynced->wait(); !synced)
                *answer = Failure { 500, "Maskeleme kayıtları kasaya yazılamadı: " + synced.error() };
        return answer;
    }

private:
    std::optional<Failure> load(Vault& vault);
    // Raises the high-water mark beside the vault to the numbers handed out so far.
    void remember_numbers(bool always = false);
    void forget();

    VaultService& vault_;
    std::mutex mutex_;
    std::optional<mask::PlaceholderStore> store_;
    std::filesystem::path marks_file_;
    SecureBytes marks_key_;
    std::vector<std::uint32_t> marks_;
};

// Writes the values and writings added since `before` as one journal record (made
// durable before with_store() answers); on failure the table goes back to
// `before` and the failure is returned.
std::optional<Failure> save_new_values(
    Vault& vault, mask::PlaceholderStore& store, const mask::PlaceholderStore::Checkpoint& before);

// Answers 423 for a locked vault and the failure's status otherwise; false when there is a result.
template <typename Outcome> bool answered_refusal(const std::optional<Outcome>& done, Response& res)
{
    if (!done) {
        answer_vault_locked(res);
        return true;
    }
    if (const auto* failure = std::get_if<Failure>(&*done)) {
        answer_error(res, failure->status, failure->detail);
        return true;
    }
    return false;
}

} // namespace saklavar::core
