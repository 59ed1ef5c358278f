#pragma once
// A Word (.docx) package: the text of its body, tables, text boxes, headers,
// footers, footnotes, endnotes and comments goes through the rewriter one
// paragraph at a time; everything else is copied as it is.
#include "common/result.h"
#include "core/documents/text_changes.h"

#include <cstdint>
#include <span>
#include <string>

namespace saklavar::documents {

enum class Metadata { scrub, keep };

// The new package. With Metadata::scrub the authors (of the file, its comments and
// revisions) and the company are emptied. Errors are Turkish, for the user.
Result<std::string> rewrite_docx(std::span<const std::uint8_t> package, TextRewriter& rewriter, Metadata metadata);

} // namespace saklavar::documents
