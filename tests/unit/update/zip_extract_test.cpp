// The ZIP reader and extract_zip's safety rules on archives written here, so the
// same table runs on every platform (no archiving tool needed under Wine).
#include <gtest/gtest.h>

#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "update/installer_files.h"
#include "update/zip_reader.h"

namespace saklavar::update {
namespace {

namespace fs = std::filesystem;

// The high byte of version-made-by names the host system (3 for Unix, 0 for MS-DOS), which tells a
// reader how to interpret the external attributes.
constexpr std::uint16_t kMadeByUnix = 0x031E;
constexpr std::uint16_t kMadeByDos = 0x0014;
// Unix mode bits sit in the upper 16 bits of the external attributes: a regular file with mode
// 0644, a symbolic link and a named pipe, used to provoke the link and not-a-file refusals.
constexpr std::uint32_t kUnixFile = 0100644u << 16;
constexpr std::uint32_t kUnixLink = 0120777u << 16;
constexpr std::uint32_t kUnixFifo = 0010644u << 16;

// One archive member; aggregate initialization lets a test give just a name, or override fields in
// order up to the flags.
struct Entry {
    std::string name;
    std::string content = "data";
    std::uint16_t method = 8; // 0 stored, 8 deflate, anything else as written
    // The defaults describe a Unix regular file; a DOS-made folder sets this to 0x10, the MS-DOS
    // directory attribute, together with kMadeByDos.
    std::uint32_t external = kUnixFile;
    std::uint16_t made_by = kMadeByUnix;
    std::uint16_t flags = 0x0800; // names in UTF-8
};

struct Options {
    bool zip64 = false; // sizes and offsets in ZIP64 fields and record
};

// Little-endian writers, since every ZIP field is stored that way; put16 keeps only the low 16
// bits of its argument.
void put16(std::string& out, std::uint32_t v)
{
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
}
void put32(std::string& out, std::uint32_t v)
{
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}
void put64(std::string& out, std::uint64_t v)
{
    put32(out, static_cast<std::uint32_t>(v));
    put32(out, static_cast<std::uint32_t>(v >> 32));
}

// Compresses with raw deflate (negative window bits, so no zlib header or checksum), the form that
// ZIP method 8 stores.
std::string deflate_raw(const std::string& data)
{
    z_stream stream{};
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // deflateBound gives an output size that a single Z_FINISH call cannot overflow, so one
    // deflate call is enough; the string is then cut down to total_out.
    std::string out(deflateBound(&stream, static_cast<uLong>(data.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// A ZIP as an archiver writes it: local headers with data, then the central directory.
std::vector<std::uint8_t> make_zip(const std::vector<Entry>& entries, Options options = {})
{
    std::string out, central;
    for (const auto& e : entries) {
        // Any method other than 8 stores the content as is, so method 12 yields readable but
        // unsupported data.
        auto data = e.method == 8 ? deflate_raw(e.content) : e.content;
        // The CRC covers the uncompressed content, since readers check it after inflating.
        auto crc = static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(e.content.data()),
                                                    static_cast<uInt>(e.content.size())));
        std::uint64_t offset = out.size();
        // In ZIP64 mode the central directory marks these sizes with 0xFFFFFFFF, so the reader
        // must take them from the extra field; the local header keeps the real 32-bit sizes.
        std::uint32_t small_compressed = options.zip64 ? 0xFFFFFFFF : static_cast<std::uint32_t>(data.size());
        std::uint32_t small_size = options.zip64 ? 0xFFFFFFFF : static_cast<std::uint32_t>(e.content.size());

        put32(out, 0x04034b50);
        put16(out, 20);
        put16(out, e.flags);
        put16(out, e.method);
        put32(out, 0); // time and date
        put32(out, crc);
        put32(out, static_cast<std::uint32_t>(data.size()));
        put32(out, static_cast<std::uint32_t>(e.content.size()));
        put16(out, static_cast<std::uint32_t>(e.name.size()));
        put16(out, 0);
        out += e.name;
        out += data;

        // The ZIP64 extended information field: tag 1, then 24 bytes for uncompressed size,
        // compressed size and local header offset, in the order the format fixes when all three
        // are marked.
        std::string extra;
        if (options.zip64) {
            put16(extra, 0x0001);
            put16(extra, 24);
            put64(extra, e.content.size());
            put64(extra, data.size());
            put64(extra, offset);
        }
        put32(central, 0x02014b50);
        put16(central, e.made_by);
        put16(central, 20);
        put16(central, e.flags);
        put16(central, e.method);
        put32(central, 0);
        put32(central, crc);
        put32(central, small_compressed);
        put32(central, small_size);
        put16(central, static_cast<std::uint32_t>(e.name.size()));
        put16(central, static_cast<std::uint32_t>(extra.size()));
        put16(central, 0); // comment
        put16(central, 0); // disk
        put16(central, 0); // internal attributes
        put32(central, e.external);
        // The local header offset, replaced by the ZIP64 marker in that mode.
        put32(central, options.zip64 ? 0xFFFFFFFF : static_cast<std::uint32_t>(offset));
        central += e.name;
        central += extra;
    }
    // The central directory begins right after the last entry's data, and the end records point
    // back to this offset.
    std::uint64_t central_offset = out.size();
    out += central;
    // The ZIP64 end record, whose size field of 44 counts the bytes after that field, followed by
    // the locator, which holds the record's offset and a disk count of 1 so a reader can find the
    // record from the end.
    if (options.zip64) {
        std::uint64_t record = out.size();
        put32(out, 0x06064b50);
        put64(out, 44);
        put16(out, 45);
        put16(out, 45);
        put32(out, 0);
        put32(out, 0);
        put64(out, entries.size());
        put64(out, entries.size());
        put64(out, central.size());
        put64(out, central_offset);
        put32(out, 0x07064b50);
        put32(out, 0);
        put64(out, record);
        put32(out, 1);
    }
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    // In ZIP64 mode the classic end record is saturated with 0xFFFF and 0xFFFFFFFF, which sends
    // the reader to the ZIP64 record.
    put16(out, options.zip64 ? 0xFFFF : static_cast<std::uint32_t>(entries.size()));
    put16(out, options.zip64 ? 0xFFFF : static_cast<std::uint32_t>(entries.size()));
    put32(out, options.zip64 ? 0xFFFFFFFF : static_cast<std::uint32_t>(central.size()));
    put32(out, options.zip64 ? 0xFFFFFFFF : static_cast<std::uint32_t>(central_offset));
    put16(out, 0);
    return {out.begin(), out.end()};
}

// Reads a whole file in binary mode, so the bytes compare exactly with what was archived.
std::string read_text(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Each test gets its own temporary root, which is removed with everything in it when the fixture
// is destroyed.
class ZipArchives : public ::testing::Test {
protected:
    ZipArchives()
    {
        std::random_device random;
        // A random suffix keeps concurrent test runs from sharing a folder.
        root_ = fs::temp_directory_path() / ("saklavar-zip-test-" + std::to_string(random()));
        fs::create_directories(root_);
    }
    ~ZipArchives() override
    {
        // The error_code overload keeps the destructor from throwing if removal fails.
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

    // Two levels down, so an escape of one or two levels can be looked for.
    fs::path fresh_folder()
    {
        // count_ numbers the folders, so each case in a loop starts from an empty, unused folder.
        auto folder = root_ / "a" / "b" / ("target" + std::to_string(++count_));
        fs::create_directories(folder);
        return folder;
    }

    fs::path root_;
    int count_ = 0;
};

TEST_F(ZipArchives, extract_stored_and_deflated_files_and_folders)
{
    // 300 KiB of four letters drawn with a fixed seed, so every run compresses the same data.
    std::string large(300 * 1024, '\0');
    std::mt19937 random(7);
    for (auto& c : large)
        c = static_cast<char>('a' + random() % 4); // compressible, larger than one read block
    // The same entries are written once with the classic fields and once with the ZIP64 ones.
    for (bool zip64 : {false, true}) {
        // Covers a stored entry, an empty DOS-style folder with attribute 0x10, a deflated file
        // larger than one block, nested folders that are not listed as entries, an empty deflated
        // file and a non-ASCII UTF-8 name.
        auto archive = make_zip({{"setup.exe", "MZ stored", 0},
                                 {"docs/", "", 0, 0x10, kMadeByDos},
                                 {"docs/notes.txt", large},
                                 {"deep/er/file.bin", "x"},
                                 {"empty.txt", "", 8},
                                 {"Kurulum çalıştır.txt", "ü"}},
                                {zip64});
        auto folder = fresh_folder();
        auto result = extract_zip(archive, folder);
        ASSERT_TRUE(result.ok()) << result.error();
        EXPECT_EQ(read_text(folder / "setup.exe"), "MZ stored");
        EXPECT_TRUE(fs::is_directory(folder / "docs"));
        EXPECT_EQ(read_text(folder / "docs" / "notes.txt"), large);
        EXPECT_EQ(read_text(folder / "deep" / "er" / "file.bin"), "x");
        EXPECT_EQ(read_text(folder / "empty.txt"), "");
        // A u8 literal builds the path from UTF-8 on every platform, matching how the entry name
        // was written.
        EXPECT_EQ(read_text(folder / fs::path(u8"Kurulum çalıştır.txt")), "ü");
        // find_installer must pick setup.exe out of the extracted tree; the first member of the
        // returned pair is its path.
        auto found = find_installer(folder);
        ASSERT_TRUE(found.ok()) << found.error();
        EXPECT_EQ(found->first.filename(), "setup.exe");
    }
}

TEST_F(ZipArchives, refuse_hostile_or_unreadable_archives_before_writing_anything)
{
    auto good = make_zip({{"setup.exe", std::string(5000, 'M')}});
    // Half the bytes leave no end of central directory record, which is what the expected message
    // names.
    std::vector<std::uint8_t> truncated(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2));
    auto cut_directory = good;
    cut_directory.resize(good.size() - 10); // the end record loses its tail

    // Each row names the attack or fault, the archive, and a fragment the error must contain.
    struct Case {
        const char* what;
        std::vector<std::uint8_t> archive;
        std::string message_part;
    } cases[] = {
        {"a parent-folder entry", make_zip({{"setup.exe"}, {"../evil.exe"}}), "refusing the archive: entry \"../evil.exe\" leaves"},
        {"a parent folder in the middle", make_zip({{"setup.exe"}, {"sub/../../evil.exe"}}), "leaves the destination folder"},
        {"backslashes", make_zip({{"setup.exe"}, {"sub\\..\\..\\evil.exe"}}), "leaves the destination folder"},
        {"an absolute path", make_zip({{"setup.exe"}, {"/tmp/evil.exe"}}), "has an absolute path"},
        {"a drive letter", make_zip({{"setup.exe"}, {"C:/evil.exe"}}), "has an absolute path"},
        {"a root backslash", make_zip({{"setup.exe"}, {"\\evil.exe"}}), "has an absolute path"},
        {"a symbolic link", make_zip({{"setup.exe"}, {"link", "..", 0, kUnixLink}}), "is a link"},
        {"a named pipe", make_zip({{"setup.exe"}, {"pipe", "", 0, kUnixFifo}}), "is not a file or folder"},
        {"an empty name", make_zip({{"setup.exe"}, {""}}), "has no name"},
        {"a truncated archive", truncated, "could not read the archive: no end of central directory record"},
        {"a cut end record", cut_directory, "could not read the archive"},
        {"an unsupported method", make_zip({{"setup.exe"}, {"data.bin", "x", 12}}),
         "could not read the archive: entry \"data.bin\" uses compression method 12, which is not supported"},
        {"an encrypted entry", make_zip({{"setup.exe", "x", 0, kUnixFile, kMadeByUnix, 0x0801}}), "is encrypted"},
        {"a name in the DOS code page", make_zip({{"setup\xFF.exe", "data", 8, kUnixFile, kMadeByUnix, 0}}), "is not UTF-8"},
        // libzip itself refuses a name flagged as UTF-8 that is not, as an inconsistent archive.
        {"a name flagged UTF-8 that is not", make_zip({{"setup\xFF.exe"}}), "could not read the archive: the archive is inconsistent"},
        {"a data stream", make_zip({{"setup.exe"}, {"setup.exe:Zone.Identifier"}}), "has a \":\" in its name"},
        {"a trailing dot", make_zip({{"setup.exe"}, {"setup.exe."}}), "ending in a dot or a space"},
        {"a folder with a trailing space", make_zip({{"setup.exe"}, {"docs /readme.txt"}}), "ending in a dot or a space"},
        {"a device", make_zip({{"setup.exe"}, {"CON"}}), "is named after a Windows device (\"CON\")"},
        {"a device with an extension", make_zip({{"setup.exe"}, {"sub/nul.txt"}}), "Windows device (\"nul.txt\")"},
        {"a numbered port", make_zip({{"setup.exe"}, {"Com7.log"}}), "Windows device"},
        {"a printer port as a folder", make_zip({{"setup.exe"}, {"lpt1/setup.exe"}}), "Windows device"},
        {"a device before a spaced extension", make_zip({{"setup.exe"}, {"aux .txt"}}), "Windows device"},
    };
    // Every case must fail without touching the disk: the target stays empty and no evil.exe
    // appears one or two levels up, which is why fresh_folder nests two levels deep.
    for (const auto& c : cases) {
        auto folder = fresh_folder();
        auto result = extract_zip(c.archive, folder);
        ASSERT_FALSE(result.ok()) << c.what;
        EXPECT_NE(result.error().find(c.message_part), std::string::npos) << c.what << ": " << result.error();
        EXPECT_TRUE(fs::is_empty(folder)) << c.what;
        EXPECT_FALSE(fs::exists(folder.parent_path() / "evil.exe")) << c.what;
        EXPECT_FALSE(fs::exists(folder.parent_path().parent_path() / "evil.exe")) << c.what;
    }
}

TEST_F(ZipArchives, allow_names_that_only_resemble_windows_devices)
{
    auto folder = fresh_folder();
    // CONSOLE, com10, a folder named nulls, and lpt without a digit behind a leading ./ only
    // resemble device names, so all of them are extracted.
    auto result = extract_zip(make_zip({{"setup.exe"}, {"CONSOLE.txt"}, {"com10"}, {"nulls/a.txt"}, {"./lpt.txt"}}), folder);
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_TRUE(fs::exists(folder / "com10"));
}

TEST_F(ZipArchives, refuse_archives_past_the_entry_or_size_limit_before_writing_anything)
{
    // A size bomb: 64 MiB of zeros deflate to a few dozen KiB.
    auto bomb = make_zip({{"setup.exe", "MZ"}, {"zeros.bin", std::string(64 * 1024 * 1024, '\0')}});
    // Confirms the archive itself is under 1 MiB, so only the unpacked size can trip the 32 MiB
    // limit.
    ASSERT_LT(bomb.size(), 1024u * 1024);
    auto many = make_zip({{"a"}, {"b"}, {"c"}, {"d"}});
    // limits is {total_size, entries}. The zeros plus the two bytes of "MZ" come to 67108866
    // bytes, so a limit of exactly that is accepted, and 32 MiB is the 33554432 the message
    // quotes.
    struct Case {
        const char* what;
        std::vector<std::uint8_t> archive;
        ZipLimits limits;
        std::string message; // empty: accepted
    } cases[] = {
        {"a size bomb", bomb, {32 * 1024 * 1024, 100},
         "refusing the archive: the archive unpacks to more than the limit of 33554432 bytes"},
        {"within the size limit", bomb, {64 * 1024 * 1024 + 2, 100}, ""},
        {"too many entries", many, {1024, 3}, "refusing the archive: the archive holds more than 3 entries"},
        {"as many entries as allowed", many, {1024, 4}, ""},
    };
    for (const auto& c : cases) {
        auto folder = fresh_folder();
        auto result = extract_zip(c.archive, folder, c.limits);
        // An empty message marks a case that has to succeed.
        if (c.message.empty()) {
            EXPECT_TRUE(result.ok()) << c.what << ": " << result.error();
            continue;
        }
        ASSERT_FALSE(result.ok()) << c.what;
        EXPECT_EQ(result.error(), c.message) << c.what;
        EXPECT_TRUE(fs::is_empty(folder)) << c.what;
    }
    // The defaults are 2 GiB of unpacked data and 10000 entries.
    EXPECT_EQ(ZipLimits{}.total_size, 2ull * 1024 * 1024 * 1024);
    EXPECT_EQ(ZipLimits{}.entries, 10000u);
}

TEST_F(ZipArchives, report_damaged_entry_data)
{
    auto damaged = make_zip({{"setup.exe", "MZ original", 0}});
    // The name "setup.exe" is 9 bytes, so this flips the first content byte, which the CRC check
    // has to catch.
    damaged[30 + 9] ^= 0x01; // a byte of the stored data, past the 30-byte header and the name
    auto deflated = make_zip({{"setup.exe", std::string(4000, 'z'), 8}});
    // Two bytes into the deflate stream of 4000 'z's; inverting that byte damages the compressed
    // data itself.
    deflated[30 + 9 + 2] ^= 0xFF;
    // A damaged entry after good ones: what was written before it goes again.
    auto late = make_zip({{"docs/", "", 0, 0x10, kMadeByDos}, {"docs/a.txt", "fine"}, {"setup.exe", "MZ original", 0}});
    // The entry is stored, so its text appears verbatim and can be found by searching the archive
    // bytes; flipping its second byte damages only that entry.
    auto stored = std::string(late.begin(), late.end()).find("MZ original");
    ASSERT_NE(stored, std::string::npos);
    late[stored + 1] ^= 0x01;

    struct Case {
        const char* what;
        std::vector<std::uint8_t> archive;
    } cases[] = {{"a stored byte changed", damaged}, {"a deflated byte changed", deflated}, {"the last entry", late}};
    for (const auto& c : cases) {
        auto folder = fresh_folder();
        auto result = extract_zip(c.archive, folder);
        ASSERT_FALSE(result.ok()) << c.what;
        EXPECT_TRUE(fs::is_empty(folder)) << c.what << ": a half-extracted folder is emptied";
        // rfind at position 0 checks that the message starts with this prefix.
        EXPECT_EQ(result.error().rfind("could not read the archive: ", 0), 0u) << c.what << ": " << result.error();
        EXPECT_NE(result.error().find("entry \"setup.exe\""), std::string::npos) << c.what << ": " << result.error();
    }
}

// read_zip_directory returns entries in archive order, each with a kind taken from its attributes;
// read_zip_entry then streams one entry's bytes to a callback in blocks.
TEST(ZipDirectory, lists_entries_with_their_kind_in_archive_order)
{
    auto archive = make_zip({{"b.msi"}, {"a/", "", 0, 0x10, kMadeByDos}, {"link", "x", 0, kUnixLink}});
    auto entries = read_zip_directory(archive);
    ASSERT_TRUE(entries.ok()) << entries.error();
    ASSERT_EQ(entries->size(), 3u);
    EXPECT_EQ((*entries)[0].name, "b.msi");
    EXPECT_EQ((*entries)[0].kind, ZipEntry::Kind::File);
    EXPECT_EQ((*entries)[1].kind, ZipEntry::Kind::Directory);
    EXPECT_EQ((*entries)[2].kind, ZipEntry::Kind::Link);

    std::string content;
    // Returning an empty Result<void> lets the reader go on; the default content "data" was
    // deflated, so this also checks inflation.
    auto read = read_zip_entry(archive, (*entries)[0], [&](std::span<const std::uint8_t> block) -> Result<void> {
        content.append(block.begin(), block.end());
        return {};
    });
    ASSERT_TRUE(read.ok()) << read.error();
    EXPECT_EQ(content, "data");
}

} // namespace
} // namespace saklavar::update
