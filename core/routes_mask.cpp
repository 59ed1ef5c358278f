#include "core/routes_mask.h"

#include "core/json_answer.h"
#include "core/routes_terms.h"
#include "core/secure_memory.h"
#include "masker.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <mutex>
#include <optional>
#include <variant>

namespace saklavar::core {

namespace mask = saklavar::mask;

namespace {
constexpr const char* kSection = "masking";
// Masked documents can be long; the default 64 KiB would cut a contract short.
constexpr std::size_t kMaskBodyLimit = 2 * 1024 * 1024;

void replace_section(SecureBytes& section, const mask::PlaceholderStore& store)
{
    std::string bytes = store.serialise();
    section.assign(bytes.begin(), bytes.end());
    wipe(bytes);
}

// A save copies the whole table a few times; hand those pages back so a large table
// does not leave the core holding several times its size.
void release_free_memory()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

struct Failure {
    int status;
    std::string detail;
};
} // namespace

// The decoded placeholder table of the open vault. The vault's own lock serialises
// every request that uses it; `mutex_` only guards it against the wipe on lock.
class MaskingState {
public:
    explicit MaskingState(VaultService& vault)
        : vault_(vault)
    {
        vault_.on_lock([this] {
            std::lock_guard guard(mutex_);
            forget();
        });
    }
    ~MaskingState()
    {
        vault_.on_lock(nullptr);
        std::lock_guard guard(mutex_);
        forget();
    }

    // Runs `use` with the table of the open vault; nullopt while the vault is locked.
    template <typename Use>
    auto with_store(Use&& use)
        -> std::optional<decltype(use(std::declval<Vault&>(), std::declval<mask::PlaceholderStore&>()))>
    {
        using Answer = decltype(use(std::declval<Vault&>(), std::declval<mask::PlaceholderStore&>()));
        return vault_.with_unlocked_vault([&](Vault& vault) -> Answer {
            std::lock_guard guard(mutex_);
            if (!store_) {
                SecureBytes& section = vault.section(kSection);
                auto loaded = mask::PlaceholderStore::deserialise(
                    std::string_view(reinterpret_cast<const char*>(section.data()), section.size()));
                if (!loaded)
                    return Failure { 500, "Maskeleme kayıtları okunamadı: " + loaded.error() };
                store_.emplace(std::move(*loaded));
            }
            return use(vault, *store_);
        });
    }

private:
    void forget()
    {
        if (store_) {
            store_->wipe();
            store_.reset();
        }
    }

    VaultService& vault_;
    std::mutex mutex_;
    std::optional<mask::PlaceholderStore> store_;
};

MaskRoutes::MaskRoutes(VaultService& vault)
    : state_(std::make_unique<MaskingState>(vault))
{ }
MaskRoutes::~MaskRoutes() = default;

namespace {

std::optional<mask::TypeSet> read_type_list(const nlohmann::json& list, std::string_view member,
    mask::TypeSet types, httplib::Response& res)
{
    if (!list.is_array()) {
        std::string detail = "\"";
        detail.append(member).append("\" bir metin dizisi olmalı.");
        answer_error(res, 400, detail);
        return std::nullopt;
    }
    for (const auto& item : list) {
        const auto type
            = item.is_string() ? mask::parse_type(item.get_ref<const std::string&>()) : std::nullopt;
        if (!type) {
            answer_error(res, 400, "Bilinmeyen maskeleme türü: " + item.dump());
            return std::nullopt;
        }
        types.add(*type);
    }
    return types;
}

// "types": absent → the default set; otherwise an array of known type names.
// "extra_types": names added to the default set (the optional types a user switched
// on), so a caller need not spell out, and keep up with, the whole default list.
std::optional<mask::TypeSet> read_types(const nlohmann::json& body, httplib::Response& res)
{
    const auto types = body.find("types");
    const auto extra = body.find("extra_types");
    const bool has_types = types != body.end() && !types->is_null();
    const bool has_extra = extra != body.end() && !extra->is_null();
    if (has_types && has_extra) {
        answer_error(res, 400, "\"types\" ile \"extra_types\" birlikte gönderilemez.");
        return std::nullopt;
    }
    if (has_types)
        return read_type_list(*types, "types", mask::TypeSet::none(), res);
    if (has_extra)
        return read_type_list(*extra, "extra_types", mask::TypeSet::defaults(), res);
    return mask::TypeSet::defaults();
}

using MaskOutcome = std::variant<mask::MaskResult, Failure>;
using UnmaskOutcome = std::variant<mask::UnmaskResult, Failure>;

MaskOutcome mask_and_save(
    Vault& vault, mask::PlaceholderStore& store, const std::string& text, mask::TypeSet types)
{
    const auto terms = read_terms(vault);
    if (!terms)
        return Failure { 500, "Sözlük okunamadı: " + terms.error() };
    const std::size_t before = store.checkpoint();
    auto masked = mask::mask_text(text, types, store, &*terms);
    if (!masked)
        return Failure { 400, "Metin geçerli UTF-8 değil." };
    if (store.checkpoint() == before)
        return std::move(*masked);
    // New values: the table is written into the vault before anyone sees their placeholders.
    SecureBytes& section = vault.section(kSection);
    replace_section(section, store);
    if (auto saved = vault.save(); !saved) {
        store.rollback(before);
        replace_section(section, store);
        return Failure { 500, "Maskeleme kayıtları kasaya yazılamadı: " + saved.error() };
    }
    release_free_memory();
    return std::move(*masked);
}

// Answers 423 for a locked vault and the failure's status otherwise; false when there is a result.
template <typename Outcome> bool answered_refusal(const std::optional<Outcome>& done, httplib::Response& res)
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

nlohmann::json entities_json(const std::vector<mask::MaskedEntity>& entities)
{
    nlohmann::json list = nlohmann::json::array();
    for (const auto& e : entities)
        list.push_back({ { "type", std::string(mask::type_name(e.type)) }, { "start", e.start },
            { "end", e.end }, { "placeholder", e.placeholder } });
    return list;
}

} // namespace

std::unique_ptr<MaskRoutes> register_mask_routes(CoreServer& server, VaultService& vault)
{
    auto routes = std::make_unique<MaskRoutes>(vault);
    MaskingState& state = routes->state();

    server.post(
        "/mask",
        [&state](const httplib::Request& req, httplib::Response& res) {
            auto body = read_json_object(req, res);
            if (!body)
                return wipe_request_body(req);
            auto types = read_types(*body, res);
            std::optional<std::string> text;
            if (!types || !(text = read_text_member(*body, "text", res)))
                return wipe_request_body(req);
            auto done = state.with_store([&](Vault& v, mask::PlaceholderStore& store) -> MaskOutcome {
                return mask_and_save(v, store, *text, *types);
            });
            wipe(*text);
            wipe_request_body(req);
            if (answered_refusal(done, res))
                return;
            auto& result = std::get<mask::MaskResult>(*done);
            answer_json(
                res, 200, { { "masked", result.masked }, { "entities", entities_json(result.entities) } });
        },
        kMaskBodyLimit);

    server.post(
        "/unmask",
        [&state](const httplib::Request& req, httplib::Response& res) {
            auto body = read_json_object(req, res);
            std::optional<std::string> text;
            if (!body || !(text = read_text_member(*body, "text", res)))
                return wipe_request_body(req);
            auto done = state.with_store([&](Vault&, mask::PlaceholderStore& store) -> UnmaskOutcome {
                return mask::unmask_text(*text, store);
            });
            wipe(*text);
            wipe_request_body(req);
            if (answered_refusal(done, res))
                return;
            auto& result = std::get<mask::UnmaskResult>(*done);
            answer_json(res, 200, { { "text", result.text }, { "unknown", result.unknown } });
            wipe(result.text);
        },
        kMaskBodyLimit);

    return routes;
}

} // namespace saklavar::core
