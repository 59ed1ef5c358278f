#pragma once
// POST /mask/document and POST /unmask/document: a whole file in the body, the
// masked (or restored) file in the answer, with the same placeholders as /mask.
#include "core/core_server.h"
#include "core/masking_state.h"

namespace saklavar::core {

// The largest file taken; a larger one is answered 413 before it is read.
inline constexpr std::size_t kDocumentBodyLimit = 50 * 1024 * 1024;

void register_document_routes(CoreServer& server, MaskingState& state);

} // namespace saklavar::core
