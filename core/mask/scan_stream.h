#pragma once
// The shared word and number stream of the scanner: the text, how words and groups of
// digits are read, the look-arounds every recogniser family uses, the labels that arm a
// context ("VKN:", "pasaport") and the list of candidate spans.
#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "detector.h"
#include "lexicon.h"
#include "text.h"
#include "word_lists.h"

namespace saklavar::mask::scan {

inline constexpr std::size_t kNone = static_cast<std::size_t>(-1);
// How far (in bytes) a label such as "VKN:" or "doğum tarihi" reaches forward.
inline constexpr std::size_t kContextReach = 64;
inline constexpr std::size_t kMaxGroups = 8;

enum Context : std::size_t { kVkn, kPlate, kMersis, kPassport, kBirth, kPhone, kCaseFile, kContextCount };

inline bool ascii_digit(char c)
{
    return c >= '0' && c <= '9';
}
inline bool ascii_upper(char c)
{
    return c >= 'A' && c <= 'Z';
}
inline bool ascii_alnum(char c)
{
    return ascii_digit(c) || ascii_upper(c) || (c >= 'a' && c <= 'z');
}
inline bool horizontal_space(char c)
{
    return c == ' ' || c == '\t';
}

struct LetterInfo {
    char skel;
    bool letter;
    bool upper;
};
// Code points answered from the scanner's letter table: every two-byte UTF-8 sequence whose
// lead byte is at most 0xC9, so the fast path that decodes such a pair by hand stays inside it.
inline constexpr char32_t kLetterTableSize = 0x280;

struct Word {
    std::size_t begin = 0;
    std::size_t end = 0; // end of the word proper
    std::size_t next = 0; // end including a Turkish suffix after an apostrophe
    static constexpr std::size_t kSkelCap = 32;
    // Lower-case ASCII skeleton, cut at kSkelCap letters; the slack only keeps the compiler
    // from seeing the run copies below as overflows.
    char skel_buf[kSkelCap + 8];
    std::uint8_t skel_len = 0;
    bool capitalised = false; // first letter upper case
    bool all_upper = true;
    bool suffixed = false;
    bool after_number = false; // a number stands right before it ("5 Kasım")
    bool initial = false; // one capital letter and a dot: "A. Yılmaz", "Mehmet K."
    bool shape_only = false; // lower-case word read by shape only: no skeleton kept, hash 0
    std::uint32_t hash = 0; // skeleton_hash() of the skeleton, when it was built
    std::size_t plain_bytes = 0; // bytes of plain a-z among the letters
    WordInfo info; // looked up for capitalised words only

    std::string_view skel() const { return { skel_buf, skel_len }; }
    void push(char c)
    {
        if (skel_len < kSkelCap)
            skel_buf[skel_len++] = c;
    }
    // Appends count plain letters; short runs are copied by fixed-size moves.
    void push_run(const char* from, std::size_t count)
    {
        const std::size_t room = kSkelCap - skel_len;
        const std::size_t k = count < room ? count : room;
        char* to = skel_buf + skel_len;
        if (k >= 8) {
            std::size_t i = 0;
            for (; i + 8 <= k; i += 8)
                std::memcpy(to + i, from + i, 8);
            if (i < k)
                std::memcpy(to + k - 8, from + k - 8, 8);
        } else if (k >= 4) {
            std::memcpy(to, from, 4);
            std::memcpy(to + k - 4, from + k - 4, 4);
        } else {
            for (std::size_t i = 0; i < k; ++i)
                to[i] = from[i];
        }
        skel_len = static_cast<std::uint8_t>(skel_len + k);
    }
};

struct Group {
    std::size_t begin;
    std::size_t end;
    char sep_before; // main separator character before this group, 0 for the first
};

// Groups of digits read from one number onwards ("0532 123 45 67", "12.03.1985").
struct Number {
    std::size_t first = 0; // first digit
    std::size_t start = 0; // first digit, or the '+' before it
    bool plus = false;
    // Only the first count groups and boundaries are set: the recognisers test count before
    // they look at a group (left unset, as a number is read for every run of digits).
    std::array<Group, kMaxGroups> groups;
    std::size_t count = 0;
    std::array<std::size_t, kMaxGroups> boundary; // digit count at the end of each group
    // All groups' digits, cut at kDigitCap: no identifier or phone has more than 19, and
    // the counts in boundary stay whole.
    static constexpr std::size_t kDigitCap = 32;
    char digit_buf[kDigitCap];
    std::size_t digit_count = 0;
    std::string_view digits() const { return { digit_buf, digit_count < kDigitCap ? digit_count : kDigitCap }; }
};

// The value of the ASCII digits in text (at most nine of them).
inline int digits_value(std::string_view digits)
{
    int v = 0;
    for (const char c : digits)
        v = v * 10 + (c - '0');
    return v;
}

// A short skeleton read ahead, kept in place: look-aheads compare it and drop it, so no
// string is built for it.
struct Skeleton {
    static constexpr std::size_t kCap = 24;
    char buf[kCap];
    std::uint8_t len = 0;

    std::string_view view() const { return { buf, len }; }
    operator std::string_view() const { return view(); }
    std::size_t size() const { return len; }
    bool empty() const { return len == 0; }
    bool starts_with(std::string_view prefix) const { return view().starts_with(prefix); }
    bool operator==(std::string_view other) const { return view() == other; }
};

class Stream;

// Collects the values found over one number; the furthest end tells where scanning goes on.
// Amounts ("40.511,50 TL", "$ 1200") are never personal data.
class NumberSink {
public:
    NumberSink(Stream& s, const Number& n)
        : s_(s)
        , n_(n)
    { }
    void emit(std::size_t begin, std::size_t end, EntityType type);
    // A value that is kept even where amounts are concerned (case numbers).
    void extend(std::size_t end)
    {
        if (best_end == kNone || end > best_end)
            best_end = end;
    }
    std::size_t best_end = kNone;

private:
    Stream& s_;
    const Number& n_;
};

class Stream {
public:
    Stream(std::string_view text, TypeSet types);

    std::string_view text() const { return t_; }
    std::size_t size() const { return t_.size(); }
    char operator[](std::size_t pos) const { return t_[pos]; }
    const LetterInfo* latin() const { return latin_; }
    const HashFilters& filters() const { return filters_; }
    // What the code point at pos is, and its size; Latin letters come from the table.
    LetterInfo letter_at(std::size_t pos, std::size_t& size) const
    {
        const auto c = static_cast<unsigned char>(t_[pos]);
        if (c < 0x80) {
            size = 1;
            return latin_[c];
        }
        const Decoded d = decode_at(t_, pos);
        size = d.size;
        return d.cp < kLetterTableSize ? latin_[d.cp] : LetterInfo { skeleton(d.cp), is_letter(d.cp), is_upper(d.cp) };
    }

    // ---- candidates
    void add(std::size_t begin, std::size_t end, EntityType type)
    {
        if (end > begin && types_.contains(type))
            candidates_.push_back({ begin, end, type });
    }
    bool wants(EntityType type) const { return types_.contains(type); }
    // Overlapping candidates settled: the longest wins, then the most specific type.
    std::vector<Span> resolve();

    // ---- labels that arm a context for the next few bytes
    bool armed(Context c, std::size_t pos) const { return armed_until_[c] != 0 && pos <= armed_until_[c]; }
    void arm(Context c, std::size_t from) { armed_until_[c] = from + kContextReach; }
    void disarm(Context c) { armed_until_[c] = 0; }
    bool passport_armed() const { return armed_until_[kPassport] != 0; }

    // A label written letter by letter with dots: "D.T." (birth date), "V.K.N.". Arms its
    // context and returns the label's end, kNone for anything else.
    std::size_t dotted_label(const Word& w);

    // ---- reading
    // Defined below: the scanner reads every word through it, so it is inlined there.
    Word read_word(std::size_t begin) const;
    Number read_number(std::size_t first, std::size_t plus) const;

    // ---- look-arounds
    char32_t code_point_before(std::size_t pos) const;
    // Where the word that ends at end begins (end itself when no letter stands before it).
    // Reading back stops once more than max_bytes have been read.
    std::size_t word_start_before(std::size_t end, std::size_t max_bytes = kNone) const
    {
        std::size_t b = end;
        while (b > 0 && end - b <= max_bytes && is_letter(code_point_before(b)))
            b = previous_start(t_, b);
        return b;
    }
    // Skeleton of the word starting after spaces at pos ("" when no word follows). With a
    // cap, reading stops after that many letters (and word_end is where it stopped): enough
    // to tell the word is none of a list of shorter words.
    Skeleton next_word_skeleton(
        std::size_t pos, std::size_t* word_end = nullptr, std::size_t cap = Skeleton::kCap) const;
    // True when the sentence, line or text starts right before pos.
    bool sentence_starts_before(std::size_t pos) const;
    bool amount_follows(std::size_t end) const;
    bool amount_precedes(std::size_t begin) const;
    bool number_follows(std::size_t pos) const;
    bool only_spaces_between(std::size_t from, std::size_t to) const
    {
        for (std::size_t p = from; p < to; ++p)
            if (!horizontal_space(t_[p]))
                return false;
        return true;
    }
    // No letter, digit or continuing "12.345" right after a value.
    bool group_ends_cleanly(std::size_t end) const;

    // People named so far, as a filter over skeleton hashes: lower-case words that pass it
    // are read in full.
    void note_person(std::string_view skel)
    {
        const std::uint32_t h = skeleton_hash(skel);
        people_filter_[(h >> 5) & (people_filter_.size() - 1)] |= 1u << (h & 31);
    }
    bool may_be_person(std::uint32_t h) const
    {
        return (people_filter_[(h >> 5) & (people_filter_.size() - 1)] >> (h & 31)) & 1u;
    }

    // The next lower-case word is read in full whatever it is (a surname after "ahmet").
    void want_next_word(bool want) { want_next_word_ = want; }

private:
    bool currency_sign_at(std::size_t pos) const;
    std::size_t scan_letters(
        std::size_t begin, Word& w, std::size_t& letters, char& first_skel, char& last_skel) const;

    std::string_view t_;
    TypeSet types_;
    const LetterInfo* latin_;
    const HashFilters& filters_;
    std::vector<Span> candidates_;
    std::array<std::size_t, kContextCount> armed_until_ {};
    std::array<std::uint32_t, 128> people_filter_ {};
    bool want_next_word_ = false;
};

// How many of the eight bytes at p are plain a-z before the first other byte, eight at a
// time instead of one: most of a text's letters are plain ASCII.
inline std::size_t plain_prefix8(const char* p)
{
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    constexpr std::uint64_t ones = 0x0101010101010101ull, high = ones * 0x80;
    const std::uint64_t x = v & ~high; // each byte below 0x80, so the sums below never carry
    const std::uint64_t at_least_a = x + ones * (0x80 - 'a');
    const std::uint64_t past_z = x + ones * (0x7F - 'z');
    const std::uint64_t other = ~(at_least_a & ~past_z & ~v) & high;
    if constexpr (std::endian::native == std::endian::little)
        return other ? static_cast<std::size_t>(std::countr_zero(other)) / 8 : 8;
    else
        return other ? static_cast<std::size_t>(std::countl_zero(other)) / 8 : 8;
}

// ---- words --------------------------------------------------------------------------
// Reads letters from begin in one pass, building the skeleton as it goes: taking only the
// shape first and reading again for the few words that need a skeleton cost twice the time
// on every word with a Turkish letter. Plain a-z and the two-byte Latin letters (ç, ğ, ı, İ,
// ö, ş, ü) stay in one loop over locals; the Word is written once at the end.
[[gnu::always_inline]] inline std::size_t Stream::scan_letters(
    std::size_t begin, Word& w, std::size_t& letters, char& first_skel, char& last_skel) const
{
    std::size_t p = begin;
    const std::size_t n = t_.size();
    const char* const d = t_.data();
    const LetterInfo* const latin = latin_;
    char* const buf = w.skel_buf;
    std::size_t len = w.skel_len;
    std::size_t uppers = 0;
    std::size_t counted = 0; // letters with a skeleton, hyphens included
    std::size_t seen = 0; // letters of any kind
    std::size_t plain = 0; // bytes of plain a-z
    char last = last_skel;
    // The skeleton is cut at kSkelCap letters: a letter past the cut is written into the
    // buffer's slack and not counted.
    const auto put = [&](char c) {
        buf[len] = c;
        len += len < Word::kSkelCap;
    };
    bool any = false; // a letter at begin
    if (p < n && static_cast<unsigned char>(d[p] - 'a') < 26) {
        // Most words start in plain lower case: the loop below reads that letter too.
        first_skel = d[p];
        any = true;
    } else if (p < n) {
        // The first letter decides the case and the first skeleton letter.
        std::size_t size = 1;
        const auto c = static_cast<unsigned char>(d[p]);
        LetterInfo li;
        if (c < 0x80) {
            li = latin[c];
        } else if (c >= 0xC2 && c <= 0xC9 && p + 1 < n && (static_cast<unsigned char>(d[p + 1]) & 0xC0) == 0x80) {
            li = latin[((c & 0x1Fu) << 6) | (static_cast<unsigned char>(d[p + 1]) & 0x3Fu)];
            size = 2;
        } else {
            const Decoded dc = decode_at(t_, p);
            size = dc.size;
            li = dc.cp < kLetterTableSize ? latin[dc.cp] : LetterInfo { skeleton(dc.cp), is_letter(dc.cp), is_upper(dc.cp) };
        }
        if (li.letter) {
            w.capitalised = li.upper;
            first_skel = li.skel;
            seen = 1;
            uppers = li.upper;
            plain = static_cast<unsigned char>(c - 'a') < 26;
            if (li.skel) {
                put(li.skel);
                last = li.skel;
                ++counted;
            }
            p += size;
            any = true;
        }
    }
    if (any) {
        while (p < n) {
            const auto c = static_cast<unsigned char>(d[p]);
            // Plain lower-case ASCII letters, the bulk of any text.
            if (static_cast<unsigned char>(c - 'a') < 26) {
                std::size_t k = 1;
                if (p + 8 <= n) {
                    // A plain letter is its own skeleton: eight bytes copied at once (the
                    // buffer's slack takes what lies past the run or past the cut).
                    k = plain_prefix8(d + p);
                    std::memcpy(buf + len, d + p, 8);
                    len = std::min<std::size_t>(len + k, Word::kSkelCap);
                } else {
                    put(static_cast<char>(c));
                }
                last = d[p + k - 1];
                plain += k;
                counted += k;
                seen += k;
                p += k;
                continue;
            }
            LetterInfo li;
            std::size_t size = 1;
            if (c < 0x80) {
                li = latin[c];
                if (!li.letter) {
                    // A hyphen joins letters: "E-posta", "İbn-i".
                    if (c == '-' && p + 1 < n && is_letter(decode_at(t_, p + 1).cp)) {
                        put('-');
                        ++counted;
                        ++p;
                        continue;
                    }
                    break;
                }
            } else {
                if (c >= 0xC2 && c <= 0xC9 && p + 1 < n && (static_cast<unsigned char>(d[p + 1]) & 0xC0) == 0x80) {
                    li = latin[((c & 0x1Fu) << 6) | (static_cast<unsigned char>(d[p + 1]) & 0x3Fu)];
                    size = 2;
                } else {
                    const Decoded dc = decode_at(t_, p);
                    size = dc.size;
                    li = dc.cp < kLetterTableSize ? latin[dc.cp]
                                       : LetterInfo { skeleton(dc.cp), is_letter(dc.cp), is_upper(dc.cp) };
                }
                if (!li.letter)
                    break;
            }
            ++seen;
            uppers += li.upper;
            if (li.skel) {
                put(li.skel);
                last = li.skel;
                ++counted;
            }
            p += size;
        }
    }
    w.skel_len = static_cast<std::uint8_t>(len);
    w.plain_bytes += plain;
    w.all_upper = uppers == seen;
    last_skel = last;
    letters = counted;
    return p;
}

[[gnu::always_inline]] inline Word Stream::read_word(std::size_t begin) const
{
    Word w;
    w.begin = begin;
    std::size_t letters = 0;
    char first_skel = 0, last_skel = 0;
    const auto first = static_cast<unsigned char>(t_[begin]);
    const bool lower_ascii = first >= 'a' && first <= 'z';
    const std::size_t p = scan_letters(begin, w, letters, first_skel, last_skel);
    if (lower_ascii) {
        // Keep the skeleton only when the word could be a keyword, a proper noun or a word of
        // a person named earlier (both through hash filters); the rest are read by shape.
        bool keep;
        if (w.plain_bytes == p - begin) {
            // Plain a-z is its own skeleton (before the cut at its buffer's size).
            const std::uint32_t h = skeleton_hash(t_.substr(begin, p - begin));
            keep = filters_.may_be_keyword(h)
                || (letters >= 3 && (want_next_word_ || filters_.may_be_name(h) || may_be_person(h)));
            // A name with an ending written on without an apostrophe ("erolun", "ayşenin").
            if (!keep && may_end_in_name_ending(t_.substr(begin, p - begin))) {
                std::size_t stems[2];
                const std::size_t count = name_stem_lengths(t_.substr(begin, p - begin), stems);
                for (std::size_t k = 0; k < count && !keep; ++k) {
                    const std::uint32_t hs = skeleton_hash(t_.substr(begin, stems[k]));
                    keep = filters_.may_be_given_name(hs) || may_be_person(hs);
                }
            }
            if (keep)
                w.hash = p - begin <= Word::kSkelCap ? h : skeleton_hash(w.skel());
        } else {
            keep = letters >= 3 || may_be_keyword_shape(first_skel, last_skel, letters);
            if (keep)
                w.hash = skeleton_hash(w.skel());
        }
        if (!keep) {
            w.skel_len = 0;
            w.shape_only = true;
        }
    } else {
        w.hash = skeleton_hash(w.skel());
    }
    w.end = p;
    w.next = p;
    if (letters < 2)
        w.all_upper = false;
    // Turkish case endings after an apostrophe stay outside the value: Yılmaz'a, İstanbul'da.
    if (p < t_.size()) {
        std::size_t q = kNone;
        if (t_[p] == '\'')
            q = p + 1;
        else if (t_.substr(p, 3) == "\xE2\x80\x99")
            q = p + 3;
        if (q != kNone && q < t_.size() && is_letter(decode_at(t_, q).cp)) {
            while (q < t_.size()) {
                const Decoded d = decode_at(t_, q);
                if (!is_letter(d.cp))
                    break;
                q += d.size;
            }
            w.next = q;
            w.suffixed = true;
        }
    }
    return w;
}

} // namespace saklavar::mask::scan
