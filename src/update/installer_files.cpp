#include "update/installer_files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <system_error>

#include <archive.h>
#include <archive_entry.h>
#include <sodium.h>

namespace saklavar::update {
namespace fs = std::filesystem;
namespace {

struct ArchiveReadDeleter {
    void operator()(archive* a) const { archive_read_free(a); }
};
struct ArchiveWriteDeleter {
    void operator()(archive* a) const { archive_write_free(a); }
};
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using ArchiveReader = std::unique_ptr<archive, ArchiveReadDeleter>;

std::string random_suffix()
{
    static constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::string suffix;
    for (int i = 0; i < 6; ++i)
        suffix += alphabet[randombytes_uniform(static_cast<std::uint32_t>(alphabet.size()))];
    return suffix;
}

Result<ArchiveReader> open_zip(std::span<const std::uint8_t> bytes)
{
    ArchiveReader reader(archive_read_new());
    if (!reader)
        return make_error("could not create an archive reader");
    archive_read_support_format_zip(reader.get());
    if (archive_read_open_memory(reader.get(), bytes.data(), bytes.size()) != ARCHIVE_OK)
        return make_error(std::string("could not read the archive: ") + archive_error_string(reader.get()));
    return reader;
}

// What libarchive's secure flags refuse, checked on the entry's own name before
// we prefix it with the destination folder.
Result<void> check_entry(archive_entry* entry)
{
    const char* raw = archive_entry_pathname(entry);
    std::string name = raw ? raw : "";
    auto refuse = [&](std::string_view why) {
        return make_error("refusing the archive: entry \"" + name + "\" " + std::string(why));
    };
    if (name.empty())
        return refuse("has no name");
    if (name.front() == '/' || name.front() == '\\' || (name.size() > 1 && name[1] == ':'))
        return refuse("has an absolute path");
    std::size_t start = 0;
    while (start <= name.size()) {
        auto end = name.find_first_of("/\\", start);
        auto part = name.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (part == "..")
            return refuse("leaves the destination folder");
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    auto type = archive_entry_filetype(entry);
    if (type == AE_IFLNK || archive_entry_hardlink(entry) != nullptr)
        return refuse("is a link");
    if (type != AE_IFREG && type != AE_IFDIR)
        return refuse("is not a file or folder");
    return {};
}

} // namespace

Result<fs::path> make_update_directory(const fs::path& temp_root, std::string_view product_name,
                                       std::string_view version)
{
    if (sodium_init() < 0)
        return make_error("the cryptographic library could not be initialised");
    std::error_code error;
    for (int attempt = 0; attempt < 16; ++attempt) {
        auto directory = temp_root / (std::string(product_name) + "-" + std::string(version) + "-updater-" + random_suffix());
        if (fs::create_directory(directory, error)) {
            fs::permissions(directory, fs::perms::owner_all, fs::perm_options::replace, error);
            return directory;
        }
        if (error)
            return make_error("could not create the folder " + directory.string() + ": " + error.message());
    }
    return make_error("could not create a new folder in " + temp_root.string());
}

Result<fs::path> write_installer_file(const fs::path& directory, std::string_view product_name,
                                      std::string_view version, PackageFormat format,
                                      std::span<const std::uint8_t> bytes)
{
    auto path = directory
        / (std::string(product_name) + "-" + std::string(version) + "-installer"
           + (format == PackageFormat::Msi ? ".msi" : ".exe"));
    // "x": the file must be new, so nothing planted there beforehand is reused.
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.string().c_str(), "wbx"));
    if (!file)
        return make_error("could not create " + path.string() + ": " + std::strerror(errno));
    if (std::fwrite(bytes.data(), 1, bytes.size(), file.get()) != bytes.size() || std::fflush(file.get()) != 0)
        return make_error("could not write " + path.string() + ": " + std::strerror(errno));
    if (std::fclose(file.release()) != 0)
        return make_error("could not write " + path.string() + ": " + std::strerror(errno));
    return path;
}

Result<void> extract_zip(std::span<const std::uint8_t> bytes, const fs::path& directory)
{
    std::error_code error;
    auto destination = fs::canonical(directory, error);
    if (error)
        return make_error("could not open the folder " + directory.string() + ": " + error.message());

    {
        auto reader = TRY(open_zip(bytes));
        archive_entry* entry = nullptr;
        int rc = ARCHIVE_OK;
        while ((rc = archive_read_next_header(reader.get(), &entry)) == ARCHIVE_OK)
            TRY_VOID(check_entry(entry));
        if (rc != ARCHIVE_EOF)
            return make_error(std::string("could not read the archive: ") + archive_error_string(reader.get()));
    }

    auto reader = TRY(open_zip(bytes));
    std::unique_ptr<archive, ArchiveWriteDeleter> writer(archive_write_disk_new());
    if (!writer)
        return make_error("could not create an archive writer");
    // Names are rewritten below the destination, which makes them absolute; the
    // absolute-path rule was checked on the original names above.
    archive_write_disk_set_options(writer.get(), ARCHIVE_EXTRACT_SECURE_NODOTDOT | ARCHIVE_EXTRACT_SECURE_SYMLINKS);
    archive_entry* entry = nullptr;
    int rc = ARCHIVE_OK;
    while ((rc = archive_read_next_header(reader.get(), &entry)) == ARCHIVE_OK) {
        TRY_VOID(check_entry(entry));
        auto target = (destination / archive_entry_pathname(entry)).string();
        archive_entry_set_pathname(entry, target.c_str());
        archive_entry_set_perm(entry, archive_entry_filetype(entry) == AE_IFDIR ? 0700 : 0600);
        if (archive_write_header(writer.get(), entry) != ARCHIVE_OK)
            return make_error(std::string("could not extract the archive: ") + archive_error_string(writer.get()));
        const void* block = nullptr;
        size_t size = 0;
        la_int64_t offset = 0;
        int data_rc = ARCHIVE_OK;
        while ((data_rc = archive_read_data_block(reader.get(), &block, &size, &offset)) == ARCHIVE_OK) {
            if (archive_write_data_block(writer.get(), block, size, offset) != ARCHIVE_OK)
                return make_error(std::string("could not extract the archive: ") + archive_error_string(writer.get()));
        }
        if (data_rc != ARCHIVE_EOF)
            return make_error(std::string("could not read the archive: ") + archive_error_string(reader.get()));
        if (archive_write_finish_entry(writer.get()) != ARCHIVE_OK)
            return make_error(std::string("could not extract the archive: ") + archive_error_string(writer.get()));
    }
    if (rc != ARCHIVE_EOF)
        return make_error(std::string("could not read the archive: ") + archive_error_string(reader.get()));
    if (archive_write_close(writer.get()) != ARCHIVE_OK)
        return make_error(std::string("could not extract the archive: ") + archive_error_string(writer.get()));
    return {};
}

Result<std::pair<fs::path, PackageFormat>> find_installer(const fs::path& directory)
{
    std::error_code error;
    fs::directory_iterator it(directory, error);
    if (error)
        return make_error("could not list " + directory.string() + ": " + error.message());
    for (; it != fs::directory_iterator(); it.increment(error)) {
        if (error)
            return make_error("could not list " + directory.string() + ": " + error.message());
        auto extension = it->path().extension().string();
        if (!it->is_regular_file(error))
            continue;
        if (extension == ".exe")
            return std::pair{it->path(), PackageFormat::Nsis};
        if (extension == ".msi")
            return std::pair{it->path(), PackageFormat::Msi};
    }
    return make_error(kNoBinaryInArchiveMessage);
}

} // namespace saklavar::update
