#include "core/vault_service.h"

#include <system_error>

namespace saklavar::core {
namespace {

Refused refuse(Refusal reason, std::string detail)
{
    return Refused { reason, std::move(detail), {} };
}

} // namespace

VaultService::VaultService(
    std::filesystem::path vault_file, KdfStrength strength_for_new_vaults, JournalLimits journal_limits)
    : file_(std::move(vault_file))
    , strength_(strength_for_new_vaults)
    , journal_limits_(journal_limits)
{ }

bool VaultService::configured() const
{
    // Any file at the vault's path counts: a damaged one must be repaired or moved
    // away by a person, never replaced by a new set-up.
    std::error_code ignored;
    return std::filesystem::symlink_status(file_, ignored).type() != std::filesystem::file_type::not_found;
}

bool VaultService::unlocked() const
{
    return unlocked_.load();
}

Outcome<std::string> VaultService::set_up(std::string_view password)
{
    std::lock_guard guard(mutex_);
    if (configured())
        return refuse(Refusal::already_configured, "Kasa zaten kurulu.");
    auto created = Vault::create(file_, password, strength_);
    if (!created) {
        if (configured())
            return refuse(Refusal::already_configured, "Kasa zaten kurulu.");
        return refuse(Refusal::storage_failed, "Kasa oluşturulamadı: " + created.error());
    }
    // The new vault is written and then closed again: its key is wiped when
    // `created` goes out of scope. The first unlock with the chosen password
    // proves it was typed as intended before anything is stored in the vault.
    throttle_.record_success();
    return std::move(created->recovery_code);
}

Outcome<Vault> VaultService::open_checked(
    const std::function<Result<std::optional<Vault>>()>& open, std::string_view wrong_secret_detail)
{
    if (!configured())
        return refuse(Refusal::not_configured, "Kasa henüz kurulmadı.");
    if (auto wait = throttle_.remaining_wait(AttemptThrottle::Clock::now()))
        return throttled(*wait);
    auto opened = open();
    if (!opened)
        return refuse(Refusal::vault_unreadable, opened.error());
    if (!opened->has_value()) {
        throttle_.record_failure(AttemptThrottle::Clock::now());
        return refuse(Refusal::wrong_secret, std::string(wrong_secret_detail));
    }
    throttle_.record_success();
    (**opened).set_journal_limits(journal_limits_);
    return std::move(**opened);
}

Refused VaultService::throttled(std::chrono::seconds wait) const
{
    return Refused { Refusal::throttled,
        "Çok fazla hatalı deneme. " + std::to_string(wait.count()) + " saniye sonra tekrar deneyin.", wait };
}

void VaultService::adopt(Vault vault)
{
    if (vault_ && lock_listener_)
        lock_listener_(); // it belonged to the vault object being replaced
    vault_.emplace(std::move(vault));
    unlocked_ = true;
    older_vault_ = false;
    if (unlock_listener_)
        unlock_listener_(*vault_);
}

Outcome<Done> VaultService::unlock(std::string_view password)
{
    std::lock_guard guard(mutex_);
    auto opened
        = open_checked([&] { return Vault::open_with_password(file_, password); }, "Kasa şifresi yanlış.");
    if (auto* refused = std::get_if<Refused>(&opened))
        return std::move(*refused);
    Vault& vault = std::get<Vault>(opened);
    // A vault created cheaper than calibration allows gets the calibrated cost now;
    // if that cannot be written it stays as it was and opens all the same.
    (void)vault.strengthen_password_slot(password, strength_);
    adopt(std::move(vault));
    return Done {};
}

Outcome<std::string> VaultService::renew_recovery_code(std::string_view password)
{
    std::lock_guard guard(mutex_);
    std::optional<Vault> opened;
    if (!vault_) {
        auto outcome = open_checked(
            [&] { return Vault::open_with_password(file_, password); }, "Kasa şifresi yanlış.");
        if (auto* refused = std::get_if<Refused>(&outcome))
            return std::move(*refused);
        opened.emplace(std::move(std::get<Vault>(outcome)));
    } else {
        if (auto wait = throttle_.remaining_wait(AttemptThrottle::Clock::now()))
            return throttled(*wait);
        auto opens = vault_->password_opens(password);
        if (!opens)
            return refuse(Refusal::vault_unreadable, opens.error());
        if (!*opens) {
            throttle_.record_failure(AttemptThrottle::Clock::now());
            return refuse(Refusal::wrong_secret, "Kasa şifresi yanlış.");
        }
        throttle_.record_success();
    }
    Vault& vault = opened ? *opened : *vault_;
    auto code = vault.replace_secrets(password);
    if (!code)
        return refuse(Refusal::storage_failed, "Yeni kurtarma kodu kaydedilemedi: " + code.error());
    if (opened)
        adopt(std::move(*opened));
    return std::move(*code);
}

Outcome<std::string> VaultService::recover(std::string_view recovery_code, std::string_view new_password)
{
    std::lock_guard guard(mutex_);
    auto opened = open_checked(
        [&] { return Vault::open_with_recovery_code(file_, recovery_code); }, "Kurtarma kodu yanlış.");
    if (auto* refused = std::get_if<Refused>(&opened))
        return std::move(*refused);
    Vault& vault = std::get<Vault>(opened);
    auto new_code = vault.replace_secrets(new_password);
    if (!new_code)
        return refuse(Refusal::storage_failed, "Yeni şifre kaydedilemedi: " + new_code.error());
    adopt(std::move(vault));
    return std::move(*new_code);
}

Outcome<Done> VaultService::lock()
{
    std::lock_guard guard(mutex_);
    vault_.reset(); // the key and the contents are wiped as their memory is released
    unlocked_ = false;
    older_vault_ = false;
    if (lock_listener_)
        lock_listener_();
    return Done {};
}

} // namespace saklavar::core
