#pragma once
// The compiled-in word lists the scanner consults. Every lookup takes a word's
// skeleton (see text.h), so "İSTANBUL", "Istanbul" and "istanbul" all match.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace saklavar::mask {

// One of the 81 provinces (and the short forms people write: "Afyon", "Maraş", "Urfa", "Antep").
bool is_province(std::string_view skeleton);
// Words that mark a company, so a name-like word next to them names a firm, not a person.
bool is_company_word(std::string_view skeleton);

// Words that change how the following (or preceding) text is read.
enum class Keyword {
    None,
    RoleBefore, // DAVACI, SANIK, Av., Sayın …: a name follows
    RoleAfter, // Bey, Hanım: a name precedes
    Vkn, // VKN, vergi …
    Plate, // plaka, plakalı …
    Mersis,
    Passport,
    Birth, // doğum (tarihi), doğumlu
    Phone, // tel, gsm, cep …
    CaseFile, // esas, karar, dosya
    AddressStrong, // Mahallesi, Caddesi, Sokak, Bulvarı …: an address is here
    AddressWeak, // No, Kat, Daire, Blok, Apt: continues an address
};
Keyword keyword_of(std::string_view skeleton);

// Everything the lists say about one word, from a single lookup (the scanner's hot path).
enum WordFlag : unsigned {
    kGivenName = 1u << 0,
    kProvince = 1u << 1,
    kMonth = 1u << 2,
    kStopWord = 1u << 3,
    kCompanyWord = 1u << 4,
    kInstitutionWord = 1u << 5,
    // From the compiled-in dictionaries (lexicon.h):
    kProperNoun = 1u << 6, // listed as a proper noun (names, surnames, places)
    kOrdinary = 1u << 7, // an ordinary word or an inflected form of one
    kPlace = 1u << 8, // a province or a district
    kInflected = 1u << 10, // kOrdinary only with a case ending or possessive stripped
    // Heads of names given after people: "Hastanesi", "Havalimanı", "Köprüsü", "İlkokulu".
    kNamedAfterHead = 1u << 9,
    // A given name whose ordinary sense is rare in everyday writing ("hakan", "kemal",
    // "hülya"): in lower case it is read as the name.
    kRarelyAWord = 1u << 11,
    // A given name that is more often a surname ("Yılmaz", "Doğan", "Şahin"): after another
    // given name it ends a person's name.
    kSurnameToo = 1u << 12,
    // A role label that counts only capitalised (role_needs_capital()).
    kNeedsCapital = 1u << 13,
    // A foreign street word ("Hauptstraße", "Street"), set by the scanner's own test.
    kForeignStreet = 1u << 14,
    // Shaped like a surname: "Karaoğlu", "Ivanova", "Kovalenko" (has_surname_shape()).
    kSurnameShape = 1u << 15,
};
struct WordInfo {
    unsigned flags = 0;
    Keyword keyword = Keyword::None;
};
WordInfo word_info(std::string_view skeleton);
// The same, for a caller that has the skeleton's skeleton_hash() (lexicon.h) already.
WordInfo word_info(std::string_view skeleton, std::uint32_t hash);
// A role label that is an everyday word in lower case ("talep eden", "çocuk"): it labels a
// name only when capitalised ("TALEP EDEN :", "Çocuk Ece").
bool role_needs_capital(std::string_view skeleton);
// A foreign street word: "Karl-Marx-Straße", "Hauptstrasse", "Baker Street" (word_info
// carries the answer as kForeignStreet).
bool is_foreign_street(std::string_view skeleton);
// Foreign and Turkish surnames by their ending: "-oğlu", "-ova", "-enko", "-yan" …
bool has_surname_shape(std::string_view skeleton);
// Informal text writes case endings on names without an apostrophe ("ayşenin", "erolun",
// "serkanın", "nazlıya", "edacım"): the lengths of the stems such an ending would leave, by
// shape alone, into out; returns how many (0 when the word has no such ending). The caller
// checks that a stem is a name.
std::size_t name_stem_lengths(std::string_view skeleton, std::size_t (&out)[2]);
// The cheap part of that test, by the last two letters: most words fail it.
inline bool may_end_in_name_ending(std::string_view s)
{
    // One lookup per letter, so the test costs a single unpredictable branch: the last letter
    // 'n'/'m' after 'i'/'u' ("-in", "-um"), or 'a'/'e'/'i'/'u' after 'y'/'l' ("-ya", "-le").
    static constexpr auto classes = [] {
        struct Table {
            unsigned char last[128] {};
            unsigned char before[128] {};
        } t;
        t.last['n'] = t.last['m'] = 1;
        t.last['a'] = t.last['e'] = t.last['i'] = t.last['u'] = 2;
        t.before['i'] = t.before['u'] = 1;
        t.before['y'] = t.before['l'] = 2;
        return t;
    }();
    if (s.size() < 5)
        return false;
    const auto a = static_cast<unsigned char>(s[s.size() - 2]) & 0x7F;
    const auto b = static_cast<unsigned char>(s[s.size() - 1]) & 0x7F;
    return (classes.before[a] & classes.last[b]) != 0;
}
// keyword_of() through the same fast table.
Keyword lookup_keyword(std::string_view skeleton);
Keyword lookup_keyword(std::string_view skeleton, std::uint32_t hash);
// The bit filters behind may_be_keyword_hash() and may_be_name_hash(), for the scanner,
// which tests nearly every word it reads: inline tests instead of two or three calls.
struct HashFilters {
    const std::uint32_t* keywords;
    std::uint32_t keyword_words; // a power of two
    const std::uint32_t* given;
    std::uint32_t given_words;
    const std::uint32_t* proper;
    std::uint32_t proper_words;

    static bool test(const std::uint32_t* bits, std::uint32_t words, std::uint32_t h)
    {
        return (bits[(h >> 5) & (words - 1)] >> (h & 31)) & 1u;
    }
    bool may_be_keyword(std::uint32_t h) const { return test(keywords, keyword_words, h); }
    bool may_be_given_name(std::uint32_t h) const { return test(given, given_words, h); }
    bool may_be_name(std::uint32_t h) const { return may_be_given_name(h) || test(proper, proper_words, h); }
};
// Built once, on first use; inline so that the tests below cost no call.
HashFilters make_hash_filters();
inline const HashFilters& hash_filters()
{
    static const HashFilters filters = make_hash_filters();
    return filters;
}
// Pre-check for a lower-case word from its skeleton hash (lexicon.h): false means it is
// certainly neither a given name nor a proper noun that is only that.
inline bool may_be_name_hash(std::uint32_t hash)
{
    return hash_filters().may_be_name(hash);
}
// The same for the given names alone.
inline bool may_be_given_name_hash(std::uint32_t hash)
{
    return hash_filters().may_be_given_name(hash);
}
// The same for keywords: false means keyword_of() would certainly answer None.
inline bool may_be_keyword_hash(std::uint32_t hash)
{
    return hash_filters().may_be_keyword(hash);
}
// Cheap pre-check: false means keyword_of() would certainly answer None.
bool may_be_keyword(std::string_view skeleton);
// The same pre-check from a word's first and last skeleton letters and its length.
bool may_be_keyword_shape(char first, char last, std::size_t length);

} // namespace saklavar::mask
