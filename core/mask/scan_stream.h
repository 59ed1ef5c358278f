#pragma once
// The shared word and number stream of the scanner: the text, how words and groups of
// digits are read, the look-arounds every recogniser family uses, the labels that arm a
// context ("VKN:", "pasaport") and the list of candidate spans.
#include <array>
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
    Word read_word(std::size_t begin) const;
    Number read_number(std::size_t first, std::size_t plus) const;

    // ---- look-arounds
    char32_t code_point_before(std::size_t pos) const;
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

} // namespace saklavar::mask::scan
