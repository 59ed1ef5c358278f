/*
 * Masks or restores a whole file. The name comes in a percent-encoded header and the raw bytes
 * come as the body. The rewritten file goes back as an attachment, with a JSON summary in a
 * header. serve_document checks the name and identifies the document kind, then runs the route's
 * rewrite callback inside MaskingState::with_store, which gives it the vault and the placeholder
 * store. The request body is wiped on every path. The mask route also decodes the vault's terms,
 * rolls the store back when rewriting fails and saves new placeholder values before it answers.
 */
#include "core/routes_document.h"

#include "core/documents/document.h"
#include "core/documents/placeholder_rewriters.h"
#include "common/percent_decode.h"
#include "core/json_answer.h"
#include "core/routes_terms.h"
#include "text.h"

#include <span>
#include <variant>

namespace saklavar::core {

namespace documents = saklavar::documents;
namespace mask = saklavar::mask;

namespace {

constexpr const char* kNameHeader = "X-NRV-File-Name";
constexpr const char* kTypesHeader = "X-NRV-Types";
constexpr const char* kExtraTypesHeader = "X-NRV-Extra-Types";
constexpr const char* kSummaryHeader = "X-NRV-Summary";

// The rewritten file and the JSON summary sent in X-NRV-Summary; the summary's "file" member also
// names the download.
struct DocumentAnswer {
    std::string bytes;
    nlohmann::json summary;
};
using DocumentOutcome = std::variant<DocumentAnswer, Failure>;

// The file name arrives percent-encoded (UTF-8), as a header can carry only ASCII.
std::optional<std::string> read_file_name(const Request& req, Response& res)
{
    // Decoded first so the control-byte and UTF-8 checks see the real name, not its escapes; an
    // empty result is refused.
    const std::string name = percent_decode(req.get_header_value(kNameHeader));
    // Any byte below 0x20, such as a tab or newline, makes the name unusable.
    const bool control = std::any_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; });
    if (name.empty() || control || !mask::is_valid_utf8(name)) {
        answer_error(res, 400, "Dosya adı eksik ya da okunamadı (X-NRV-File-Name, yüzde kodlamalı UTF-8).");
        return std::nullopt;
    }
    return name;
}

// "X-NRV-Types: KISI,TCKN" chooses the types, "X-NRV-Extra-Types: DOSYA_NO" adds to the
// default set; neither → the default set, as "types" and "extra_types" of /mask.
std::optional<mask::TypeSet> read_types(const Request& req, Response& res)
{
    // Sending both headers is refused. Exactly one header picks the starting set: none for
    // X-NRV-Types, the defaults for X-NRV-Extra-Types.
    const bool chosen = req.has_header(kTypesHeader), extra = req.has_header(kExtraTypesHeader);
    if (chosen && extra) {
        answer_error(res, 400, "X-NRV-Types ile X-NRV-Extra-Types birlikte gönderilemez.");
        return std::nullopt;
    }
    if (!chosen && !extra)
        return mask::TypeSet::defaults();
    auto types = chosen ? mask::TypeSet::none() : mask::TypeSet::defaults();
    const std::string list = req.get_header_value(chosen ? kTypesHeader : kExtraTypesHeader);
    std::size_t start = 0;
    // The `<=` lets the item after the last comma be read. For " KISI, TCKN" (11 bytes), the comma
    // at 5 gives "KISI", then find returns npos, clamped to 11, giving "TCKN", and start 12 ends
    // the loop. Empty items are skipped, so an empty X-NRV-Types selects no types at all.
    while (start <= list.size()) {
        const auto comma = std::min(list.find(',', start), list.size());
        std::string item = list.substr(start, comma - start);
        // For an all-space item, this erase clears everything and npos + 1 wraps to 0 in the next,
        // so the item stays empty and is skipped.
        item.erase(0, item.find_first_not_of(' '));
        item.erase(item.find_last_not_of(' ') + 1);
        if (!item.empty()) {
            const auto type = mask::parse_type(item);
            if (!type) {
                answer_error(res, 400, "Bilinmeyen maskeleme türü: " + item);
                return std::nullopt;
            }
            types.add(*type);
        }
        start = comma + 1;
    }
    return types;
}

// Keeps letters, digits, '.', '-' and '_', and writes every other byte as %XX in uppercase hex. A
// space becomes %20, and the UTF-8 bytes C3 BC become %C3%BC, the form filename*=UTF-8'' takes.
std::string percent_encoded(std::string_view text)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9')
            || byte == '.' || byte == '-' || byte == '_') {
            out += c;
        } else {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 15];
        }
    }
    return out;
}

void answer_document(Response& res, DocumentAnswer& answer, documents::DocumentKind kind)
{
    // Both routes put the output_name result under "file", so this get finds a string.
    const std::string name = answer.summary["file"].get<std::string>();
    res.status = 200;
    // The page saves the file under this name; the shell does the same for a plain download.
    res.set_header("Content-Disposition", "attachment; filename*=UTF-8''" + percent_encoded(name));
    // ensure_ascii: a header carries ASCII only.
    res.set_header(kSummaryHeader, answer.summary.dump(-1, ' ', true));
    // The bytes are moved into the response rather than copied.
    res.set_content(std::move(answer.bytes), std::string(documents::media_type(kind)));
}

// Rewrite receives the open vault, the store, the identified kind, the body bytes and the output
// name, and returns a DocumentAnswer or a Failure.
template <typename Rewrite>
void serve_document(const Request& req, Response& res, MaskingState& state,
    documents::Direction direction, Rewrite&& rewrite)
{
    const auto name = read_file_name(req, res);
    if (!name)
        return wipe_request_body(req);
    // A view into the request body, not a copy, so the body must stay intact until the rewrite
    // returns.
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(req.body.data()), req.body.size());
    const auto kind = documents::identify_document(*name, bytes);
    if (const auto* failure = std::get_if<documents::DocumentFailure>(&kind)) {
        answer_error(res, failure->status, failure->detail);
        return wipe_request_body(req);
    }
    // The answer's file name, derived from the uploaded name and the direction.
    const auto file = documents::output_name(*name, direction);
    auto done = state.with_store([&](Vault& vault, mask::PlaceholderStore& store) -> DocumentOutcome {
        return rewrite(vault, store, std::get<documents::DocumentKind>(kind), bytes, file);
    });
    // Wiped only now because `bytes` points into the body; it runs whatever the outcome.
    wipe_request_body(req);
    // answered_refusal answers a missing outcome or a Failure; past it, *done holds a
    // DocumentAnswer.
    if (answered_refusal(done, res))
        return;
    answer_document(res, std::get<DocumentAnswer>(*done), std::get<documents::DocumentKind>(kind));
}

} // namespace

void register_document_routes(CoreServer& server, MaskingState& state)
{
    server.post(
        "/mask/document",
        [&state](const Request& req, Response& res) {
            // The types header is checked before the store is touched, so a bad header costs no
            // placeholders.
            const auto types = read_types(req, res);
            if (!types)
                return wipe_request_body(req);
            serve_document(req, res, state, documents::Direction::mask,
                [&](Vault& vault, mask::PlaceholderStore& store, documents::DocumentKind kind,
                    std::span<const std::uint8_t> bytes, const std::string& file) -> DocumentOutcome {
                    // Terms are decoded inside the store callback, from the vault as it is open
                    // for this request.
                    const auto terms = read_terms(vault);
                    if (!terms)
                        return Failure { 500, "Sözlük okunamadı: " + terms.error() };
                    // Placeholders issued after this checkpoint are either rolled back on a
                    // rewrite failure or written to the vault by save_new_values before the file
                    // is answered.
                    const auto before = store.checkpoint();
                    documents::MaskRewriter rewriter(*types, store, &*terms);
                    auto rewritten = documents::rewrite_document(kind, bytes, rewriter, documents::Direction::mask);
                    if (auto* failure = std::get_if<documents::DocumentFailure>(&rewritten)) {
                        store.rollback(before); // nobody has seen those placeholders
                        return Failure { failure->status, std::move(failure->detail) };
                    }
                    if (auto failure = save_new_values(vault, store, before))
                        return std::move(*failure);
                    // Only types that occurred appear. Three KISI and one TCKN give
                    // {"KISI":3,"TCKN":1} with total 4.
                    nlohmann::json counts = nlohmann::json::object();
                    std::size_t total = 0;
                    for (std::size_t t = 0; t < mask::kEntityTypeCount; ++t)
                        if (const auto count = rewriter.counts()[t]) {
                            counts[std::string(mask::type_name(static_cast<mask::EntityType>(t)))] = count;
                            total += count;
                        }
                    return DocumentAnswer { std::move(std::get<std::string>(rewritten)),
                        { { "file", file }, { "counts", counts }, { "total", total } } };
                });
        },
        kDocumentBodyLimit);

    server.post(
        "/unmask/document",
        [&state](const Request& req, Response& res) {
            serve_document(req, res, state, documents::Direction::restore,
                [&](Vault&, mask::PlaceholderStore& store, documents::DocumentKind kind,
                    std::span<const std::uint8_t> bytes, const std::string& file) -> DocumentOutcome {
                    // Unlike masking, this callback takes no checkpoint and saves nothing. Its
                    // summary carries the rewriter's restored and unknown results.
                    documents::UnmaskRewriter rewriter(store);
                    auto rewritten
                        = documents::rewrite_document(kind, bytes, rewriter, documents::Direction::restore);
                    if (auto* failure = std::get_if<documents::DocumentFailure>(&rewritten))
                        return Failure { failure->status, std::move(failure->detail) };
                    return DocumentAnswer { std::move(std::get<std::string>(rewritten)),
                        { { "file", file }, { "restored", rewriter.restored() },
                            { "unknown", rewriter.unknown() } } };
                });
        },
        kDocumentBodyLimit);
}

} // namespace saklavar::core
