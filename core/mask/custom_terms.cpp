/*
 * Applies the user's dictionary to the scanner's spans, and stores the dictionary as bytes. Terms
 * and text are both folded to Turkish lower case with single spaces. The folded text keeps a map
 * from each of its bytes back to an input offset, so whole-word matches found in folded form
 * become byte ranges of the original. apply first drops found spans lying wholly inside never-mask
 * occurrences, then adds always-mask occurrences of the requested types, sorts everything by start
 * and merges overlapping candidates into one span. Term strings are zeroed before release on
 * replacement, removal and wipe.
 */
#include "custom_terms.h"

#include <algorithm>

#include "text.h"

namespace saklavar::mask {
namespace {

constexpr std::string_view kMagic = "NRVTERM1";

// Zeroes the buffer up to its capacity through a volatile pointer, so the stores are not dropped
// as dead writes, then empties the string.
void overwrite(std::string& s)
{
    volatile char* p = s.data();
    for (std::size_t i = 0; i < s.capacity(); ++i)
        p[i] = 0;
    s.clear();
}

// No-break spaces (U+00A0, U+2007, U+202F) count as white space, so a term typed with a plain
// space still matches text that uses one of them.
bool is_space(char32_t cp)
{
    return cp == U' ' || cp == U'\t' || cp == U'\n' || cp == U'\r' || cp == 0x0B || cp == 0x0C || cp == 0xA0
        || cp == 0x2007 || cp == 0x202F;
}

bool is_word_character(char32_t cp)
{
    return is_letter(cp) || is_digit(cp);
}

// C0 and C1 controls plus the line and paragraph separators; clean refuses any term that holds
// one.
bool is_control(char32_t cp)
{
    return cp < 0x20 || (cp >= 0x7F && cp < 0xA0) || cp == 0x2028 || cp == 0x2029;
}

// Text in the form terms are compared in: Turkish lower case, every run of white space
// one space. origin[i] is the input offset of the character folded byte i came from;
// one more entry maps the end of the text.
struct Folded {
    std::string text;
    std::vector<std::uint32_t> origin;

    Folded() = default;
    Folded(const Folded&) = delete;
    Folded& operator=(const Folded&) = delete;
    ~Folded() { overwrite(text); }
};

// Each run of white space becomes one space, mapped to the offset where the run began. With
// with_origin, origin gets one entry per folded byte plus a final entry equal to input.size().
// Example: "A  b" folds to "a b" with origin {0,1,3,4}.
void fold(std::string_view input, Folded& out, bool with_origin)
{
    out.text.reserve(input.size() + 16);
    if (with_origin)
        out.origin.reserve(input.size() + 17);
    bool space_pending = false;
    std::size_t space_at = 0;
    // Every folded byte added since the last call came from input offset `at`.
    const auto mark = [&](std::size_t at) {
        if (with_origin)
            out.origin.resize(out.text.size(), static_cast<std::uint32_t>(at));
    };
    for (std::size_t pos = 0; pos < input.size();) {
        const Decoded d = decode_at(input, pos);
        if (is_space(d.cp)) {
            if (!space_pending)
                space_at = pos;
            space_pending = true;
            pos += d.size;
            continue;
        }
        if (space_pending) {
            out.text += ' ';
            mark(space_at);
            space_pending = false;
        }
        append_utf8(out.text, turkish_lower(d.cp));
        mark(pos);
        pos += d.size;
    }
    // Trailing white space still yields one space, so origin keeps exactly one entry per byte.
    if (space_pending) {
        out.text += ' ';
        mark(space_at);
    }
    if (with_origin)
        out.origin.push_back(static_cast<std::uint32_t>(input.size()));
}

// Two terms are the same when their folded forms are equal, so differences in case or spacing
// never create duplicates.
bool same_term(std::string_view a, std::string_view b)
{
    Folded fa;
    Folded fb;
    fold(a, fa, false);
    fold(b, fb, false);
    return fa.text == fb.text;
}

struct Range {
    std::size_t begin;
    std::size_t end;
};

// Whole-word occurrences of a cleaned term, as byte ranges of the original text.
void find_occurrences(const Folded& text, std::string_view term, std::vector<Range>& out)
{
    Folded pattern;
    fold(term, pattern, false);
    const std::string& p = pattern.text;
    if (p.empty())
        return;
    // A boundary is checked only at an end of the term that is a letter or digit. A term ending in
    // a dot may therefore be followed directly by a letter.
    const bool word_start = is_word_character(decode_at(p, 0).cp);
    const bool word_end = is_word_character(decode_at(p, previous_start(p, p.size())).cp);
    const std::string_view t = text.text;
    // The search restarts one byte after each hit, so overlapping occurrences are found as well.
    for (std::size_t at = t.find(p); at != std::string_view::npos; at = t.find(p, at + 1)) {
        const std::size_t end = at + p.size();
        if (word_start && at > 0 && is_word_character(decode_at(t, previous_start(t, at)).cp))
            continue;
        if (word_end && end < t.size() && is_word_character(decode_at(t, end).cp))
            continue;
        // origin[end] exists because fold appends the end entry. An occurrence reaching the end of
        // the text maps to input.size().
        out.push_back({ text.origin[at], text.origin[end] });
    }
}

// Whether [begin, end) lies inside one of `ranges` (sorted by begin; reach[i] is the
// furthest end among ranges[0..i], all of which start at or before ranges[i]).
bool inside_any(const std::vector<Range>& ranges, const std::vector<std::size_t>& reach, std::size_t begin,
    std::size_t end)
{
    // upper_bound finds the first range starting after begin. Every range before it starts at or
    // before begin, so the reach of the last of them tells whether any one covers end. Example:
    // ranges [0,10) and [5,8) give reach {10,10}; the span [6,9) lands at index 2, and reach[1]=10
    // ≥ 9 means it is inside.
    const auto after = std::upper_bound(
        ranges.begin(), ranges.end(), begin, [](std::size_t b, const Range& r) { return b < r.begin; });
    return after != ranges.begin() && reach[static_cast<std::size_t>(after - ranges.begin()) - 1] >= end;
}

struct Candidate {
    std::size_t begin;
    std::size_t end;
    EntityType type;
    bool from_term;
    std::size_t length() const { return end - begin; }
};

// Longer wins; on a tie the user's term.
bool outranks(const Candidate& a, const Candidate& b)
{
    if (a.length() != b.length())
        return a.length() > b.length();
    return a.from_term && !b.from_term;
}

// Little-endian, low byte first; the u32 reader in deserialise rebuilds values in the same order.
void put_u32(std::string& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

} // namespace

// Leading white space is dropped because space_pending is set only once out has content. A
// trailing space is never appended because one is only added before a following character.
// characters counts code points, including the kept single spaces.
Result<std::string> CustomTerms::clean(std::string_view term)
{
    if (!is_valid_utf8(term))
        return make_error("Terim geçerli UTF-8 değil.");
    std::string out;
    bool space_pending = false;
    bool has_word_character = false;
    std::size_t characters = 0;
    for (std::size_t pos = 0; pos < term.size();) {
        const Decoded d = decode_at(term, pos);
        pos += d.size;
        if (is_space(d.cp)) {
            space_pending = !out.empty();
            continue;
        }
        if (is_control(d.cp))
            return make_error("Terim denetim karakteri içeremez.");
        if (space_pending) {
            out += ' ';
            ++characters;
            space_pending = false;
        }
        append_utf8(out, d.cp);
        ++characters;
        has_word_character = has_word_character || is_word_character(d.cp);
    }
    if (out.empty())
        return make_error("Terim boş olamaz.");
    if (characters > kMaxTermCharacters)
        return make_error("Terim en fazla " + std::to_string(kMaxTermCharacters) + " karakter olabilir.");
    if (!has_word_character)
        return make_error("Terim en az bir harf ya da rakam içermeli.");
    return out;
}

bool CustomTerms::is_term_type(EntityType type)
{
    return type == EntityType::KISI || type == EntityType::KURUM || type == EntityType::DIGER;
}

Result<void> CustomTerms::put(TermList list, std::string_view cleaned, EntityType type)
{
    // Never-mask terms carry no real type. KISI is stored so that serialise writes a value
    // is_term_type accepts on load.
    if (list == TermList::never_mask)
        type = EntityType::KISI;
    // The search covers both lists, so a term re-entered on the other list moves rather than
    // standing twice. The old text is zeroed before the entry is replaced.
    for (auto& term : terms_) {
        if (!same_term(term.text, cleaned))
            continue;
        // The latest writing and list win: the user just typed it that way.
        overwrite(term.text);
        term = { std::string(cleaned), list, type };
        return {};
    }
    if (terms_.size() >= kMaxTerms)
        return make_error("Sözlük dolu: en fazla " + std::to_string(kMaxTerms) + " terim tutulabilir.");
    terms_.push_back({ std::string(cleaned), list, type });
    return {};
}

bool CustomTerms::remove(TermList list, std::string_view term)
{
    auto cleaned = clean(term);
    if (!cleaned)
        return false;
    // Zeroes the temporary cleaned copy on every return path below.
    struct Wiper {
        std::string& s;
        ~Wiper() { overwrite(s); }
    } wiper { *cleaned };
    const auto found = std::find_if(terms_.begin(), terms_.end(),
        [&](const CustomTerm& t) { return t.list == list && same_term(t.text, *cleaned); });
    if (found == terms_.end())
        return false;
    overwrite(found->text);
    terms_.erase(found);
    return true;
}

std::vector<Span> CustomTerms::apply(std::string_view text, std::vector<Span> found, TypeSet types) const
{
    if (terms_.empty() || text.empty())
        return found;
    Folded folded;
    fold(text, folded, true);

    std::vector<Range> never;
    for (const auto& term : terms_)
        if (term.list == TermList::never_mask)
            find_occurrences(folded, term.text, never);
    // Sorting by begin and building reach as a running maximum of ends is what inside_any needs.
    std::sort(never.begin(), never.end(), [](const Range& a, const Range& b) { return a.begin < b.begin; });
    std::vector<std::size_t> reach;
    reach.reserve(never.size());
    for (const auto& r : never)
        reach.push_back(std::max(reach.empty() ? 0 : reach.back(), r.end));
    // Only a span or occurrence wholly inside a never-mask occurrence is dropped; one that merely
    // overlaps it stays.
    const auto kept = [&](std::size_t begin, std::size_t end) { return !inside_any(never, reach, begin, end); };

    std::vector<Candidate> candidates;
    candidates.reserve(found.size());
    for (const Span& s : found)
        if (kept(s.begin, s.end))
            candidates.push_back({ s.begin, s.end, s.type, false });
    std::vector<Range> occurrences;
    for (const auto& term : terms_) {
        // Never-mask terms and always-mask terms of unrequested types add nothing here.
        if (term.list != TermList::always_mask || !types.contains(term.type))
            continue;
        occurrences.clear();
        find_occurrences(folded, term.text, occurrences);
        for (const Range& r : occurrences)
            if (kept(r.begin, r.end))
                candidates.push_back({ r.begin, r.end, term.type, true });
    }
    // With equal starts, outranks puts the stronger candidate first, so it begins its group as
    // best.
    std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        return a.begin != b.begin ? a.begin < b.begin : outranks(a, b);
    });

    // Overlapping candidates form one group; the group becomes one span, so nothing
    // of a value that was only partly covered by the winner stays readable.
    std::vector<Span> result;
    result.reserve(candidates.size());
    // A group starts at its first candidate's begin and grows while the next candidate begins
    // before the furthest end so far. Example: a scanner span [0,5) KISI and a term [3,12) KURUM
    // become one span [0,12) typed KURUM, because the term is longer.
    for (std::size_t i = 0; i < candidates.size();) {
        Candidate best = candidates[i];
        std::size_t group_end = best.end;
        std::size_t j = i + 1;
        for (; j < candidates.size() && candidates[j].begin < group_end; ++j) {
            group_end = std::max(group_end, candidates[j].end);
            if (outranks(candidates[j], best))
                best = candidates[j];
        }
        result.push_back({ candidates[i].begin, group_end, best.type });
        i = j;
    }
    return result;
}

std::string CustomTerms::serialise() const
{
    // The layout is the magic, then a count, then per term one list byte, one type byte, a byte
    // length and the UTF-8 text.
    std::string out(kMagic);
    put_u32(out, static_cast<std::uint32_t>(terms_.size()));
    for (const auto& term : terms_) {
        out += static_cast<char>(term.list);
        out += static_cast<char>(term.type);
        put_u32(out, static_cast<std::uint32_t>(term.text.size()));
        out += term.text;
    }
    return out;
}

Result<CustomTerms> CustomTerms::deserialise(std::string_view bytes)
{
    CustomTerms terms;
    // Empty input gives an empty dictionary rather than an error.
    if (bytes.empty())
        return terms;
    const auto malformed = [] { return make_error("sözlük kaydı bozuk"); };
    if (bytes.substr(0, kMagic.size()) != kMagic)
        return malformed();
    std::size_t pos = kMagic.size();
    const auto u32 = [&](std::uint32_t& v) {
        // pos never passes bytes.size(), so the subtraction cannot wrap. Comparing the remainder
        // also avoids overflow in pos + 4.
        if (bytes.size() - pos < 4)
            return false;
        v = 0;
        for (int i = 0; i < 4; ++i)
            v |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[pos + i])) << (8 * i);
        pos += 4;
        return true;
    };
    std::uint32_t count = 0;
    if (!u32(count) || count > kMaxTerms)
        return malformed();
    terms.terms_.reserve(count);
    for (std::uint32_t n = 0; n < count; ++n) {
        if (bytes.size() - pos < 2)
            return malformed();
        const auto list = static_cast<std::uint8_t>(bytes[pos]);
        const auto type = static_cast<std::uint8_t>(bytes[pos + 1]);
        pos += 2;
        std::uint32_t length = 0;
        // list must be 0 or 1, the two TermList values, and type must fall within the enum.
        if (list > 1 || type >= kEntityTypeCount || !u32(length) || bytes.size() - pos < length)
            return malformed();
        const std::string_view text = bytes.substr(pos, length);
        pos += length;
        auto cleaned = clean(text);
        // Text must already be in cleaned form and the type allowed. A record not written this way
        // is refused rather than silently rewritten.
        if (!cleaned || *cleaned != text || !is_term_type(static_cast<EntityType>(type)))
            return malformed();
        terms.terms_.push_back({ std::move(*cleaned), static_cast<TermList>(list), static_cast<EntityType>(type) });
    }
    // Bytes left over after the last term make the record malformed.
    if (pos != bytes.size())
        return malformed();
    return terms;
}

// The destructor runs this too, so every term is zeroed when the dictionary is destroyed.
void CustomTerms::wipe()
{
    for (auto& term : terms_)
        overwrite(term.text);
    terms_.clear();
}

} // namespace saklavar::mask
