/*
 * Maps the vault's lifecycle onto HTTP: health, first setup, unlock, lock, recovery-code renewal
 * and recovery with a new password. Handlers that take secrets gather the parsed body and the
 * secrets into a SecretsOfRequest. Its destructor wipes them, the request body and the dead stack
 * however the handler returns. A VaultService outcome holds either a value or a Refused.
 * answer_if_refused turns a Refused into a status and message, plus Retry-After when throttled.
 */
#include "core/routes_vault.h"

#include "core/json_answer.h"
#include "core/secure_memory.h"

#include <nlohmann/json.hpp>

namespace saklavar::core {
namespace {

constexpr const char* kOlderVaultWarning
    = "Bu kasa, bu bilgisayarda en son görülen kasadan daha eski (yedekten geri yüklenmiş olabilir). "
      "Sonradan eklenen yer tutucuların değerleri bu kasada yok; yeni değerler daha önce verilmiş "
      "numaraların üstünden numaralanacak.";

// The page asks for at least 4 characters; the core holds API callers to the same.
constexpr std::size_t kMinimumPasswordCharacters = 4;

// Counts bytes that are not continuation bytes (10xxxxxx): "şifre" is 6 bytes but 5 characters.
std::size_t utf8_characters(std::string_view text)
{
    std::size_t count = 0;
    for (unsigned char c : text)
        count += (c & 0xC0) != 0x80 ? 1 : 0;
    return count;
}

// Setup on a configured vault and unlock on an unconfigured one both give 409, a wrong secret 401,
// throttling 429 and vault or storage trouble 500; a value outside the enum also gives 500.
int status_for(Refusal reason)
{
    switch (reason) {
    case Refusal::already_configured:
        return 409;
    case Refusal::not_configured:
        return 409;
    case Refusal::wrong_secret:
        return 401;
    case Refusal::throttled:
        return 429;
    case Refusal::vault_unreadable:
        return 500;
    case Refusal::storage_failed:
        return 500;
    }
    return 500;
}

template <typename T> bool answer_if_refused(const Outcome<T>& outcome, Response& res)
{
    const auto* refused = std::get_if<Refused>(&outcome);
    if (refused == nullptr)
        return false;
    // Only throttled refusals carry Retry-After, set from retry_after's count.
    if (refused->reason == Refusal::throttled)
        res.set_header("Retry-After", std::to_string(refused->retry_after.count()));
    answer_error(res, status_for(refused->reason), refused->detail);
    return true;
}

// Reads a password member; answers 400 itself when it is missing or too short.
std::optional<std::string> read_new_password(
    nlohmann::json& body, std::string_view member, Response& res)
{
    auto password = read_text_member(body, member, res);
    // A missing member was already answered by read_text_member. Here the check counts characters,
    // not bytes: "çay" is 4 bytes but only 3 characters, so it is wiped and refused.
    if (password && utf8_characters(*password) < kMinimumPasswordCharacters) {
        wipe(*password);
        answer_error(res, 400, "Şifre en az 4 karakter olmalı.");
        return std::nullopt;
    }
    return password;
}

// Wipes what a request carried once its handler has answered.
struct SecretsOfRequest {
    const Request& req;
    std::optional<std::string> first;
    std::optional<std::string> second;
    std::optional<nlohmann::json> body;
    // Runs on every return of the handler, early ones included: secrets first, then the request
    // body, then the dead stack.
    ~SecretsOfRequest()
    {
        for (auto* secret : { &first, &second })
            if (*secret)
                wipe(**secret);
        wipe_request_body(req);
        wipe_dead_stack();
    }
};

// 200 {"recovery_code"} or the refusal; the code is wiped once it is in the answer.
void answer_recovery_code(Outcome<std::string>& outcome, Response& res)
{
    if (answer_if_refused(outcome, res))
        return;
    auto& code = std::get<std::string>(outcome);
    answer_json(res, 200, { { "recovery_code", code } });
    // answer_json has already built the response from code, so wiping it also clears the string
    // held in the outcome.
    wipe(code);
}

} // namespace

void register_vault_routes(CoreServer& server, VaultService& vault)
{
    server.get("/health", [&server, &vault](const Request&, Response& res) {
        answer_json(res, 200,
            { { "configured", vault.configured() }, { "unlocked", vault.unlocked() },
                { "older_vault", vault.older_vault() }, { "pair_token", server.pair_token() } });
    });

    server.post("/setup", [&vault](const Request& req, Response& res) {
        // The body is parsed straight into the holder, so the destructor wipes the request even
        // when parsing fails.
        SecretsOfRequest secrets { req, {}, {}, read_json_object(req, res) };
        if (!secrets.body || !(secrets.first = read_new_password(*secrets.body, "password", res)))
            return;
        auto outcome = vault.set_up(*secrets.first);
        answer_recovery_code(outcome, res);
    });

    server.post("/unlock", [&vault](const Request& req, Response& res) {
        SecretsOfRequest secrets { req, {}, {}, read_json_object(req, res) };
        if (!secrets.body || !(secrets.first = read_text_member(*secrets.body, "password", res)))
            return;
        auto outcome = vault.unlock(*secrets.first);
        if (answer_if_refused(outcome, res))
            return;
        nlohmann::json answer { { "unlocked", true } };
        // Read after a successful unlock, so the warning concerns the vault just opened.
        if (vault.older_vault())
            answer["warning"] = kOlderVaultWarning;
        answer_json(res, 200, answer);
    });

    server.post("/lock", [&vault](const Request& req, Response& res) {
        // The page sends no body; anything else sent is ignored.
        wipe_request_body(req);
        (void)vault.lock();
        answer_json(res, 200, { { "unlocked", false } });
    });

    server.post("/recovery-code", [&vault](const Request& req, Response& res) {
        SecretsOfRequest secrets { req, {}, {}, read_json_object(req, res) };
        if (!secrets.body || !(secrets.first = read_text_member(*secrets.body, "password", res)))
            return;
        auto outcome = vault.renew_recovery_code(*secrets.first);
        answer_recovery_code(outcome, res);
    });

    server.post("/recover", [&vault](const Request& req, Response& res) {
        SecretsOfRequest secrets { req, {}, {}, read_json_object(req, res) };
        // The recovery code is read before the new password, so only the first problem is
        // answered.
        if (!secrets.body || !(secrets.first = read_text_member(*secrets.body, "recovery_code", res))
            || !(secrets.second = read_new_password(*secrets.body, "new_password", res)))
            return;
        auto outcome = vault.recover(*secrets.first, *secrets.second);
        answer_recovery_code(outcome, res);
    });
}

} // namespace saklavar::core
