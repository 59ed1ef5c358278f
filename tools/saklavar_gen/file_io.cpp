/*
 * Reads a whole file into a string, and writes a file by filling a sibling ".tmp" file and then
 * renaming it over the target.
 */
#include "saklavar_gen/file_io.h"

#include <fstream>
#include <sstream>
#include <system_error>

namespace saklavar::gen {

Result<std::string> read_file(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return make_error("cannot read " + file.string());
    std::ostringstream content;
    content << in.rdbuf();
    if (in.bad())
        return make_error("cannot read " + file.string());
    return content.str();
}

Result<void> write_file_atomically(const std::filesystem::path& file, std::string_view content)
{
    std::error_code ec;
    // A failure here is not reported directly; it surfaces when the temporary file cannot be
    // opened and the stream check below fails.
    std::filesystem::create_directories(file.parent_path(), ec);
    auto temporary = file;
    temporary += ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(content.data(), static_cast<std::streamsize>(content.size()));
        // Closing flushes the buffer, so the check below also catches errors from the final write.
        out.close();
        if (!out)
            return make_error("cannot write " + temporary.string());
    }
    std::filesystem::rename(temporary, file, ec);
    if (ec)
        return make_error("cannot write " + file.string() + ": " + ec.message());
    return {};
}

} // namespace saklavar::gen
