#pragma once
// Building Windows command lines: the receiving program splits its one command
// line back into arguments (CommandLineToArgvW and the C runtime agree on it).
#include <string>
#include <string_view>

namespace saklavar::shell {

// One element quoted so the receiving parser reads it back unchanged:
// backslashes double only before a quote or the closing quote.
inline std::wstring quote_argument(std::wstring_view text)
{
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t c : text) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        out.push_back(c);
    }
    out.append(backslashes * 2, L'\\');
    out.push_back(L'"');
    return out;
}

} // namespace saklavar::shell
