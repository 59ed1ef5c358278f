/*
 * Parses a ZIP archive held in memory without a ZIP library: find_directory locates the end
 * record, or its ZIP64 form, and read_central_entry turns each central directory record into a
 * ZipEntry, checking its name, method, sizes and that its local header and data lie inside the
 * buffer. read_zip_entry then copies stored data or inflates deflated data with zlib, passing
 * blocks to the sink while counting bytes and CRC-32 against the directory's values. Every offset
 * taken from the archive is checked with Bytes::has before it is read.
 */
#include "update/zip_reader.h"

#include <algorithm>
#include <array>
#include <optional>

#include <zlib.h>

#include "update/utf8_text.h"

namespace saklavar::update {
namespace {

constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kEnd64Signature = 0x06064b50;
constexpr std::uint32_t kEnd64LocatorSignature = 0x07064b50;
constexpr std::uint32_t kCentralSignature = 0x02014b50;
constexpr std::uint32_t kLocalSignature = 0x04034b50;
constexpr std::size_t kEndSize = 22;
constexpr std::size_t kEnd64LocatorSize = 20;
constexpr std::size_t kEnd64Size = 56;
constexpr std::size_t kCentralSize = 46;
constexpr std::size_t kLocalSize = 30;
constexpr std::uint16_t kZip64ExtraId = 0x0001;
constexpr std::uint16_t kFlagEncrypted = 0x0001;
constexpr std::uint16_t kFlagUtf8 = 0x0800;
constexpr std::uint16_t kMethodStored = 0;
constexpr std::uint16_t kMethodDeflate = 8;
constexpr std::size_t kBlockSize = 64 * 1024;

// Little-endian fields at checked positions of the archive.
class Bytes {
public:
    explicit Bytes(std::span<const std::uint8_t> data) : data_(data) {}

    // Subtracts rather than adds, so a huge offset plus length cannot wrap and pass.
    bool has(std::uint64_t offset, std::uint64_t length) const
    {
        return offset <= data_.size() && length <= data_.size() - offset;
    }
    // The field readers do no bounds checks; callers must have called has for the range first.
    std::uint16_t u16(std::uint64_t at) const
    {
        return static_cast<std::uint16_t>(data_[at] | (data_[at + 1] << 8));
    }
    std::uint32_t u32(std::uint64_t at) const
    {
        return static_cast<std::uint32_t>(u16(at)) | (static_cast<std::uint32_t>(u16(at + 2)) << 16);
    }
    std::uint64_t u64(std::uint64_t at) const
    {
        return static_cast<std::uint64_t>(u32(at)) | (static_cast<std::uint64_t>(u32(at + 4)) << 32);
    }
    std::span<const std::uint8_t> slice(std::uint64_t offset, std::uint64_t length) const
    {
        return data_.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(length));
    }
    std::uint64_t size() const { return data_.size(); }

private:
    std::span<const std::uint8_t> data_;
};

// The entry count, start offset and byte size of the central directory.
struct Directory {
    std::uint64_t entries = 0;
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
};

Result<Directory> find_directory(const Bytes& bytes)
{
    if (bytes.size() < kEndSize)
        return make_error("no end of central directory record");
    // The end record is last, followed only by a comment of at most 65535 bytes.
    std::uint64_t lowest = bytes.size() > kEndSize + 0xFFFF ? bytes.size() - kEndSize - 0xFFFF : 0;
    std::optional<std::uint64_t> end;
    // Scans backward from the last place a 22-byte record fits, accepting a signature only if its
    // comment length makes it end exactly at the archive's end; a signature inside a comment fails
    // this. E.g. a 100-byte archive without a comment matches at 78.
    for (std::uint64_t at = bytes.size() - kEndSize + 1; at-- > lowest;) {
        if (bytes.u32(at) == kEndSignature && at + kEndSize + bytes.u16(at + 20) == bytes.size()) {
            end = at;
            break;
        }
    }
    if (!end)
        return make_error("no end of central directory record");
    if (bytes.u16(*end + 4) != 0 || bytes.u16(*end + 6) != 0)
        return make_error("archives split over several disks are not supported");
    // The record holds the count at 10, the size at 12 and the offset at 16; Directory orders them
    // entries, offset, size.
    Directory directory{bytes.u16(*end + 10), bytes.u32(*end + 16), bytes.u32(*end + 12)};
    // All-ones values mean the real value lives in the ZIP64 record.
    bool needs_zip64 = directory.entries == 0xFFFF || directory.offset == 0xFFFFFFFF || directory.size == 0xFFFFFFFF;
    // The 20-byte locator sits right before the end record and holds the ZIP64 record's position
    // at its offset 8; when present, its values replace the 32-bit ones even if none was all ones.
    if (*end >= kEnd64LocatorSize && bytes.u32(*end - kEnd64LocatorSize) == kEnd64LocatorSignature) {
        auto record = bytes.u64(*end - kEnd64LocatorSize + 8);
        if (!bytes.has(record, kEnd64Size) || bytes.u32(record) != kEnd64Signature)
            return make_error("the ZIP64 end of central directory record lies outside the archive");
        directory = {bytes.u64(record + 32), bytes.u64(record + 48), bytes.u64(record + 40)};
    } else if (needs_zip64) {
        return make_error("the ZIP64 end of central directory record is missing");
    }
    if (!bytes.has(directory.offset, directory.size))
        return make_error("the central directory lies outside the archive");
    return directory;
}

// Replaces the 32-bit fields that say "see the ZIP64 extra field" with its values.
Result<void> apply_zip64_extra(std::span<const std::uint8_t> extra, ZipEntry& entry, std::uint64_t& local_offset)
{
    Bytes fields(extra);
    std::uint64_t at = 0;
    // Walks id and length headers; a block whose length runs past the extra data ends the walk.
    while (fields.has(at, 4)) {
        auto id = fields.u16(at);
        std::uint64_t length = fields.u16(at + 2);
        if (!fields.has(at + 4, length))
            break;
        if (id == kZip64ExtraId) {
            auto field = at + 4;
            // The ZIP64 block holds only the values that are all ones in the record, in the order
            // size, compressed size, offset; e.g. if only the compressed size is all ones, the
            // block's first 8 bytes are that size.
            auto take = [&](std::uint64_t& value) -> bool {
                if (value != 0xFFFFFFFF)
                    return true;
                if (field + 8 > at + 4 + length)
                    return false;
                value = fields.u64(field);
                field += 8;
                return true;
            };
            if (!take(entry.size) || !take(entry.compressed_size) || !take(local_offset))
                return make_error("entry \"" + entry.name + "\" has a damaged ZIP64 field");
            return {};
        }
        at += 4 + length;
    }
    // No ZIP64 block was found, yet a field still says to look in one.
    if (entry.size == 0xFFFFFFFF || entry.compressed_size == 0xFFFFFFFF || local_offset == 0xFFFFFFFF)
        return make_error("entry \"" + entry.name + "\" lacks its ZIP64 field");
    return {};
}

ZipEntry::Kind kind_of(std::uint16_t made_by, std::uint32_t external, const std::string& name)
{
    constexpr unsigned kHostUnix = 3, kHostMac = 19;
    // The host system is the high byte of the version made by; e.g. 0x031E gives 3, Unix.
    unsigned host = made_by >> 8;
    std::uint32_t unix_type = (external >> 16) & 0xF000;
    if ((host == kHostUnix || host == kHostMac) && unix_type != 0) {
        switch (unix_type) {
        case 0xA000: return ZipEntry::Kind::Link;
        case 0x4000: return ZipEntry::Kind::Directory;
        case 0x8000: return name.ends_with('/') ? ZipEntry::Kind::Directory : ZipEntry::Kind::File;
        default: return ZipEntry::Kind::Other;
        }
    }
    constexpr std::uint32_t kDosDirectory = 0x10, kReparsePoint = 0x400;
    if (external & kReparsePoint)
        return ZipEntry::Kind::Link;
    if (name.ends_with('/') || (external & kDosDirectory))
        return ZipEntry::Kind::Directory;
    return ZipEntry::Kind::File;
}

Result<ZipEntry> read_central_entry(const Bytes& bytes, std::uint64_t at, std::uint64_t directory_end,
                                    std::uint64_t& next)
{
    // directory_end was checked against the archive in find_directory, so reads below it stay in
    // bounds.
    if (at + kCentralSize > directory_end || bytes.u32(at) != kCentralSignature)
        return make_error("the central directory is damaged");
    auto made_by = bytes.u16(at + 4);
    auto flags = bytes.u16(at + 8);
    std::uint64_t name_length = bytes.u16(at + 28);
    std::uint64_t extra_length = bytes.u16(at + 30);
    std::uint64_t comment_length = bytes.u16(at + 32);
    // The record's full length is checked before its name, extra or comment is touched.
    next = at + kCentralSize + name_length + extra_length + comment_length;
    if (next > directory_end)
        return make_error("the central directory is damaged");

    ZipEntry entry;
    auto name = bytes.slice(at + kCentralSize, name_length);
    entry.name.assign(name.begin(), name.end());
    if (entry.name.find('\0') != std::string::npos)
        return make_error("an entry's name holds a NUL character");
    // Without the UTF-8 flag a name is in the old DOS code page; only its ASCII
    // subset (or a name that is valid UTF-8 anyway) is taken.
    if (!is_valid_utf8(entry.name))
        return make_error(std::string("an entry's name is not UTF-8")
                          + ((flags & kFlagUtf8) ? "" : " (names in the DOS code page are not supported)"));
    entry.method = bytes.u16(at + 10);
    entry.crc32 = bytes.u32(at + 16);
    entry.compressed_size = bytes.u32(at + 20);
    entry.size = bytes.u32(at + 24);
    std::uint64_t local_offset = bytes.u32(at + 42);
    // Applied before the checks below so they see the 64-bit sizes and offset.
    TRY_VOID(apply_zip64_extra(bytes.slice(at + kCentralSize + name_length, extra_length), entry, local_offset));
    entry.kind = kind_of(made_by, bytes.u32(at + 38), entry.name);

    if (flags & kFlagEncrypted)
        return make_error("entry \"" + entry.name + "\" is encrypted");
    if (entry.method != kMethodStored && entry.method != kMethodDeflate)
        return make_error("entry \"" + entry.name + "\" uses compression method " + std::to_string(entry.method)
                          + ", which is not supported");
    // Stored data is copied as is, so both sizes must agree.
    if (entry.method == kMethodStored && entry.compressed_size != entry.size)
        return make_error("entry \"" + entry.name + "\" is stored with two different sizes");
    if (!bytes.has(local_offset, kLocalSize) || bytes.u32(local_offset) != kLocalSignature)
        return make_error("the local header of entry \"" + entry.name + "\" lies outside the archive");
    // The local header's own name and extra lengths, at 26 and 28, place the data; they need not
    // equal the central record's.
    entry.data_offset = local_offset + kLocalSize + bytes.u16(local_offset + 26) + bytes.u16(local_offset + 28);
    if (!bytes.has(entry.data_offset, entry.compressed_size))
        return make_error("the data of entry \"" + entry.name + "\" lies outside the archive");
    return entry;
}

Result<void> inflate_entry(std::span<const std::uint8_t> input, const ZipEntry& entry,
                           const ZipSink& out)
{
    z_stream stream{};
    // Negative window bits mean raw deflate data without a zlib header, as ZIP stores it; the End
    // guard runs inflateEnd on every return after a successful start.
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK)
        return make_error("could not start decompressing entry \"" + entry.name + "\"");
    struct End {
        z_stream& stream;
        ~End() { inflateEnd(&stream); }
    } end{stream};

    std::array<std::uint8_t, kBlockSize> block;
    std::size_t offered = 0;
    for (;;) {
        if (stream.avail_in == 0 && offered < input.size()) {
            // avail_in is a uInt, so large inputs are fed in pieces of at most 1 GiB.
            auto chunk = std::min<std::size_t>(input.size() - offered, 1u << 30);
            stream.next_in = const_cast<Bytef*>(input.data() + offered);
            stream.avail_in = static_cast<uInt>(chunk);
            offered += chunk;
        }
        stream.next_out = block.data();
        stream.avail_out = static_cast<uInt>(block.size());
        int rc = inflate(&stream, Z_NO_FLUSH);
        auto produced = block.size() - stream.avail_out;
        // Output goes to the sink before rc is examined, so data from the final call is not lost.
        if (produced)
            TRY_VOID(out({block.data(), produced}));
        if (rc == Z_STREAM_END)
            return {};
        // Z_BUF_ERROR with all input given and consumed means the stream ended before its end
        // marker; otherwise it only means this round made no progress.
        if (rc == Z_BUF_ERROR && stream.avail_in == 0 && offered == input.size())
            return make_error("the data of entry \"" + entry.name + "\" is cut short");
        if (rc != Z_OK && rc != Z_BUF_ERROR)
            return make_error("the data of entry \"" + entry.name + "\" is damaged");
    }
}

} // namespace

Result<std::vector<ZipEntry>> read_zip_directory(std::span<const std::uint8_t> archive)
{
    Bytes bytes(archive);
    auto directory = TRY(find_directory(bytes));
    std::vector<ZipEntry> entries;
    std::uint64_t at = directory.offset;
    std::uint64_t directory_end = directory.offset + directory.size;
    // Records are read one after another, each starting where the previous one's lengths end.
    for (std::uint64_t i = 0; i < directory.entries; ++i) {
        std::uint64_t next = 0;
        entries.push_back(TRY(read_central_entry(bytes, at, directory_end, next)));
        at = next;
    }
    return entries;
}

Result<void> read_zip_entry(std::span<const std::uint8_t> archive, const ZipEntry& entry, const ZipSink& sink)
{
    Bytes bytes(archive);
    // The entry may come from another read, so its range is checked again against these bytes.
    if (!bytes.has(entry.data_offset, entry.compressed_size))
        return make_error("the data of entry \"" + entry.name + "\" lies outside the archive");
    auto input = bytes.slice(entry.data_offset, entry.compressed_size);

    std::uint64_t written = 0;
    // crc32 with a null buffer returns zlib's starting value.
    uLong crc = crc32(0, nullptr, 0);
    // Refuses a block before the sink sees any byte past the declared size; e.g. size 100, 90
    // written, a 20-byte block fails.
    auto out = [&](std::span<const std::uint8_t> block) -> Result<void> {
        if (block.size() > entry.size - written)
            return make_error("entry \"" + entry.name + "\" holds more data than its declared size");
        written += block.size();
        crc = crc32(crc, block.data(), static_cast<uInt>(block.size()));
        return sink(block);
    };
    if (entry.method == kMethodStored) {
        // Stored data goes to the sink in 64 KiB slices, the same block size inflation uses.
        for (std::size_t offset = 0; offset < input.size(); offset += kBlockSize)
            TRY_VOID(out(input.subspan(offset, std::min(kBlockSize, input.size() - offset))));
    } else {
        TRY_VOID(inflate_entry(input, entry, out));
    }
    // Both the byte count and the checksum must match the central record, since short data can
    // still decode cleanly.
    if (written != entry.size)
        return make_error("the data of entry \"" + entry.name + "\" is cut short");
    if (crc != entry.crc32)
        return make_error("the data of entry \"" + entry.name + "\" is damaged (checksum mismatch)");
    return {};
}

} // namespace saklavar::update
