/*
 * Puts a downloaded package on disk: a private update folder with a random name, the installer
 * file written into it, or a ZIP archive's entries extracted into it, and then finds the installer
 * among the extracted files. extract_zip reads the whole archive directory first. It checks each
 * entry's name and kind and adds its declared size to a budget, and only then does it write.
 * write_entries creates folders and files under the canonical destination, and on a failure
 * remove_contents empties it again. Files are created only when new, and only the owner may read
 * or write them.
 */
#include "update/installer_files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <system_error>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#endif

#include <sodium.h>

#include "update/path_text.h"
#include "update/zip_reader.h"

namespace saklavar::update {
namespace fs = std::filesystem;
namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Creates the file for writing; fails when it exists already, so nothing planted
// there beforehand is reused.
File create_new_file(const fs::path& path)
{
#ifdef _WIN32
    // The C runtime mingw links against knows no "x" mode; _O_EXCL is the same rule.
    int fd = _wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (fd < 0)
        return nullptr;
    File file(_fdopen(fd, "wb"));
    // When _fdopen fails, the descriptor is still open and nothing else owns it, so it is closed
    // here.
    if (!file)
        _close(fd);
    return file;
#else
    // The "x" flag makes fopen fail when the file exists, the same rule as _O_EXCL.
    return File(std::fopen(path.c_str(), "wbx"));
#endif
}

std::string shown(const fs::path& path) { return utf8_from_path(path); }

std::string random_suffix()
{
    static constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::string suffix;
    // randombytes_uniform gives each of the 62 characters equal weight, for 62^6 possible
    // suffixes; it needs sodium_init, which make_update_directory calls first.
    for (int i = 0; i < 6; ++i)
        suffix += alphabet[randombytes_uniform(static_cast<std::uint32_t>(alphabet.size()))];
    return suffix;
}

// Checked on every entry's own name before anything is written: an absolute name,
// a ".." component, a link or a special file refuses the whole archive.
Result<void> check_entry(const ZipEntry& entry)
{
    const std::string& name = entry.name;
    auto refuse = [&](std::string_view why) {
        return make_error("refusing the archive: entry \"" + name + "\" " + std::string(why));
    };
    if (name.empty())
        return refuse("has no name");
    // name[1] == ':' catches a drive-qualified name such as "C:x" or "C:/x".
    if (name.front() == '/' || name.front() == '\\' || (name.size() > 1 && name[1] == ':'))
        return refuse("has an absolute path");
    std::size_t start = 0;
    // Splits on both separators: "a/../b" is refused, while "..." and "a..b" are not, and a
    // trailing slash only yields an empty last part.
    while (start <= name.size()) {
        auto end = name.find_first_of("/\\", start);
        auto part = name.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (part == "..")
            return refuse("leaves the destination folder");
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    if (entry.kind == ZipEntry::Kind::Link)
        return refuse("is a link");
    if (entry.kind == ZipEntry::Kind::Other)
        return refuse("is not a file or folder");
    if (auto problem = windows_name_problem(name))
        return refuse(*problem);
    return {};
}

// Empties the folder extract_zip was given, so a failed extraction leaves nothing.
void remove_contents(const fs::path& directory)
{
    std::error_code error;
    // Errors are not reported: the first one ends the loop and leaves whatever could not be
    // removed; the folder itself is kept.
    for (fs::directory_iterator it(directory, error), end; !error && it != end; it.increment(error))
        fs::remove_all(it->path(), error);
}

Result<void> extract_file(std::span<const std::uint8_t> archive, const ZipEntry& entry, const fs::path& target)
{
    std::error_code error;
    fs::create_directories(target.parent_path(), error);
    if (error)
        return make_error("could not create the folder " + shown(target.parent_path()) + ": " + error.message());
    // Because the file must be new, a second entry with the same name fails here, and the whole
    // extraction is undone.
    auto file = create_new_file(target);
    if (!file)
        return make_error("could not create " + shown(target) + ": " + std::strerror(errno));
    auto write = [&](std::span<const std::uint8_t> block) -> Result<void> {
        if (std::fwrite(block.data(), 1, block.size(), file.get()) != block.size())
            return make_error("could not write " + shown(target) + ": " + std::strerror(errno));
        return {};
    };
    if (auto read = read_zip_entry(archive, entry, write); !read.ok())
        return make_error("could not read the archive: " + read.error());
    // release() hands the handle to fclose so the deleter does not close it a second time; a
    // failed close, which can hide a failed final write, is reported.
    if (std::fclose(file.release()) != 0)
        return make_error("could not write " + shown(target) + ": " + std::strerror(errno));
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace, error);
    return {};
}

Result<void> write_entries(std::span<const std::uint8_t> bytes, const std::vector<ZipEntry>& entries,
                           const fs::path& destination)
{
    std::error_code error;
    for (const auto& entry : entries) {
        // The name has passed check_entry, so joining it to the destination cannot climb out
        // through ".." or an absolute path.
        auto target = destination / path_from_utf8(entry.name);
        if (entry.kind == ZipEntry::Kind::Directory) {
            fs::create_directories(target, error);
            if (error)
                return make_error("could not create the folder " + shown(target) + ": " + error.message());
            // Folders get read, write and search access for the owner alone.
            fs::permissions(target, fs::perms::owner_all, fs::perm_options::replace, error);
            continue;
        }
        // The first failing entry stops the loop, and extract_zip then empties the destination.
        TRY_VOID(extract_file(bytes, entry, target));
    }
    return {};
}

} // namespace

Result<fs::path> make_update_directory(const fs::path& temp_root, std::string_view product_name,
                                       std::string_view version)
{
    if (sodium_init() < 0)
        return make_error("the cryptographic library could not be initialised");
    // Up to sixteen fresh suffixes are tried: an error from create_private_directory ends the
    // attempts at once through TRY, while a false result moves on to another name.
    for (int attempt = 0; attempt < 16; ++attempt) {
        auto directory = temp_root
            / path_from_utf8(std::string(product_name) + "-" + std::string(version) + "-updater-" + random_suffix());
        if (TRY(create_private_directory(directory)))
            return directory;
    }
    return make_error("could not create a new folder in " + shown(temp_root));
}

Result<HeldFile> write_installer_file(const fs::path& directory, std::string_view product_name,
                                      std::string_view version, PackageFormat format,
                                      std::span<const std::uint8_t> bytes)
{
    // Only Msi gets ".msi"; every other format is written as ".exe".
    auto path = directory
        / path_from_utf8(std::string(product_name) + "-" + std::string(version) + "-installer"
                         + (format == PackageFormat::Msi ? ".msi" : ".exe"));
    return write_new_held_file(path, bytes);
}

Result<void> extract_zip(std::span<const std::uint8_t> bytes, const fs::path& directory, const ZipLimits& limits)
{
    std::error_code error;
    // canonical resolves relative parts and links once and fails when the folder does not exist.
    auto destination = fs::canonical(directory, error);
    if (error)
        return make_error("could not open the folder " + shown(directory) + ": " + error.message());

    auto entries = read_zip_directory(bytes);
    if (!entries.ok())
        return make_error("could not read the archive: " + entries.error());
    // Declared sizes are what the reader lets each entry reach, so their sum bounds the disk used.
    ZipBudget budget(limits);
    for (const auto& entry : *entries) {
        TRY_VOID(check_entry(entry));
        // Every entry is checked and counted before the first byte is written, so a refused
        // archive leaves the folder untouched.
        if (auto exceeded = budget.add(entry.size))
            return make_error("refusing the archive: " + *exceeded);
    }

    auto written = write_entries(bytes, *entries, destination);
    if (!written.ok())
        remove_contents(destination);
    return written;
}

Result<std::pair<fs::path, PackageFormat>> find_installer(const fs::path& directory)
{
    std::error_code error;
    fs::directory_iterator it(directory, error);
    if (error)
        return make_error("could not list " + shown(directory) + ": " + error.message());
    for (; it != fs::directory_iterator(); it.increment(error)) {
        if (error)
            return make_error("could not list " + shown(directory) + ": " + error.message());
        // Order follows the directory iterator, which is unspecified, and the comparison is
        // case-sensitive, so "SETUP.EXE" does not match.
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
