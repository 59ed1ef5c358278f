/*
 * Checks entry names for what Windows would read as something else, and counts entries and
 * unpacked bytes against limits. windows_name_problem splits a name on '/' and '\' and checks each
 * component, using is_device_name for reserved device names. ZipBudget::add keeps running totals
 * across calls, so one instance must see every entry of one archive.
 */
#include "update/zip_entry_rules.h"

#include <array>

namespace saklavar::update {
namespace {

// Uppercases ASCII letters only; other bytes, including UTF-8 sequences, pass unchanged, so the
// superscript comparisons below still match.
std::string upper(std::string_view text)
{
    std::string out(text);
    for (auto& c : out)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return out;
}

bool is_device_name(std::string_view component)
{
    // The part before the first dot, trailing spaces dropped, is what Windows compares.
    auto base = component.substr(0, component.find('.'));
    // E.g. "con .txt" gives base "con ", then "con", then "CON", a device.
    while (!base.empty() && base.back() == ' ')
        base.remove_suffix(1);
    auto name = upper(base);
    static constexpr std::array<std::string_view, 6> fixed = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    for (auto device : fixed)
        if (name == device)
            return true;
    // COM1-9 and LPT1-9, and the superscript digits ¹ ² ³ Windows also takes.
    if (name.size() >= 4 && (name.compare(0, 3, "COM") == 0 || name.compare(0, 3, "LPT") == 0)) {
        auto digit = std::string_view(name).substr(3);
        if (digit.size() == 1 && digit[0] >= '1' && digit[0] <= '9')
            return true;
        if (digit == "\xC2\xB9" || digit == "\xC2\xB2" || digit == "\xC2\xB3")
            return true;
    }
    return false;
}

} // namespace

std::optional<std::string> windows_name_problem(std::string_view name)
{
    // Checked over the whole name once, before it is split.
    if (name.find(':') != std::string_view::npos)
        return "has a \":\" in its name (a data stream or a drive on Windows)";
    std::size_t start = 0;
    while (start < name.size()) {
        auto end = name.find_first_of("/\\", start);
        auto component = name.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        // Empty components (from "a//b" or a trailing slash) and "." are skipped; ".." ends in a
        // dot and is refused below.
        if (!component.empty() && component != ".") {
            if (component.back() == '.' || component.back() == ' ')
                return "has a name part ending in a dot or a space, which Windows drops";
            if (is_device_name(component))
                return "is named after a Windows device (\"" + std::string(component) + "\")";
        }
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    return std::nullopt;
}

std::optional<std::string> ZipBudget::add(std::uint64_t uncompressed_size)
{
    // The count is compared after incrementing, so a limit of 10000 lets exactly 10000 entries
    // through.
    if (++entries_ > limits_.entries)
        return "the archive holds more than " + std::to_string(limits_.entries) + " entries";
    // Compares against the remaining room instead of adding, so the sum never wraps; total_ never
    // exceeds total_size. E.g. room of 10 bytes and a size of 11 gives the error.
    if (uncompressed_size > limits_.total_size - total_)
        return "the archive unpacks to more than the limit of " + std::to_string(limits_.total_size) + " bytes";
    total_ += uncompressed_size;
    return std::nullopt;
}

} // namespace saklavar::update
