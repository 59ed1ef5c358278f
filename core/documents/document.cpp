/*
 * Decides a file's kind from its extension and leading bytes, then hands the bytes to the docx,
 * udf or text rewriter. The kind from identify_document selects the rewriter in rewrite_document,
 * and output_name and media_type describe the answer. Refusals use 415 for a kind not handled and
 * 422 for content that does not match or cannot be read.
 */
#include "core/documents/document.h"

#include "core/documents/docx_document.h"
#include "core/documents/text_file.h"
#include "core/documents/udf_document.h"

#include <algorithm>
#include <optional>

namespace saklavar::documents {
namespace {

constexpr std::string_view kZipMagic = "PK\x03\x04";
constexpr std::string_view kEmptyZipMagic = "PK\x05\x06";
constexpr std::string_view kPdfMagic = "%PDF-";
constexpr std::string_view kOleMagic = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
// An encrypted Office file is an OLE container with this stream (its name in UTF-16).
constexpr std::string_view kEncryptionInfo { "E\0n\0c\0r\0y\0p\0t\0i\0o\0n\0I\0n\0f\0o\0", 28 };

constexpr std::string_view kPdfNotYet = "PDF dosyaları henüz desteklenmiyor. Belgeyi .docx ya da .txt olarak "
                                        "kaydedip yeniden deneyin.";
constexpr std::string_view kEncrypted = "Belge parolayla korunuyor. Parolayı kaldırıp yeniden deneyin.";

std::string lower_ascii(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
        [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
    return out;
}

// Returns the lowercased text after the last dot of the final name. No dot, a trailing dot, or a
// dot inside a folder ("v1.2/notes") gives an empty extension.
std::string extension_of(std::string_view name)
{
    const auto dot = name.rfind('.');
    const auto slash = name.find_last_of("/\\");
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
        return {};
    return lower_ascii(name.substr(dot + 1));
}

DocumentFailure unsupported(std::string_view extension)
{
    return { 415,
        "Bu dosya türü " + (extension.empty() ? std::string() : "(." + std::string(extension) + ") ")
            + "desteklenmiyor. Maskelenebilen türler: .docx, .udf ve .txt." };
}

DocumentFailure mismatch(std::string_view extension, std::string_view what)
{
    return { 422, "Dosyanın içeriği uzantısıyla (." + std::string(extension) + ") uyuşmuyor: " + std::string(what) };
}

} // namespace

std::variant<DocumentKind, DocumentFailure> identify_document(
    std::string_view name, std::span<const std::uint8_t> bytes)
{
    const std::string extension = extension_of(name);
    // Eight bytes cover the longest signature checked (OLE); the whole file is searched only for
    // the encryption stream.
    const std::string_view head(reinterpret_cast<const char*>(bytes.data()), std::min<std::size_t>(bytes.size(), 8));
    const std::string_view all(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // PDF is refused first, by name or by content, so a PDF renamed to .txt or .docx still gets
    // the PDF message.
    if (extension == "pdf" || head.starts_with(kPdfMagic))
        return DocumentFailure { 415, std::string(kPdfNotYet) };
    // An encrypted OLE file is refused whatever its name. An unencrypted one is refused here only
    // as .docx or .doc; otherwise it falls through to the checks below.
    if (head.starts_with(kOleMagic)) {
        if (all.find(kEncryptionInfo) != std::string_view::npos)
            return DocumentFailure { 422, std::string(kEncrypted) };
        if (extension == "docx" || extension == "doc")
            return DocumentFailure { 415,
                "Eski Word biçimi (.doc) desteklenmiyor. Belgeyi Word'de .docx olarak kaydedip yeniden deneyin." };
    }
    const bool zip = head.starts_with(kZipMagic) || head.starts_with(kEmptyZipMagic);
    // A .docx or .udf must start as a ZIP, and an empty archive counts; which of the two it is
    // comes from the extension alone.
    if (extension == "docx" || extension == "udf") {
        if (!zip)
            return mismatch(extension, "dosya bozuk ya da başka türde.");
        return extension == "docx" ? DocumentKind::docx : DocumentKind::udf;
    }
    // Any content passes as text except a ZIP or OLE container, and an empty file passes too.
    if (extension == "txt") {
        if (zip || head.starts_with(kOleMagic))
            return mismatch(extension, "bu bir metin dosyası değil.");
        return DocumentKind::txt;
    }
    return unsupported(extension);
}

std::variant<std::string, DocumentFailure> rewrite_document(
    DocumentKind kind, std::span<const std::uint8_t> bytes, TextRewriter& rewriter, Direction direction)
{
    auto result = [&]() -> Result<std::string> {
        switch (kind) {
        case DocumentKind::docx:
            // Only .docx masking scrubs metadata. Restoring keeps it, and .udf and text files are
            // rewritten the same way in both directions.
            return rewrite_docx(bytes, rewriter, direction == Direction::mask ? Metadata::scrub : Metadata::keep);
        case DocumentKind::udf:
            return rewrite_udf(bytes, rewriter);
        case DocumentKind::txt:
            return rewrite_txt(bytes, rewriter);
        }
        return make_error("Bu dosya türü desteklenmiyor.");
    }();
    if (!result)
        return DocumentFailure { 422, result.error() };
    return std::move(*result);
}

std::string output_name(std::string_view name, Direction direction)
{
    const auto slash = name.find_last_of("/\\");
    if (slash != std::string_view::npos)
        name.remove_prefix(slash + 1);
    const auto dot = name.rfind('.');
    std::string_view stem = dot == std::string_view::npos ? name : name.substr(0, dot);
    const std::string_view extension = dot == std::string_view::npos ? std::string_view() : name.substr(dot);
    // A copy saved beside another is "x.maskeli (2).docx": the number goes with the mark.
    auto without_mark = [](std::string_view text) -> std::optional<std::string_view> {
        for (std::string_view mark : { ".maskeli", ".acik" })
            if (text.size() >= mark.size() && lower_ascii(text.substr(text.size() - mark.size())) == mark)
                return text.substr(0, text.size() - mark.size());
        return std::nullopt;
    };
    std::string_view unnumbered = stem;
    // The " (n)" suffix needs at least one digit and only digits inside the brackets. Restoring
    // "dilekçe.maskeli (2).docx" gives unnumbered "dilekçe.maskeli"; the mark is dropped and the
    // result is "dilekçe.acik.docx", without the number.
    if (const auto open = stem.rfind(" ("); open != std::string_view::npos && stem.ends_with(')')
        && open + 3 < stem.size()
        && std::all_of(stem.begin() + static_cast<std::ptrdiff_t>(open) + 2, stem.end() - 1,
            [](char c) { return c >= '0' && c <= '9'; }))
        unnumbered = stem.substr(0, open);
    // A numbered name without a mark keeps its number: "rapor (2).docx" becomes "rapor
    // (2).maskeli.docx". Marks are matched without regard to case.
    if (auto bare = without_mark(unnumbered))
        stem = *bare;
    else if (auto plain = without_mark(stem))
        stem = *plain;
    // A name that is only a mark, such as ".maskeli.docx", leaves an empty stem, which becomes
    // "belge".
    if (stem.empty())
        stem = "belge";
    return std::string(stem) + (direction == Direction::mask ? ".maskeli" : ".acik") + std::string(extension);
}

std::string_view media_type(DocumentKind kind)
{
    switch (kind) {
    case DocumentKind::docx:
        return "application/vnd.openxmlformats-officedocument.wordprocessingml.document";
    case DocumentKind::udf:
        return "application/octet-stream";
    case DocumentKind::txt:
        break;
    }
    return "text/plain";
}

} // namespace saklavar::documents
