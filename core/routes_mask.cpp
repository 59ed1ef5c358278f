/*
 * Registers the JSON text routes for masking and unmasking. Each handler parses a JSON object and
 * reads its "text" member, with the type selection for /mask. It runs the work inside
 * MaskingState::with_store, wipes the text and the request body, then answers the refusal or the
 * result. Masking decodes the vault's terms, checkpoints the placeholder store and records new
 * values in the vault before anything is answered. MaskRoutes owns the MaskingState that the
 * handlers capture by reference, so register_mask_routes hands that ownership back to its caller.
 */
#include "core/routes_mask.h"

#include "core/json_answer.h"
#include "core/masking_state.h"
#include "core/routes_terms.h"
#include "core/secure_memory.h"
#include "masker.h"

#include <optional>
#include <variant>

namespace saklavar::core {

namespace mask = saklavar::mask;

namespace {
// Masked documents can be long; the default 64 KiB would cut a contract short.
constexpr std::size_t kMaskBodyLimit = 2 * 1024 * 1024;
} // namespace

// The state is built around the given VaultService and lives exactly as long as this object.
MaskRoutes::MaskRoutes(VaultService& vault)
    : state_(std::make_unique<MaskingState>(vault))
{ }
// Defaulted here, where MaskingState is a complete type; the header only forward-declares it for
// the unique_ptr.
MaskRoutes::~MaskRoutes() = default;

namespace {

// Names the offending entry only when it is a short text; anything else a client
// sent is described, never serialised back (that would echo arbitrary input).
std::string unknown_type_detail(const nlohmann::json& item, std::string_view member)
{
    // A name of up to 40 bytes is quoted through JSON dumping with invalid UTF-8 replaced, so the
    // message stays valid text; a 41-byte name gets only the generic message.
    constexpr std::size_t kShownBytes = 40;
    if (!item.is_string())
        return "\"" + std::string(member) + "\" yalnızca metin içermeli.";
    const auto& name = item.get_ref<const std::string&>();
    if (name.size() > kShownBytes)
        return "Bilinmeyen maskeleme türü.";
    return "Bilinmeyen maskeleme türü: "
        + nlohmann::json(name).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Adds each name to the starting set chosen by the caller. The first non-string or unknown entry
// answers 400 and returns nothing, so a partial set never escapes. An empty array returns the
// starting set, so "types": [] selects nothing.
std::optional<mask::TypeSet> read_type_list(const nlohmann::json& list, std::string_view member,
    mask::TypeSet types, Response& res)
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
            answer_error(res, 400, unknown_type_detail(item, member));
            return std::nullopt;
        }
        types.add(*type);
    }
    return types;
}

// "types": absent → the default set; otherwise an array of known type names.
// "extra_types": names added to the default set (the optional types a user switched
// on), so a caller need not spell out, and keep up with, the whole default list.
std::optional<mask::TypeSet> read_types(const nlohmann::json& body, Response& res)
{
    const auto types = body.find("types");
    const auto extra = body.find("extra_types");
    // A member set to null counts as absent, so {"types": null} gives the defaults.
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

// Runs inside with_store. An unreadable terms section is a 500, and text that mask_text rejects is
// a 400.
MaskOutcome mask_and_save(
    Vault& vault, mask::PlaceholderStore& store, const std::string& text, mask::TypeSet types)
{
    const auto terms = read_terms(vault);
    if (!terms)
        return Failure { 500, "Sözlük okunamadı: " + terms.error() };
    // Taken before masking so save_new_values can tell which store entries this request created.
    const auto before = store.checkpoint();
    auto masked = mask::mask_text(text, types, store, &*terms);
    if (!masked)
        return Failure { 400, "Metin geçerli UTF-8 değil." };
    // New values: the table is written into the vault before anyone sees their placeholders.
    if (auto failure = save_new_values(vault, store, before))
        return std::move(*failure);
    return std::move(*masked);
}

// One object per entity, in mask_text's order, with type name, start, end and placeholder.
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
    // The handlers below keep a reference into `routes`, so the caller must hold the returned
    // pointer for as long as the server can call them.
    auto routes = std::make_unique<MaskRoutes>(vault);
    MaskingState& state = routes->state();

    server.post(
        "/mask",
        [&state](const Request& req, Response& res) {
            // Declared first, so it is destroyed last, after every local that held text.
            const WipeDeadStackOnExit wipe_stack;
            auto body = read_json_object(req, res);
            if (!body)
                return wipe_request_body(req);
            auto types = read_types(*body, res);
            std::optional<std::string> text;
            // Types are checked first and the text is read only when they are valid, so at most
            // one error is written.
            if (!types || !(text = read_text_member(*body, "text", res)))
                return wipe_request_body(req);
            auto done = state.with_store([&](Vault& v, mask::PlaceholderStore& store) -> MaskOutcome {
                return mask_and_save(v, store, *text, *types);
            });
            // The request text and body are wiped before answering; only the masked result goes
            // out.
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
        [&state](const Request& req, Response& res) {
            const WipeDeadStackOnExit wipe_stack;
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
            // answer_json has already built the response from result.text, so the local copy can
            // be wiped.
            wipe(result.text);
        },
        kMaskBodyLimit);

    return routes;
}

} // namespace saklavar::core
