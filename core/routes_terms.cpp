/*
 * Keeps the user's always-mask and never-mask term lists in the vault's terms section and exposes
 * them as JSON. Each change request is parsed and cleaned first, and its body is wiped before the
 * vault is touched. Then, with the vault unlocked, read_terms decodes the section and one put or
 * remove is applied. The serialised list is written back as a single replace record only if it
 * changed. Every successful answer carries both lists in full.
 */
#include "core/routes_terms.h"

#include "core/json_answer.h"
#include "core/secure_memory.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>

namespace saklavar::core {

namespace mask = saklavar::mask;

namespace {

constexpr const char* kMaskList = "mask";
constexpr const char* kKeepList = "keep";

// Always-mask entries carry their type name, never-mask entries only the text; both arrays are
// present even when empty.
nlohmann::json lists_json(const mask::CustomTerms& terms)
{
    nlohmann::json answer { { kMaskList, nlohmann::json::array() }, { kKeepList, nlohmann::json::array() } };
    for (const auto& term : terms.terms()) {
        if (term.list == mask::TermList::always_mask)
            answer[kMaskList].push_back({ { "term", term.text }, { "type", std::string(mask::type_name(term.type)) } });
        else
            answer[kKeepList].push_back({ { "term", term.text } });
    }
    return answer;
}

// "list": "mask" (always mask) or "keep" (never mask).
std::optional<mask::TermList> read_list(const nlohmann::json& body, Response& res)
{
    // A non-string value, or any text other than the two names, falls through to the same 400 as a
    // missing member.
    const auto it = body.find("list");
    if (it != body.end() && it->is_string()) {
        if (*it == kMaskList)
            return mask::TermList::always_mask;
        if (*it == kKeepList)
            return mask::TermList::never_mask;
    }
    answer_error(res, 400, "\"list\" alanı \"mask\" ya da \"keep\" olmalı.");
    return std::nullopt;
}

// "type" of an always-mask term: KISI, KURUM or DIGER; absent means DIGER.
std::optional<mask::EntityType> read_term_type(const nlohmann::json& body, Response& res)
{
    const auto it = body.find("type");
    // Absent or null means DIGER; a parsed type that is_term_type rejects gets the same 400 as an
    // unknown one.
    if (it == body.end() || it->is_null())
        return mask::EntityType::DIGER;
    const auto type = it->is_string() ? mask::parse_type(it->get_ref<const std::string&>()) : std::nullopt;
    if (!type || !mask::CustomTerms::is_term_type(*type)) {
        answer_error(res, 400, "Terim türü KISI, KURUM ya da DIGER olmalı.");
        return std::nullopt;
    }
    return type;
}

// An HTTP status and message, kept separate from the JSON answer inside Change.
struct TermsFailure {
    int status;
    std::string detail;
};
using Change = std::variant<nlohmann::json, TermsFailure>;

// Applies `change` to the vault's terms and, when it changed them, keeps the new list
// in one journal record; when that fails the section keeps its old bytes, so memory
// and file agree.
template <typename ChangeTerms> Change change_and_save(Vault& vault, ChangeTerms&& change)
{
    auto terms = read_terms(vault);
    if (!terms)
        return TermsFailure { 500, "Sözlük okunamadı: " + terms.error() };
    // `change` gives an error (400), false for nothing changed, or true; false answers the current
    // lists without writing.
    const auto changed = change(*terms);
    if (!changed)
        return TermsFailure { 400, changed.error() };
    if (!*changed)
        return lists_json(*terms);
    // Serialised only after a real change; the copy is wiped whether or not the record succeeds.
    std::string bytes = terms->serialise();
    const SectionChange replace { TERMS_SECTION, ChangeKind::replace,
        { reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size() } };
    // A span of one replace change, so the whole list is written in a single record.
    auto recorded = vault.record({ &replace, 1 });
    wipe(bytes);
    if (!recorded)
        return TermsFailure { 500, "Sözlük kasaya yazılamadı: " + recorded.error() };
    return lists_json(*terms);
}

void answer_change(const std::optional<Change>& done, Response& res)
{
    // An empty optional means the vault call did not run, which is answered as a locked vault.
    if (!done)
        return answer_vault_locked(res);
    if (const auto* refusal = std::get_if<TermsFailure>(&*done))
        return answer_error(res, refusal->status, refusal->detail);
    answer_json(res, 200, std::get<nlohmann::json>(*done));
}

// The body of POST /terms and /terms/remove: its list and its cleaned term.
struct TermRequest {
    mask::TermList list;
    mask::EntityType type;
    std::string term;
    // The cleaned term is wiped whenever a TermRequest is destroyed, on every return path.
    ~TermRequest() { wipe(term); }
};

std::optional<TermRequest> read_term_request(const Request& req, Response& res)
{
    auto body = read_json_object(req, res);
    if (!body)
        return std::nullopt;
    const auto list = read_list(*body, res);
    if (!list)
        return std::nullopt;
    const auto type = read_term_type(*body, res);
    if (!type)
        return std::nullopt;
    auto text = read_text_member(*body, "term", res);
    if (!text)
        return std::nullopt;
    // The raw text is wiped right after cleaning, whether cleaning succeeded or not.
    auto cleaned = mask::CustomTerms::clean(*text);
    wipe(*text);
    if (!cleaned) {
        answer_error(res, 400, cleaned.error());
        return std::nullopt;
    }
    std::optional<TermRequest> request;
    // emplace builds the request inside the optional, so the cleaned term is moved once into its
    // final place.
    request.emplace();
    request->list = *list;
    request->type = *type;
    request->term = std::move(*cleaned);
    return request;
}

// A POST that changes the terms; `change` answers whether it changed anything.
using TermsChange = std::function<Result<bool>(mask::CustomTerms&, const TermRequest&)>;

// The vault reference is captured, so the VaultService must outlive the server's handlers.
RouteHandler term_change_route(VaultService& vault, TermsChange change)
{
    return [&vault, change = std::move(change)](const Request& req, Response& res) {
        auto request = read_term_request(req, res);
        // Wiped before the check, so a refused request leaves no body behind either.
        wipe_request_body(req);
        if (!request)
            return;
        answer_change(vault.with_unlocked_vault([&](Vault& v) {
            return change_and_save(v, [&](mask::CustomTerms& terms) { return change(terms, *request); });
        }),
            res);
    };
}

} // namespace

Result<mask::CustomTerms> read_terms(Vault& vault)
{
    // A vault without the section yet has an empty term list, not an error.
    if (!vault.has_section(TERMS_SECTION))
        return mask::CustomTerms {};
    const SecureBytes& section = vault.section(TERMS_SECTION);
    return mask::CustomTerms::deserialise(
        std::string_view(reinterpret_cast<const char*>(section.data()), section.size()));
}

void register_terms_routes(CoreServer& server, VaultService& vault)
{
    server.get(
        "/terms",
        [&vault](const Request&, Response& res) {
            // The same decoding as the change routes, with nothing written back.
            auto done = vault.with_unlocked_vault([](Vault& v) -> Change {
                auto terms = read_terms(v);
                if (!terms)
                    return TermsFailure { 500, "Sözlük okunamadı: " + terms.error() };
                return lists_json(*terms);
            });
            answer_change(done, res);
        },
        Pairing::required);

    // An error from put becomes a 400 through change_and_save; any success counts as a change and
    // is written.
    server.post("/terms", term_change_route(vault, [](mask::CustomTerms& terms, const TermRequest& r) -> Result<bool> {
        TRY_VOID(terms.put(r.list, r.term, r.type));
        return true;
    }));
    // Removing what is not there is no error: the page may show a list another
    // window already changed.
    server.post("/terms/remove", term_change_route(vault, [](mask::CustomTerms& terms, const TermRequest& r) {
        // remove's result says whether anything changed, so removing an absent term writes
        // nothing.
        return Result<bool>(terms.remove(r.list, r.term));
    }));
}

} // namespace saklavar::core
