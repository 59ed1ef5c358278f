#pragma once
// The decoded placeholder table of the open vault, shared by the routes that mask
// (text and documents), and how new values reach the vault before anyone sees
// their placeholders.
#include "core/json_answer.h"
#include "core/vault_service.h"
#include "placeholder_store.h"

#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace saklavar::core {

struct Failure {
    int status;
    std::string detail;
};

// The vault's own lock serialises every request that uses the table; `mutex_` only
// guards it against the wipe on lock.
class MaskingState {
public:
    explicit MaskingState(VaultService& vault);
    ~MaskingState();
    MaskingState(const MaskingState&) = delete;
    MaskingState& operator=(const MaskingState&) = delete;

    // Runs `use` with the table of the open vault; nullopt while the vault is locked.
    template <typename Use>
    auto with_store(Use&& use)
        -> std::optional<decltype(use(std::declval<Vault&>(), std::declval<mask::PlaceholderStore&>()))>
    {
        using Answer = decltype(use(std::declval<Vault&>(), std::declval<mask::PlaceholderStore&>()));
        return vault_.with_unlocked_vault([&](Vault& vault) -> Answer {
            std::lock_guard guard(mutex_);
            if (!store_) {
                auto failure = load(vault);
                if (failure)
                    return std::move(*failure);
            }
            return use(vault, *store_);
        });
    }

private:
    std::optional<Failure> load(Vault& vault);
    void forget();

    VaultService& vault_;
    std::mutex mutex_;
    std::optional<mask::PlaceholderStore> store_;
};

// Writes the values added since `before` into the vault; on failure the table goes
// back to `before` and the failure is returned.
std::optional<Failure> save_new_values(Vault& vault, mask::PlaceholderStore& store, std::size_t before);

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
