/*
 * Turns a Handover into length-prefixed texts (working directory first, then each argument) and
 * parses that form back, refusing input that is oversized, truncated or empty.
 */
#include "shell/single_instance.h"

namespace saklavar::shell {
namespace {

// Writes the length as four bytes with the lowest byte first, then the text: a 300-byte text is
// preceded by 2C 01 00 00.
void put_text(std::string& out, std::string_view text)
{
    auto size = static_cast<std::uint32_t>(text.size());
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<char>((size >> shift) & 0xff));
    out.append(text);
}

} // namespace

std::string encode_handover(const Handover& handover)
{
    std::string out;
    put_text(out, handover.cwd);
    for (const auto& arg : handover.args)
        put_text(out, arg);
    return out;
}

std::optional<Handover> decode_handover(std::string_view bytes)
{
    if (bytes.size() > MAX_HANDOVER_BYTES)
        return std::nullopt;
    std::vector<std::string> texts;
    // Each round needs a full four-byte length and then that many bytes; a short prefix or a
    // length past the remaining input rejects the whole message, and no partial handover is
    // returned.
    while (!bytes.empty()) {
        if (bytes.size() < 4)
            return std::nullopt;
        std::uint32_t size = 0;
        for (int i = 0; i < 4; ++i)
            size |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << (8 * i);
        bytes.remove_prefix(4);
        if (size > bytes.size())
            return std::nullopt;
        texts.emplace_back(bytes.substr(0, size));
        bytes.remove_prefix(size);
    }
    // Zero texts means there is not even a working directory; a single text yields a cwd with no
    // args.
    if (texts.empty())
        return std::nullopt;
    Handover handover{std::move(texts.front()), {}};
    handover.args.assign(std::make_move_iterator(texts.begin() + 1), std::make_move_iterator(texts.end()));
    return handover;
}

} // namespace saklavar::shell
