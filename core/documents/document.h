#pragma once
// Masking and restoring whole files: which kind a file is (its name and its first
// bytes must agree), and the file rewritten through the masking engine with its
// formatting kept. Every refusal carries an HTTP status and a Turkish reason.
#include "core/documents/text_changes.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace saklavar::documents {

enum class DocumentKind { docx, udf, txt };
enum class Direction { mask, restore };

struct DocumentFailure {
    int status; // 415 for a kind we do not read, 422 for a file we cannot
    std::string detail;
};

std::variant<DocumentKind, DocumentFailure> identify_document(
    std::string_view name, std::span<const std::uint8_t> bytes);

// Masking also empties the file's personal metadata (authors, company).
std::variant<std::string, DocumentFailure> rewrite_document(
    DocumentKind kind, std::span<const std::uint8_t> bytes, TextRewriter& rewriter, Direction direction);

// "dilekçe.docx" → "dilekçe.maskeli.docx"; restoring "dilekçe.maskeli.docx" → "dilekçe.acik.docx".
std::string output_name(std::string_view name, Direction direction);

std::string_view media_type(DocumentKind kind);

} // namespace saklavar::documents
