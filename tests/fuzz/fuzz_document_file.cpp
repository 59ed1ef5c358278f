// A whole file as the document routes get it: the first byte picks the name it
// came with (.docx, .udf or .txt), the rest is the file. What masking writes
// must be taken for the same kind of file again and restore.
#include "core/documents/document.h"
#include "core/documents/placeholder_rewriters.h"
#include "fuzz_check.h"

#include <string>
#include <variant>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace saklavar;
    if (size == 0)
        return 0;
    static constexpr const char* kNames[] = { "dilekçe.docx", "dosya.udf", "not.txt" };
    const char* name = kNames[data[0] % 3];
    const std::span<const std::uint8_t> file { data + 1, size - 1 };
    const auto kind = documents::identify_document(name, file);
    if (!std::holds_alternative<documents::DocumentKind>(kind))
        return 0;
    mask::PlaceholderStore store;
    documents::MaskRewriter masking(mask::TypeSet::all(), store);
    const auto masked = documents::rewrite_document(std::get<documents::DocumentKind>(kind), file, masking,
        documents::Direction::mask);
    if (!std::holds_alternative<std::string>(masked))
        return 0;
    const auto& written = std::get<std::string>(masked);
    const std::span<const std::uint8_t> written_bytes { reinterpret_cast<const std::uint8_t*>(written.data()),
        written.size() };
    const auto written_kind = documents::identify_document(name, written_bytes);
    FUZZ_CHECK(std::holds_alternative<documents::DocumentKind>(written_kind));
    FUZZ_CHECK(std::get<documents::DocumentKind>(written_kind) == std::get<documents::DocumentKind>(kind));
    documents::UnmaskRewriter restoring(store);
    const auto restored = documents::rewrite_document(std::get<documents::DocumentKind>(kind), written_bytes,
        restoring, documents::Direction::restore);
    FUZZ_CHECK(std::holds_alternative<std::string>(restored));
    return 0;
}
