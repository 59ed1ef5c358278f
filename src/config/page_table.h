#pragma once
// The pages compiled into the program: Brotli-compressed bytes by key
// ("/index.html"), and the content-policy hash sources of their inline scripts.
// Immutable after construction, so any thread may read it without locking.
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace saklavar::config {

enum class HashKind { Script, Style };

// A source text as a content policy takes it: "'sha256-<base64 digest>'".
struct HashEntry {
    HashKind kind;
    std::string_view source;
};

// The table refers to its bytes and hashes; they must outlive it (the compiled
// table's live in static storage).
struct PageEntry {
    std::string_view key;
    std::span<const std::uint8_t> compressed;
    std::span<const HashEntry> hashes;
};

class PageTable {
public:
    PageTable(std::span<const PageEntry> entries, std::span<const HashEntry> hashes_for_all_pages);

    // The decompressed bytes of `key`, decoded afresh on every call; nothing
    // for a missing key or a stream that does not decompress.
    std::optional<std::string> lookup(std::string_view key) const;

    // The hash entries for `key`: those for all pages first, then the key's own.
    std::vector<HashEntry> hashes_for(std::string_view key) const;

private:
    std::map<std::string_view, PageEntry, std::less<>> entries_;
    std::span<const HashEntry> hashes_for_all_pages_;
};

// The table built from ui/ when the program was compiled (generated code).
const PageTable& compiled_page_table();

} // namespace saklavar::config
