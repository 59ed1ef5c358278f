// A Word document's main part, in a package of its own: its paragraphs are
// masked run by run and its authors scrubbed. What we write must read back and
// restore.
#include "core/documents/docx_document.h"
#include "core/documents/placeholder_rewriters.h"
#include "fuzz_check.h"
#include "zip/zip_archive.h"

#include <string>

namespace {

constexpr const char* kContentTypes
    = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
      "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
      "<Override PartName=\"/word/document.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
      "</Types>";

std::span<const std::uint8_t> bytes_of(const std::string& text)
{
    return { reinterpret_cast<const std::uint8_t*>(text.data()), text.size() };
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace saklavar;
    const auto package = saklavar::zip::create_archive({ { "[Content_Types].xml", kContentTypes },
        { "word/document.xml", std::string(fuzz_text(data, size)) } });
    FUZZ_CHECK(package.ok());
    mask::PlaceholderStore store;
    documents::MaskRewriter masking(mask::TypeSet::all(), store);
    const auto masked = documents::rewrite_docx(bytes_of(*package), masking, documents::Metadata::scrub);
    if (!masked)
        return 0;
    documents::UnmaskRewriter restoring(store);
    const auto restored = documents::rewrite_docx(bytes_of(*masked), restoring, documents::Metadata::keep);
    FUZZ_CHECK(restored.ok());
    return 0;
}
