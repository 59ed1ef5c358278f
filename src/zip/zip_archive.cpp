/*
 * Wraps libzip over bytes held in memory. open reads every central-directory entry into Entry
 * records up front, and read or read_all then stream an entry's uncompressed data to a sink in 64
 * KiB blocks. The writers put the archive into a buffer source, which zip_source_keep keeps alive
 * past zip_close so that read_source can pull the new bytes back out. An Archive owns its zip_t
 * and discards it when destroyed or overwritten; a moved-from Archive holds null and frees
 * nothing.
 */
#include "zip/zip_archive.h"

#include <zip.h>

#include <array>
#include <utility>

namespace saklavar::zip {
namespace {

// Size of the stack block in read_source and Archive::read, so a sink is handed at most 65536
// bytes per call.
constexpr std::size_t kBlockSize = 64 * 1024;

struct SourceFree {
    void operator()(zip_source_t* source) const { zip_source_free(source); }
};
using Source = std::unique_ptr<zip_source_t, SourceFree>;

struct FileClose {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};
using File = std::unique_ptr<zip_file_t, FileClose>;

// Holds the zip_error_t that the creation calls fill through an out-parameter. Copying is deleted
// so that zip_error_fini runs exactly once per init.
struct ErrorText {
    zip_error_t error;
    ErrorText() { zip_error_init(&error); }
    ~ErrorText() { zip_error_fini(&error); }
    ErrorText(const ErrorText&) = delete;
    ErrorText& operator=(const ErrorText&) = delete;
    std::string text() { return describe_zip_error(zip_error_code_zip(&error)); }
};

std::string error_of(zip_t* archive) { return describe_zip_error(zip_error_code_zip(zip_get_error(archive))); }

// Both stat and name are read with ZIP_FL_ENC_RAW. An entry counts as encrypted only when stat
// marks its encryption method as valid and that method is not ZIP_EM_NONE.
Result<Entry> describe_entry(zip_t* archive, std::uint64_t index)
{
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(archive, index, ZIP_FL_ENC_RAW, &stat) != 0)
        return make_error("the central directory is damaged: " + error_of(archive));
    Entry entry;
    entry.index = index;
    // Read raw: libzip would otherwise turn a name it does not take for UTF-8 into
    // one from the DOS code page, and callers refuse those.
    if (const char* name = zip_get_name(archive, index, ZIP_FL_ENC_RAW))
        entry.name = name;
    entry.method = static_cast<std::uint16_t>(stat.comp_method);
    entry.encrypted = (stat.valid & ZIP_STAT_ENCRYPTION_METHOD) && stat.encryption_method != ZIP_EM_NONE;
    entry.size = stat.size;
    entry.compressed_size = stat.comp_size;
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    // When the attributes cannot be read, host_system and external_attributes keep their zero
    // defaults.
    if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) == 0) {
        entry.host_system = system;
        entry.external_attributes = attributes;
    }
    return entry;
}

// The bytes an archive was written into.
Result<std::string> read_source(zip_source_t* source)
{
    // The source must be opened before it can be read, and it is closed again on both the error
    // path and the end-of-data path.
    if (zip_source_open(source) != 0)
        return make_error(describe_zip_error(zip_error_code_zip(zip_source_error(source))));
    std::string out;
    std::array<char, kBlockSize> block;
    for (;;) {
        const zip_int64_t got = zip_source_read(source, block.data(), block.size());
        if (got < 0) {
            zip_source_close(source);
            return make_error(describe_zip_error(zip_error_code_zip(zip_source_error(source))));
        }
        if (got == 0)
            break;
        out.append(block.data(), static_cast<std::size_t>(got));
    }
    zip_source_close(source);
    return out;
}

} // namespace

// The codes listed here get fixed wording, and the three encryption or password codes share one
// message. Any other code falls back to libzip's own text through a temporary zip_error_t that is
// released before returning.
std::string describe_zip_error(int code)
{
    switch (code) {
    case ZIP_ER_NOZIP:
        return "no end of central directory record (not a ZIP archive)";
    case ZIP_ER_INCONS:
        return "the archive is inconsistent (damaged or cut short)";
    case ZIP_ER_CRC:
        return "checksum mismatch";
    case ZIP_ER_EOF:
        return "the data is cut short";
    case ZIP_ER_MULTIDISK:
        return "archives split over several disks are not supported";
    case ZIP_ER_COMPNOTSUPP:
        return "the compression method is not supported";
    case ZIP_ER_ENCRNOTSUPP:
    case ZIP_ER_NOPASSWD:
    case ZIP_ER_WRONGPASSWD:
        return "the entry is encrypted";
    case ZIP_ER_MEMORY:
        return "out of memory";
    default: {
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        std::string text = zip_error_strerror(&error);
        zip_error_fini(&error);
        return text;
    }
    }
}

Archive::Archive(zip_t* archive, std::vector<Entry> entries)
    : archive_(archive)
    , entries_(std::move(entries))
{ }

Archive::~Archive()
{
    if (archive_)
        zip_discard(archive_);
}

Archive::Archive(Archive&& other) noexcept
    : archive_(std::exchange(other.archive_, nullptr))
    , entries_(std::move(other.entries_))
{ }

Archive& Archive::operator=(Archive&& other) noexcept
{
    // Without this check, self-assignment would discard the archive it is about to keep.
    if (this != &other) {
        if (archive_)
            zip_discard(archive_);
        archive_ = std::exchange(other.archive_, nullptr);
        entries_ = std::move(other.entries_);
    }
    return *this;
}

Result<Archive> Archive::open(std::span<const std::uint8_t> bytes)
{
    ErrorText error;
    Source source(zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error.error));
    if (!source)
        return make_error(error.text());
    zip_t* archive = zip_open_from_source(source.get(), ZIP_RDONLY | ZIP_CHECKCONS, &error.error);
    if (!archive)
        return make_error(error.text());
    // Until here the unique_ptr frees the source on a failed open. Once zip_open_from_source
    // succeeds the archive holds it, and releasing avoids freeing it twice.
    source.release(); // the archive owns it now
    // Built before the loop, so when TRY returns early on a bad entry, the destructor discards the
    // zip_t.
    Archive opened(archive, {});
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    // A negative count reserves nothing and the loop runs zero times.
    opened.entries_.reserve(static_cast<std::size_t>(count > 0 ? count : 0));
    for (zip_int64_t i = 0; i < count; ++i)
        opened.entries_.push_back(TRY(describe_entry(archive, static_cast<std::uint64_t>(i))));
    return opened;
}

// Linear scan comparing stored bytes exactly. With duplicate names the earliest entry wins, and
// the result is null when none matches.
const Entry* Archive::find(std::string_view name) const
{
    for (const auto& entry : entries_)
        if (entry.name == name)
            return &entry;
    return nullptr;
}

Result<void> Archive::read(const Entry& entry, const Sink& sink) const
{
    // File closes the handle on every return, including when the sink's error stops the loop
    // through TRY_VOID.
    File file(zip_fopen_index(archive_, entry.index, 0));
    if (!file)
        return make_error("entry \"" + entry.name + "\": " + error_of(archive_));
    std::array<std::uint8_t, kBlockSize> block;
    for (;;) {
        const zip_int64_t got = zip_fread(file.get(), block.data(), block.size());
        if (got < 0)
            return make_error("the data of entry \"" + entry.name
                + "\" is damaged: " + describe_zip_error(zip_error_code_zip(zip_file_get_error(file.get()))));
        if (got == 0)
            return {};
        TRY_VOID(sink({ block.data(), static_cast<std::size_t>(got) }));
    }
}

// Two limits apply: the declared size is refused before any inflating, and the sink counts the
// real bytes. With limit 100, an entry declaring 10 bytes that inflates to 200 is stopped at its
// first block, because 0 + 200 > 100.
Result<std::string> Archive::read_all(const Entry& entry, std::uint64_t limit) const
{
    if (entry.size > limit)
        return make_error("entry \"" + entry.name + "\" is larger than allowed");
    std::string content;
    content.reserve(static_cast<std::size_t>(entry.size));
    TRY_VOID(read(entry, [&](std::span<const std::uint8_t> block) -> Result<void> {
        if (content.size() + block.size() > limit)
            return make_error("entry \"" + entry.name + "\" is larger than allowed");
        content.append(reinterpret_cast<const char*>(block.data()), block.size());
        return {};
    }));
    return content;
}

// The archive is opened writable. Each replacement's buffer is referenced, not owned, so
// `replacements` must outlive zip_close.
Result<std::string> replace_entries(std::span<const std::uint8_t> bytes, const std::vector<Replacement>& replacements)
{
    ErrorText error;
    // A buffer source that is written to starts a new buffer, so `bytes` stay untouched.
    Source source(zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error.error));
    if (!source)
        return make_error(error.text());
    zip_t* archive = zip_open_from_source(source.get(), ZIP_CHECKCONS, &error.error);
    if (!archive)
        return make_error(error.text());
    // Adds a reference, so after zip_close the unique_ptr still holds the source, and frees it
    // when the function returns.
    zip_source_keep(source.get()); // outlives the archive: the new bytes are read from it
    // Discarding drops the archive's own reference; the source is still freed by the unique_ptr.
    auto abandon = [&](std::string why) {
        zip_discard(archive);
        return make_error(std::move(why));
    };
    for (const auto& replacement : replacements) {
        zip_source_t* content
            = zip_source_buffer(archive, replacement.content.data(), replacement.content.size(), 0);
        if (!content)
            return abandon(error_of(archive));
        // On failure the archive has not taken `content`, so it is freed here.
        if (zip_file_replace(archive, replacement.index, content, 0) != 0) {
            zip_source_free(content);
            return abandon(error_of(archive));
        }
        // Only replaced entries are set to deflate; the others keep their stored compressed bytes.
        zip_set_file_compression(archive, replacement.index, ZIP_CM_DEFLATE, 0);
    }
    if (zip_close(archive) != 0)
        return abandon(error_of(archive));
    // After zip_close the kept buffer source holds the newly written archive.
    return read_source(source.get());
}

Result<std::string> create_archive(const std::vector<std::pair<std::string, std::string>>& files)
{
    ErrorText error;
    // Starts from an empty buffer, with the same keep-then-read pattern as replace_entries.
    Source source(zip_source_buffer_create(nullptr, 0, 0, &error.error));
    if (!source)
        return make_error(error.text());
    zip_t* archive = zip_open_from_source(source.get(), ZIP_CREATE | ZIP_TRUNCATE, &error.error);
    if (!archive)
        return make_error(error.text());
    zip_source_keep(source.get());
    for (const auto& [name, content] : files) {
        zip_source_t* data = zip_source_buffer(archive, content.data(), content.size(), 0);
        if (!data || zip_file_add(archive, name.c_str(), data, ZIP_FL_ENC_UTF_8) < 0) {
            zip_source_free(data);
            // The message is taken before zip_discard, which frees the archive it reads from.
            std::string why = error_of(archive);
            zip_discard(archive);
            return make_error(why);
        }
    }
    if (zip_close(archive) != 0) {
        std::string why = error_of(archive);
        zip_discard(archive);
        return make_error(why);
    }
    return read_source(source.get());
}

} // namespace saklavar::zip
