/*
 * Lists and reads the entries of a ZIP archive held in memory through the zip::Archive wrapper,
 * turning each stored entry into a ZipEntry only after its name, encryption flag and compression
 * method pass. read_zip_directory opens the archive and converts every entry, stopping at the
 * first refused one. read_zip_entry opens the same bytes again and streams one entry to the sink.
 * The entry's index links the two calls, so the ZipEntry must come from a directory read of the
 * same archive; the name comparison catches one that does not.
 */
#include "update/zip_reader.h"

#include "update/utf8_text.h"
#include "zip/zip_archive.h"

namespace saklavar::update {
namespace {

constexpr std::uint16_t kMethodStored = 0;
constexpr std::uint16_t kMethodDeflate = 8;

// Trusts Unix mode bits only when the host is Unix or Mac and the high half of the external
// attributes holds a file type; e.g. external 0xA1FF0000 gives unix_type 0xA000, a link.
ZipEntry::Kind kind_of(std::uint8_t host, std::uint32_t external, const std::string& name)
{
    constexpr unsigned kHostUnix = 3, kHostMac = 19;
    std::uint32_t unix_type = (external >> 16) & 0xF000;
    if ((host == kHostUnix || host == kHostMac) && unix_type != 0) {
        switch (unix_type) {
        case 0xA000: return ZipEntry::Kind::Link;
        case 0x4000: return ZipEntry::Kind::Directory;
        // A regular file whose name ends in '/' still counts as a directory.
        case 0x8000: return name.ends_with('/') ? ZipEntry::Kind::Directory : ZipEntry::Kind::File;
        default: return ZipEntry::Kind::Other;
        }
    }
    // Reached for other hosts, or when the Unix type is zero: the low bits are read as DOS
    // attributes.
    constexpr std::uint32_t kDosDirectory = 0x10, kReparsePoint = 0x400;
    if (external & kReparsePoint)
        return ZipEntry::Kind::Link;
    if (name.ends_with('/') || (external & kDosDirectory))
        return ZipEntry::Kind::Directory;
    return ZipEntry::Kind::File;
}

Result<ZipEntry> checked_entry(const zip::Entry& stored)
{
    ZipEntry entry;
    entry.name = stored.name;
    // An embedded NUL would cut the name short once it reaches a C string API.
    if (entry.name.find('\0') != std::string::npos)
        return make_error("an entry's name holds a NUL character");
    // Names in the old DOS code page are not taken (only their ASCII subset is UTF-8 anyway).
    if (!is_valid_utf8(entry.name))
        return make_error("an entry's name is not UTF-8");
    entry.kind = kind_of(stored.host_system, stored.external_attributes, entry.name);
    entry.method = stored.method;
    entry.size = stored.size;
    entry.index = stored.index;
    if (stored.encrypted)
        return make_error("entry \"" + entry.name + "\" is encrypted");
    // Only what every build of libzip reads: ours for Windows has no other codec.
    if (entry.method != kMethodStored && entry.method != kMethodDeflate)
        return make_error("entry \"" + entry.name + "\" uses compression method " + std::to_string(entry.method)
                          + ", which is not supported");
    return entry;
}

} // namespace

Result<std::vector<ZipEntry>> read_zip_directory(std::span<const std::uint8_t> archive)
{
    auto opened = TRY(zip::Archive::open(archive));
    std::vector<ZipEntry> entries;
    entries.reserve(opened.entries().size());
    for (const auto& stored : opened.entries())
        entries.push_back(TRY(checked_entry(stored)));
    return entries;
}

Result<void> read_zip_entry(std::span<const std::uint8_t> archive, const ZipEntry& entry, const ZipSink& sink)
{
    auto opened = TRY(zip::Archive::open(archive));
    // The index is range-checked before it subscripts, and a name mismatch means the ZipEntry came
    // from other bytes.
    if (entry.index >= opened.entries().size() || opened.entries()[entry.index].name != entry.name)
        return make_error("entry \"" + entry.name + "\" is not in the archive");
    return opened.read(opened.entries()[entry.index], sink);
}

} // namespace saklavar::update
