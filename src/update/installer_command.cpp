/*
 * Builds the program path, parameter text and working directory that start an update installer,
 * either an NSIS executable or msiexec with an MSI package. Each forwarded argument passes through
 * as_text and then the escaper for its format. nsis_command refuses arguments it cannot pass,
 * while msi_command cannot fail. Mode switches, fixed flags and arguments are collected in a
 * vector and joined with single spaces at the end.
 */
#include "update/installer_command.h"

#include "update/utf8_text.h"

namespace saklavar::update {
namespace {

// Arguments arrive as bytes; anything that is not UTF-8 becomes U+FFFD, as a
// conversion to the installer's UTF-16 command line would do.
std::string as_text(std::string_view bytes) { return replace_invalid_utf8(bytes); }

// BasicUi adds no switch, so the installer shows its normal interface; the final return covers a
// value outside the three named ones.
std::vector<std::string> nsis_mode_switches(InstallMode mode)
{
    switch (mode) {
    case InstallMode::BasicUi: return {};
    case InstallMode::Quiet: return {"/S", "/R"};
    case InstallMode::Passive: return {"/P", "/R"};
    }
    return {};
}

std::string msi_mode_switch(InstallMode mode)
{
    switch (mode) {
    case InstallMode::BasicUi: return "/qb+";
    case InstallMode::Quiet: return "/quiet";
    case InstallMode::Passive: return "/passive";
    }
    return "/passive";
}

std::string join(const std::vector<std::string>& parts)
{
    std::string out;
    for (const auto& part : parts) {
        if (!out.empty())
            out += ' ';
        out += part;
    }
    return out;
}

void replace_all(std::string& text, std::string_view from, std::string_view to)
{
    // Searching again from pos + to.size() skips the inserted text, so a replacement that itself
    // contains `from` (a quote becoming four quotes) is not replaced again.
    for (auto pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size()))
        text.replace(pos, from.size(), to);
}

// The folder part of a Windows or POSIX path; empty when there is none.
std::string folder_of(const std::string& path)
{
    // Both separators count: "C:\a\b.exe" gives "C:\a", while "b.exe" and "/b.exe" both give an
    // empty folder.
    auto slash = path.find_last_of("\\/");
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// NSIS looks for its switches at the start of every token, quoted ones too, and a
// switch ends at a space: "/S y" (quoted because of the "/") switches on silent mode.
bool reads_as_nsis_switch(std::string_view argument)
{
    // Only these prefixes followed by a space match, so "/Sx" passes and "/S y" is refused.
    for (std::string_view own : {"/S ", "/NCRC "})
        if (argument.substr(0, own.size()) == own)
            return true;
    return false;
}

} // namespace

std::string escape_nsis_argument(std::string_view raw)
{
    auto argument = as_text(raw);
    // An empty argument becomes "" so it still takes its place; a blank, tab or "/" also gets it
    // quoted.
    bool wrap = argument.empty() || argument.find_first_of(" \t/") != std::string::npos;
    std::string out;
    if (wrap)
        out += '"';
    std::size_t backslashes = 0;
    // Backslashes are counted, not copied, until the next character is known: before a quote they
    // are doubled and one more escapes the quote, so a\"b becomes a\\\"b; otherwise they are
    // copied unchanged.
    for (char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"')
            out.append(backslashes * 2 + 1, '\\');
        else
            out.append(backslashes, '\\');
        backslashes = 0;
        out += c;
    }
    out.append(wrap ? backslashes * 2 : backslashes, '\\');
    if (wrap)
        out += '"';
    return out;
}

std::string escape_msi_argument(std::string_view raw)
{
    auto argument = as_text(raw);
    // Two doubled quotes stand for an empty pair of quotes inside the quoted LAUNCHAPPARGS value.
    if (argument.empty())
        return "\"\"\"\"";
    if (argument.find_first_of(" \"") == std::string::npos)
        return argument;
    // Inside the quoted property value a doubled quote stands for one quote, so each quote is
    // written as four, and the outer "" pairs below become the quotes around the argument: a b
    // turns into ""a b"", which is read back as "a b".
    replace_all(argument, "\"", "\"\"\"\"");
    auto equals = argument.find('=');
    // For an option such as -x=a b, only the value is quoted: -x=""a b"".
    if (argument.front() == '-' && equals != std::string::npos)
        return argument.substr(0, equals) + "=\"\"" + argument.substr(equals + 1) + "\"\"";
    return "\"\"" + argument + "\"\"";
}

Result<InstallerCommand> nsis_command(const std::string& installer_path, InstallMode mode,
                                      const std::vector<std::string>& forwarded,
                                      const std::vector<std::string>& installer_args)
{
    auto parameters = nsis_mode_switches(mode);
    parameters.push_back("/UPDATE");
    parameters.push_back("/ARGS");
    // Arguments are checked in order, so the first bad one aborts the whole command and is
    // reported by its one-based position.
    for (std::size_t i = 0; i < forwarded.size(); ++i) {
        if (forwarded[i].find('"') != std::string::npos)
            return make_error("the program's argument " + std::to_string(i + 1)
                              + " contains a double quote, which cannot be passed safely to the installer; "
                                "start the program without it to install the update");
        if (reads_as_nsis_switch(forwarded[i]))
            return make_error("the program's argument " + std::to_string(i + 1)
                              + " would be read by the installer as its own switch; "
                                "start the program without it to install the update");
        parameters.push_back(escape_nsis_argument(forwarded[i]));
    }
    parameters.insert(parameters.end(), installer_args.begin(), installer_args.end());
    return InstallerCommand{installer_path, join(parameters), folder_of(installer_path)};
}

InstallerCommand msi_command(const std::string& package_path, InstallMode mode,
                             const std::vector<std::string>& forwarded, const std::vector<std::string>& installer_args,
                             const std::string& system_directory)
{
    // The package path is quoted as given, and the caller's installer arguments come before the
    // two launch properties.
    std::vector<std::string> parameters{"/i", "\"" + package_path + "\"", msi_mode_switch(mode), "/promptrestart"};
    parameters.insert(parameters.end(), installer_args.begin(), installer_args.end());
    parameters.push_back("AUTOLAUNCHAPP=True");
    std::vector<std::string> escaped;
    for (const auto& argument : forwarded)
        escaped.push_back(escape_msi_argument(argument));
    parameters.push_back("LAUNCHAPPARGS=\"" + join(escaped) + "\"");
    return {system_directory + "\\msiexec.exe", join(parameters), folder_of(package_path)};
}

} // namespace saklavar::update
