#include "masker.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "custom_terms.h"
#include "detector.h"
#include "text.h"

namespace saklavar::mask {
namespace {

std::string only(std::string_view value, bool (*keep)(char))
{
    std::string out;
    for (const char c : value)
        if (keep(c))
            out += c;
    return out;
}

bool is_ascii_digit(char c)
{
    return c >= '0' && c <= '9';
}
bool is_ascii_alnum(char c)
{
    return is_ascii_digit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

std::string upper_ascii(std::string s)
{
    for (char& c : s)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 32);
    return s;
}

std::string collapse_spaces(std::string_view value)
{
    std::string out;
    bool space = false;
    for (const char c : value) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            space = !out.empty();
            continue;
        }
        if (space)
            out += ' ';
        space = false;
        out += c;
    }
    return out;
}

// "12.03.1985", "12/3/1985" and "12 Mart 1985" are the same day.
std::string normalise_date(std::string_view value)
{
    static constexpr std::string_view kMonths[] = { "ocak", "subat", "mart", "nisan", "mayis", "haziran",
        "temmuz", "agustos", "eylul", "ekim", "kasim", "aralik" };
    int parts[3] = { 0, 0, 0 };
    int index = 0;
    std::size_t p = 0;
    while (p < value.size() && index < 3) {
        if (is_ascii_digit(value[p])) {
            // Only the last four digits are ever printed; keeping no more than five
            // keeps the value defined for a run of digits of any length.
            int v = 0;
            while (p < value.size() && is_ascii_digit(value[p]))
                v = (v * 10 + (value[p++] - '0')) % 100000;
            parts[index++] = v;
        } else if (is_letter(decode_at(value, p).cp)) {
            std::size_t q = p;
            while (q < value.size() && is_letter(decode_at(value, q).cp))
                q += decode_at(value, q).size;
            const std::string word = skeleton(value.substr(p, q - p));
            for (int m = 0; m < 12; ++m)
                if (word == kMonths[m])
                    parts[index++] = m + 1;
            p = q;
        } else {
            ++p;
        }
    }
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", parts[2] % 10000, parts[1] % 100, parts[0] % 100);
    return buf;
}

struct ParsedPlaceholder {
    std::size_t end;
    EntityType type;
    std::uint32_t number;
};

// Reads "[TYPE_N]" with tolerance for case, Turkish letters and spacing; pos is at '['.
std::optional<ParsedPlaceholder> parse_placeholder(std::string_view text, std::size_t pos)
{
    std::size_t p = pos + 1;
    const std::size_t limit = std::min(text.size(), pos + 48);
    std::string name;
    while (p < limit && (text[p] == ' ' || text[p] == '\t'))
        ++p;
    while (p < limit) {
        const Decoded d = decode_at(text, p);
        if (is_letter(d.cp)) {
            const char s = skeleton(d.cp);
            if (s == 0)
                return std::nullopt;
            name += static_cast<char>(s - 32);
        } else if (!(d.cp == U'_' || d.cp == U'-' || d.cp == U' ')) {
            break;
        }
        p += d.size;
    }
    if (name.empty() || p >= limit || !is_ascii_digit(text[p]))
        return std::nullopt;
    std::uint64_t number = 0;
    while (p < limit && is_ascii_digit(text[p]) && number < 100000000)
        number = number * 10 + (text[p++] - '0');
    while (p < limit && (text[p] == ' ' || text[p] == '\t'))
        ++p;
    if (p >= limit || text[p] != ']')
        return std::nullopt;
    for (std::size_t t = 0; t < kEntityTypeCount; ++t) {
        const auto type = static_cast<EntityType>(t);
        std::string compact;
        for (const char c : type_name(type))
            if (c != '_')
                compact += c;
        if (compact == name)
            return ParsedPlaceholder { p + 1, type, static_cast<std::uint32_t>(number) };
    }
    return std::nullopt;
}

// The case of the line a placeholder stands on, placeholders and other bracketed
// text aside: capitals with at most the odd lower-case letter ("VEKİLİ : Av.") make
// an upper-case line, letters without a capital (a message) a lower-case one.
// Worked out once per line.
class LineCase {
public:
    explicit LineCase(std::string_view text)
        : text_(text)
    { }

    Surroundings at(std::size_t pos)
    {
        if (pos >= begin_ && pos < end_)
            return where_;
        const std::size_t newline = pos == 0 ? std::string_view::npos : text_.rfind('\n', pos - 1);
        begin_ = newline == std::string_view::npos ? 0 : newline + 1;
        end_ = std::min(text_.find('\n', pos), text_.size());
        std::size_t upper = 0, lower = 0;
        bool bracketed = false;
        for (std::size_t p = begin_; p < end_;) {
            const auto byte = static_cast<unsigned char>(text_[p]);
            const auto d = byte < 0x80 ? Decoded { byte, 1 } : decode_at(text_, p);
            p += d.size;
            if (d.cp == U'[' || d.cp == U']')
                bracketed = d.cp == U'[';
            else if (bracketed)
                continue;
            else if (byte < 0x80 ? (byte >= 'A' && byte <= 'Z') : is_upper(d.cp))
                ++upper;
            else if (byte < 0x80 ? (byte >= 'a' && byte <= 'z') : is_lower(d.cp))
                ++lower;
            // Settled once it has both cases and too few bytes are left to make it a
            // line of capitals: long lines of prose are mostly not read to the end.
            if (upper > 0 && upper + (end_ - p) < 4 * lower)
                break;
        }
        where_ = upper > 0 && upper >= 4 * lower ? Surroundings::upper_case_line
            : upper == 0 && lower > 0             ? Surroundings::lower_case_line
                                                  : Surroundings::other;
        return where_;
    }

private:
    std::string_view text_;
    std::size_t begin_ = 1;
    std::size_t end_ = 0;
    Surroundings where_ = Surroundings::other;
};

// A hash of the words around a placeholder: up to four before and four after, each
// folded to its lower-case ASCII skeleton, with placeholders taken as their words
// ("[KISI_2]" reads "kisi 2"). Unmasking computes the same for the text it gets, so
// an unedited text finds the places remembered while masking, and the reshaping a
// language model does to brackets, case or Turkish letters does not matter.
std::uint32_t context_of(std::string_view text, std::size_t begin, std::size_t end)
{
    constexpr int kWords = 4;
    auto is_word_char = [](char32_t cp) {
        if (cp < 0x80)
            return (cp >= U'0' && cp <= U'9') || ((cp | 0x20) >= U'a' && (cp | 0x20) <= U'z');
        return is_letter(cp);
    };
    auto fold = [](char32_t cp) -> std::uint64_t {
        if (cp < 0x80)
            return cp <= U'9' ? cp : (cp | 0x20); // a digit or an ASCII letter
        const char s = skeleton(cp);
        return s != 0 ? static_cast<unsigned char>(s) : turkish_lower(cp);
    };
    auto at = [&](std::size_t p) {
        const auto byte = static_cast<unsigned char>(text[p]);
        return byte < 0x80 ? Decoded { byte, 1 } : decode_at(text, p);
    };
    std::uint64_t h = 1469598103934665603ull;
    auto mix = [&](std::uint64_t v) { h = (h ^ v) * 1099511628211ull; };
    int words = 0;
    bool in_word = false;
    // Mixes one character in; false once a word past the last one wanted starts.
    auto take = [&](char32_t cp) {
        if (is_word_char(cp)) {
            if (!in_word && ++words > kWords)
                return false;
            in_word = true;
            mix(fold(cp));
        } else if (in_word) {
            in_word = false;
            mix(0x20);
        }
        return true;
    };
    // Before: walked backwards, so each word is hashed from its last letter; the
    // hash only has to agree with itself.
    for (std::size_t p = begin; p > 0;) {
        p = static_cast<unsigned char>(text[p - 1]) < 0x80 ? p - 1 : previous_start(text, p);
        if (!take(at(p).cp))
            break;
    }
    mix(0x7C);
    words = 0;
    in_word = false;
    for (std::size_t p = end; p < text.size();) {
        const auto d = at(p);
        p += d.size;
        if (!take(d.cp))
            break;
    }
    return static_cast<std::uint32_t>(h ^ (h >> 32));
}

} // namespace

std::string normalise(EntityType type, std::string_view value)
{
    switch (type) {
    case EntityType::TCKN:
    case EntityType::VKN:
    case EntityType::MERSIS:
    case EntityType::KART:
        return only(value, is_ascii_digit);
    case EntityType::TELEFON: {
        const std::string digits = only(value, is_ascii_digit);
        return digits.size() > 10 ? digits.substr(digits.size() - 10) : digits;
    }
    case EntityType::IBAN:
    case EntityType::PLAKA:
    case EntityType::PASAPORT:
        return upper_ascii(only(value, is_ascii_alnum));
    case EntityType::EPOSTA: {
        std::string out(value);
        for (char& c : out)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c + 32);
        return out;
    }
    case EntityType::DOGUM_TARIHI:
        return normalise_date(value);
    case EntityType::DOSYA_NO:
        return collapse_spaces(value);
    case EntityType::KISI:
    case EntityType::ADRES:
    case EntityType::KURUM:
    case EntityType::DIGER:
        return collapse_spaces(turkish_lower(value));
    }
    return std::string(value);
}

Result<MaskResult> mask_text(
    std::string_view text, TypeSet types, PlaceholderStore& store, const CustomTerms* terms)
{
    if (!is_valid_utf8(text))
        return make_error("metin geçerli UTF-8 değil");
    std::vector<Span> spans = find_entities(text, types);
    if (terms != nullptr)
        spans = terms->apply(text, std::move(spans), types);
    MaskResult result;
    result.masked.reserve(text.size() + spans.size() * 8);
    result.entities.reserve(spans.size());
    std::size_t copied = 0; // bytes of input already handled
    std::size_t code_points = 0; // code points before `copied`
    struct Placed {
        EntityType type;
        std::uint32_t number;
        std::size_t at; // bytes into the masked text
        std::size_t size;
        std::string_view value;
    };
    std::vector<Placed> placed;
    placed.reserve(spans.size());
    for (const Span& s : spans) {
        const std::string_view gap = text.substr(copied, s.begin - copied);
        result.masked += gap;
        code_points += count_code_points(gap);
        const std::string_view value = text.substr(s.begin, s.end - s.begin);
        const std::uint32_t number = store.assign(s.type, normalise(s.type, value), value);
        std::string placeholder = placeholder_text(s.type, number);
        placed.push_back({ s.type, number, result.masked.size(), placeholder.size(), value });
        result.masked += placeholder;
        const std::size_t length = count_code_points(value);
        result.entities.push_back({ s.type, code_points, code_points + length, std::move(placeholder) });
        code_points += length;
        copied = s.end;
    }
    result.masked += text.substr(copied);
    // With every writing of this text counted, remember the places where unmasking the
    // text as it is might not bring back the writing that stood there.
    LineCase line(result.masked);
    for (const Placed& p : placed) {
        const std::uint32_t context = context_of(result.masked, p.at, p.at + p.size);
        if (store.place_needed(p.type, p.number, line.at(p.at), context, p.value))
            store.remember_place(p.type, p.number, context, p.value);
    }
    return result;
}


UnmaskResult unmask_text(std::string_view text, const PlaceholderStore& store)
{
    UnmaskResult result;
    result.text.reserve(text.size() + text.size() / 4);
    LineCase line(text);
    std::size_t copied = 0;
    for (std::size_t pos = text.find('['); pos != std::string_view::npos; pos = text.find('[', pos + 1)) {
        const auto parsed = parse_placeholder(text, pos);
        if (!parsed)
            continue;
        const auto writing
            = store.writing(parsed->type, parsed->number, line.at(pos), context_of(text, pos, parsed->end));
        if (!writing) {
            std::string canonical = placeholder_text(parsed->type, parsed->number);
            if (std::find(result.unknown.begin(), result.unknown.end(), canonical) == result.unknown.end())
                result.unknown.push_back(std::move(canonical));
            continue;
        }
        result.text += text.substr(copied, pos - copied);
        const std::size_t text_begin = result.text.size();
        result.text += *writing;
        result.restored.push_back({ pos, parsed->end, text_begin, result.text.size() });
        copied = parsed->end;
        pos = parsed->end - 1;
    }
    result.text += text.substr(copied);
    return result;
}

} // namespace saklavar::mask
