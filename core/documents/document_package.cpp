/*
 * Wraps an opened ZIP archive and counts the inflated bytes of every entry read through it. open
 * refuses an unreadable archive or one with too many entries. Each read is held to the smaller of
 * the per-part limit and what remains of the package limit.
 */
#include "core/documents/document_package.h"

#include <algorithm>

namespace saklavar::documents {

DocumentPackage::DocumentPackage(zip::Archive archive, std::string kind)
    : archive_(std::move(archive))
    , kind_(std::move(kind))
{ }

Result<DocumentPackage> DocumentPackage::open(std::span<const std::uint8_t> bytes, std::string_view kind)
{
    auto archive = zip::Archive::open(bytes);
    if (!archive)
        return make_error("Dosya bozuk ya da yarım: " + std::string(kind) + " paketi (ZIP) okunamadı.");
    if (archive->entries().size() > kEntryLimit)
        return make_error("Dosya " + std::string(kind) + " için olağan dışı sayıda parça içeriyor; işlenmedi.");
    return DocumentPackage(std::move(*archive), std::string(kind));
}

Result<std::string> DocumentPackage::read(const zip::Entry& entry)
{
    if (entry.encrypted)
        return make_error("Belge parolayla korunuyor. Parolayı kaldırıp yeniden deneyin.");
    // The declared size is checked first; libzip refuses data that outgrows it.
    const std::uint64_t limit = std::min(kPartLimit, kPackageLimit - inflated_);
    if (entry.size > limit)
        return make_error("Belge açıldığında izin verilen boyutu aşıyor (sıkıştırma bombası olabilir); işlenmedi.");
    auto content = archive_.read_all(entry, limit);
    if (!content)
        return make_error("Dosya bozuk: " + kind_ + " içindeki \"" + entry.name + "\" okunamadı.");
    // The bytes actually read are counted, not the declared size.
    inflated_ += content->size();
    return content;
}

} // namespace saklavar::documents
