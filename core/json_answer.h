#pragma once
// Writing JSON answers and reading JSON request bodies, the same way on every route.
#include "core/http_message.h"
#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace saklavar::core {

void answer_json(Response& res, int status, const nlohmann::json& body);
// An error answer: {"detail": "<Turkish text>"}.
void answer_error(Response& res, int status, std::string_view detail);
// 423 for routes that need the vault open.
void answer_vault_locked(Response& res);

// The body as a JSON object; answers 400 and returns nullopt when it is not one.
// With `EmptyBody::allowed` an empty body reads as {}.
enum class EmptyBody { allowed, refused };
std::optional<nlohmann::json> read_json_object(
    const Request& req, Response& res, EmptyBody empty = EmptyBody::refused);

// A member that must be a JSON string; answers 400 naming it and returns nullopt.
// The member's text is wiped in `object` once copied out (it is usually a secret).
std::optional<std::string> read_text_member(
    nlohmann::json& object, std::string_view name, Response& res);

// Overwrites a request body that carried secrets once the handler is done with it.
void wipe_request_body(const Request& req);

} // namespace saklavar::core
