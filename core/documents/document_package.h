#pragma once
// What .docx and .udf share: a ZIP package opened with the limits that keep a
// hostile file (a ZIP bomb, a million entries) from costing more than a real one.
#include "common/result.h"
#include "zip/zip_archive.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace saklavar::documents {

// The largest XML part we inflate, and all parts of one file together.
inline constexpr std::uint64_t kPartLimit = 64ull * 1024 * 1024;
inline constexpr std::uint64_t kPackageLimit = 160ull * 1024 * 1024;
inline constexpr std::size_t kEntryLimit = 20000;

class DocumentPackage final {
public:
    // `kind` names the format in messages (".docx").
    static Result<DocumentPackage> open(std::span<const std::uint8_t> bytes, std::string_view kind);

    const zip::Archive& archive() const { return archive_; }
    // An entry's content, counted against the package's limit.
    Result<std::string> read(const zip::Entry& entry);

private:
    DocumentPackage(zip::Archive archive, std::string kind);
    zip::Archive archive_;
    std::string kind_;
    std::uint64_t inflated_ = 0;
};

} // namespace saklavar::documents
