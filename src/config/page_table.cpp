/*
 * Indexes page entries by key and decodes them on demand. lookup decompresses an entry's Brotli
 * bytes on every call, and hashes_for joins the shared hash list with the entry's own.
 */
#include "config/page_table.h"

#include "config/brotli_decompress.h"

namespace saklavar::config {

PageTable::PageTable(std::span<const PageEntry> entries, std::span<const HashEntry> hashes_for_all_pages)
    : hashes_for_all_pages_(hashes_for_all_pages)
{
    // emplace keeps the first entry for a key, so a later entry with the same key is ignored.
    for (const auto& entry : entries)
        entries_.emplace(entry.key, entry);
}

std::optional<std::string> PageTable::lookup(std::string_view key) const
{
    auto it = entries_.find(key);
    if (it == entries_.end())
        return std::nullopt;
    return brotli_decompress(it->second.compressed);
}

std::vector<HashEntry> PageTable::hashes_for(std::string_view key) const
{
    std::vector<HashEntry> hashes(hashes_for_all_pages_.begin(), hashes_for_all_pages_.end());
    // An unknown key still gets the hashes for all pages.
    if (auto it = entries_.find(key); it != entries_.end())
        hashes.insert(hashes.end(), it->second.hashes.begin(), it->second.hashes.end());
    return hashes;
}

} // namespace saklavar::config
