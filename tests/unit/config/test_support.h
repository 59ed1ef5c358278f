/*
 * Header-only test helpers. read_source_file returns a file's bytes relative to
 * SAKLAVAR_SOURCE_DIR, brotli compresses text into table entries, and sha256_base64 gives a padded
 * base64 SHA-256 digest. TableBuilder collects keys, compressed blobs and hash lists, then builds
 * a PageTable whose entries point into that storage.
 */
#pragma once
// Small helpers shared by the configuration tests: reading source-tree files
// and building page tables of our own from plain text.
#include <brotli/encode.h>
#include <sodium.h>

#include <cstdint>
#include <fstream>
#include <list>
#include <sstream>
#include <string>
#include <vector>

#include "config/page_table.h"

namespace saklavar::config::testing {

inline std::string read_source_file(const std::string& relative)
{
    std::ifstream in(std::string(SAKLAVAR_SOURCE_DIR) + "/" + relative, std::ios::binary);
    std::ostringstream content;
    // Copies the whole stream buffer; a file that could not be opened yields an empty string.
    content << in.rdbuf();
    return content.str();
}

inline std::vector<std::uint8_t> brotli(const std::string& text)
{
    // The buffer is sized from BrotliEncoderMaxCompressedSize plus slack. size goes in as the
    // capacity and comes back as the number of bytes written, which the resize keeps.
    std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(text.size()) + 16);
    std::size_t size = out.size();
    BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, text.size(),
        reinterpret_cast<const std::uint8_t*>(text.data()), &size, out.data());
    out.resize(size);
    return out;
}

inline std::string sha256_base64(const std::string& text)
{
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(text.data()), text.size());
    // The macro's length includes the terminating null, so the array can be returned directly as a
    // string.
    char encoded[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)];
    sodium_bin2base64(encoded, sizeof encoded, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
    return encoded;
}

// A page table over data this object owns; keep it alive while the table is used.
class TableBuilder {
public:
    TableBuilder& page(std::string key, const std::string& text, std::vector<HashEntry> hashes = {})
    {
        // The text is compressed here and stored as a raw entry together with its per-page hashes.
        return raw(std::move(key), brotli(text), std::move(hashes));
    }
    TableBuilder& raw(std::string key, std::vector<std::uint8_t> bytes, std::vector<HashEntry> hashes = {})
    {
        keys_.push_back(std::move(key));
        blobs_.push_back(std::move(bytes));
        hashes_.push_back(std::move(hashes));
        return *this;
    }
    TableBuilder& for_all_pages(HashEntry hash)
    {
        global_.push_back(hash);
        return *this;
    }
    PageTable build()
    {
        // entries_ is rebuilt from the three lists on each call, so pages added after an earlier
        // build appear in the next table.
        entries_.clear();
        auto key = keys_.begin();
        auto blob = blobs_.begin();
        auto hashes = hashes_.begin();
        for (; key != keys_.end(); ++key, ++blob, ++hashes)
            entries_.push_back(PageEntry { *key, *blob, *hashes });
        return PageTable(entries_, global_);
    }

private:
    // Lists keep the addresses stable that the table's views point at.
    std::list<std::string> keys_;
    // Compressed bytes of each entry, in the same order as keys_.
    std::list<std::vector<std::uint8_t>> blobs_;
    std::list<std::vector<HashEntry>> hashes_;
    // Table-wide hashes, which hashes_for lists before a page's own.
    std::vector<HashEntry> global_;
    // The entries handed to PageTable; refilled by build.
    std::vector<PageEntry> entries_;
};

} // namespace saklavar::config::testing
