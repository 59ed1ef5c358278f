#include "lexicon.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace saklavar::mask {
namespace {

#include "lexicon_data.inc"

std::uint32_t hash(std::string_view s)
{
    return skeleton_hash(s);
}

// All words in one arena, found through open addressing over their offsets: about 150,000
// words in 2.5 MB, where a node-based set would take several times that.
class Lexicon {
public:
    Lexicon()
    {
        decode(kLexiconProper, kLexProper);
        decode(kLexiconCommon, kLexCommon);
        decode(kLexiconPlace, kLexPlace);
        std::size_t size = 1;
        while (size < offsets_.size() * 2)
            size *= 2;
        slots_.assign(size, 0);
        mask_ = size - 1;
        for (std::uint32_t k = 0; k < offsets_.size(); ++k) {
            const std::string_view w = word(k);
            std::size_t i = hash(w) & mask_;
            while (slots_[i] != 0) {
                if (word(slots_[i] - 1) == w)
                    break;
                i = (i + 1) & mask_;
            }
            if (slots_[i] != 0)
                classes_[slots_[i] - 1] |= classes_[k];
            else
                slots_[i] = k + 1;
        }
        // Lower-case text is full of ordinary words that are also surnames ("kaya"): only
        // proper nouns that are nothing else pass the filter.
        for (const std::uint32_t slot : slots_) {
            if (slot == 0 || (classes_[slot - 1] & (kLexProper | kLexCommon)) != kLexProper)
                continue;
            const std::uint32_t h = hash(word(slot - 1));
            filter_[(h >> 5) & (filter_.size() - 1)] |= 1u << (h & 31);
        }
    }

    unsigned find(std::string_view s) const
    {
        for (std::size_t i = hash(s) & mask_;; i = (i + 1) & mask_) {
            const std::uint32_t slot = slots_[i];
            if (slot == 0)
                return 0;
            if (word(slot - 1) == s)
                return classes_[slot - 1];
        }
    }

    bool may_contain(std::uint32_t h) const
    {
        return (filter_[(h >> 5) & (filter_.size() - 1)] >> (h & 31)) & 1u;
    }
    const std::uint32_t* filter(std::size_t& words) const
    {
        words = filter_.size();
        return filter_.data();
    }

private:
    void decode(const char* coded, unsigned cls)
    {
        std::string previous;
        for (const char* p = coded; *p;) {
            const std::size_t keep = static_cast<std::size_t>(*p++ - 'A');
            std::string w = previous.substr(0, keep);
            while (*p && !(*p >= 'A' && *p <= 'Z'))
                w += *p++;
            offsets_.push_back(static_cast<std::uint32_t>(arena_.size()));
            lengths_.push_back(static_cast<std::uint8_t>(w.size()));
            arena_ += w;
            classes_.push_back(static_cast<std::uint8_t>(cls));
            previous = std::move(w);
        }
    }
    std::string_view word(std::uint32_t k) const { return { arena_.data() + offsets_[k], lengths_[k] }; }

    std::string arena_;
    std::vector<std::uint32_t> offsets_;
    std::vector<std::uint8_t> lengths_;
    std::vector<std::uint8_t> classes_;
    std::vector<std::uint32_t> slots_; // word index + 1; 0 is empty
    std::size_t mask_ = 0;
    std::array<std::uint32_t, 1u << 14> filter_ {}; // 512 Kbit over the proper-only nouns
};

const Lexicon& lexicon()
{
    static const Lexicon table;
    return table;
}

// Case endings, possessives and plurals in skeleton form (vowel harmony collapsed:
// ı/i and ü/u share a skeleton), longest first within each length.
constexpr std::string_view kSuffixes[] = {
    "lerinden", "larindan", "lerinde", "larinda", "lerine", "larina", "lerini", "larini", "lerinin",
    "larinin", "sindan", "sinden", "sundan", "sunden", "indan", "inden", "undan", "unden", "sinda",
    "sinde", "sunda", "sunde", "sinin", "sunun", "ndaki", "ndeki", "lerin", "larin", "leri", "lari",
    "ler", "lar", "inda", "inde", "unda", "unde", "nda", "nde", "sina", "sine", "suna", "sune", "sini",
    "sunu", "ina", "ine", "una", "une", "ini", "unu", "nin", "nun", "dan", "den", "tan", "ten", "daki",
    "deki", "taki", "teki", "yla", "yle", "la", "le", "da", "de", "ta", "te", "ya", "ye", "na", "ne",
    "yi", "yu", "ni", "nu", "si", "su", "in", "un", "im", "um", "i", "u", "a", "e", "iniz", "unuz",
    "niz", "nuz", "imiz", "umuz", "miz", "muz", "sinin", "mizin", "nizin", "m",
};

// A stem as the dictionary lists it: "alacağ" -> "alacak", "şekl" -> "şekil", "redd" -> "ret".
bool common_stem(const Lexicon& lex, std::string_view stem)
{
    if (stem.size() < 2)
        return false;
    if (lex.find(stem) & kLexCommon)
        return true;
    std::string s(stem);
    const char last = s.back();
    const char hard = last == 'g' ? 'k' : last == 'd' ? 't' : last == 'b' ? 'p' : 0;
    if (hard) {
        s.back() = hard;
        if (lex.find(s) & kLexCommon)
            return true;
        s.back() = last;
    }
    // A doubled final consonant ("hakk", "redd") or a dropped vowel ("şekl", "burn").
    if (s.size() >= 3 && s[s.size() - 1] == s[s.size() - 2]) {
        std::string single = s.substr(0, s.size() - 1);
        if (lex.find(single) & kLexCommon)
            return true;
        if (single.back() == 'd') {
            single.back() = 't';
            if (lex.find(single) & kLexCommon)
                return true;
        }
    }
    const auto vowel = [](char c) { return c == 'a' || c == 'e' || c == 'i' || c == 'o' || c == 'u'; };
    if (s.size() >= 3 && !vowel(s[s.size() - 1]) && !vowel(s[s.size() - 2])) {
        for (const char vowel : { 'i', 'u' }) {
            std::string with = s;
            with.insert(with.size() - 1, 1, vowel);
            if (lex.find(with) & kLexCommon)
                return true;
        }
    }
    return false;
}

} // namespace

unsigned lexicon_classes(std::string_view s)
{
    const Lexicon& lex = lexicon();
    unsigned classes = lex.find(s);
    if ((classes & kLexCommon) || (classes & kLexProper) || s.size() < 4)
        return classes;
    for (const std::string_view suffix : kSuffixes) {
        if (s.size() >= suffix.size() + 2 && s.substr(s.size() - suffix.size()) == suffix
            && common_stem(lex, s.substr(0, s.size() - suffix.size())))
            return classes | kLexCommon | kLexInflected;
    }
    // Endings stack: a plural or a possessive under a case ending or another possessive
    // ("tanık-lar-ımız", "kardeş-ler-im", "teyze-m-in").
    static constexpr std::string_view kInner[] = { "lerimiz", "larimiz", "leriniz", "lariniz", "lerim", "larim",
        "leri", "lari", "ler", "lar", "imiz", "umuz", "iniz", "unuz", "im", "um", "in", "un", "si", "su", "m" };
    for (const std::string_view suffix : kSuffixes) {
        if (s.size() < suffix.size() + 6 || s.substr(s.size() - suffix.size()) != suffix)
            continue;
        const std::string_view rest = s.substr(0, s.size() - suffix.size());
        for (const std::string_view inner : kInner) {
            if (rest.size() >= inner.size() + 3 && rest.substr(rest.size() - inner.size()) == inner
                && common_stem(lex, rest.substr(0, rest.size() - inner.size())))
                return classes | kLexCommon | kLexInflected;
        }
    }
    // Verb forms the dictionaries list only by their stem: the progressive ("Bekleniyor"),
    // verbal nouns ("Açıklanması"), the future ("Yapılacak") and the passive past
    // ("Verildi"). No Turkish name ends so.
    if (classes == 0 && s.size() >= 6) {
        static constexpr std::string_view kVerbal[] = { "iyor", "uyor", "masi", "mesi", "acak", "ecek", "ildi",
            "ilmis", "ilecek", "ilmesi", "ilmasi" };
        for (const std::string_view v : kVerbal)
            if (s.ends_with(v))
                return kLexCommon | kLexInflected;
    }
    return classes;
}

bool may_be_proper(std::string_view s)
{
    return lexicon().may_contain(hash(s));
}

bool may_be_proper_hash(std::uint32_t h)
{
    return lexicon().may_contain(h);
}

const std::uint32_t* proper_filter(std::size_t& words)
{
    return lexicon().filter(words);
}

} // namespace saklavar::mask
