/*
 * Builds the JSON answers and reads the JSON request bodies for route handlers. answer_error and
 * answer_vault_locked both go through answer_json, which sets the status and the serialised body
 * on the Response. read_json_object checks nesting depth on the raw text, then parses without
 * exceptions and requires an object. On each failure it writes a 400 answer and returns nullopt,
 * so the caller only has to return. read_text_member copies a string member out and wipes the
 * stored text, and wipe_request_body overwrites the raw body once the handler is done with it.
 */
#include "core/json_answer.h"

#include "core/json_nesting.h"
#include "core/secure_memory.h"

namespace saklavar::core {

void answer_json(Response& res, int status, const nlohmann::json& body)
{
    res.status = status;
    // Invalid UTF-8 from a caller is replaced, never allowed to throw here.
    res.set_content(body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
        "application/json; charset=utf-8");
}

void answer_error(Response& res, int status, std::string_view detail)
{
    answer_json(res, status, nlohmann::json { { "detail", std::string(detail) } });
}

void answer_vault_locked(Response& res)
{
    answer_error(res, 423, "Kasa kilitli. Önce kasayı açın.");
}

std::optional<nlohmann::json> read_json_object(
    const Request& req, Response& res, EmptyBody empty)
{
    // With EmptyBody::refused an empty body falls through and is rejected below as invalid JSON.
    if (req.body.empty() && empty == EmptyBody::allowed)
        return nlohmann::json::object();
    // Depth is checked before parsing so that the library's recursive code never sees deeply
    // nested input.
    if (!json_nesting_within(req.body)) {
        answer_error(res, 400,
            "İstek gövdesi çok derin iç içe geçmiş (en çok " + std::to_string(MAX_JSON_NESTING) + " düzey).");
        return std::nullopt;
    }
    auto parsed = nlohmann::json::parse(req.body, nullptr, /*allow_exceptions=*/false);
    if (parsed.is_discarded()) {
        answer_error(res, 400, "İstek gövdesi geçerli bir JSON değil.");
        return std::nullopt;
    }
    if (!parsed.is_object()) {
        answer_error(res, 400, "İstek gövdesi bir JSON nesnesi olmalı.");
        return std::nullopt;
    }
    return parsed;
}

std::optional<std::string> read_text_member(
    nlohmann::json& object, std::string_view name, Response& res)
{
    const auto found = object.find(std::string(name));
    if (found == object.end() || !found->is_string()) {
        std::string detail = "\"";
        detail.append(name).append("\" alanı metin olarak gönderilmeli.");
        answer_error(res, 400, detail);
        return std::nullopt;
    }
    // This is a reference into `object`, so the wipe overwrites the stored member itself; the
    // caller owns the returned copy.
    auto& text = found->get_ref<std::string&>();
    std::string copy = text;
    wipe(text);
    return copy;
}

void wipe_request_body(const Request& req)
{
    // The request object belongs to the server and is not const there; only this
    // handler's view of it is.
    wipe(const_cast<std::string&>(req.body));
}

} // namespace saklavar::core
