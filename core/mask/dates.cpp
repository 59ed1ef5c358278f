#include "dates.h"

#include <initializer_list>
#include <string>

namespace saklavar::mask::scan {

namespace {

bool is_born_word(std::string_view w)
{
    // "doğumlu", "doğumludur", "doğan", "doğmuş", "doğdu", "doğ."; not "doğru" or "doğum" alone.
    return w.starts_with("dogumlu") || w == "dogan" || w.starts_with("dogmus") || w.starts_with("dogdu")
        || w == "dog";
}

// "(d. 16.03.1985)", "(d. 1979)": the date right after a bracketed "d.".
bool born_before(const Stream& s, std::size_t first)
{
    std::size_t p = first;
    while (p > 0 && horizontal_space(s[p - 1]))
        --p;
    // "(D: 12.03.1985)" too.
    if (p < 3 || (s[p - 1] != '.' && s[p - 1] != ':') || (s[p - 2] | 0x20) != 'd')
        return false;
    return s[p - 3] == '(' || s[p - 3] == ',' || s[p - 3] == ' ';
}

// A kin word right before pos: "kızı", "oğlum", "çocuğu".
bool kin_before(const Stream& s, std::size_t pos)
{
    std::size_t p = pos;
    while (p > 0 && horizontal_space(s[p - 1]))
        --p;
    const std::size_t b = s.word_start_before(p, 16);
    if (b == p || p - b > 16)
        return false;
    const std::string k = skeleton(s.text().substr(b, p - b));
    static constexpr std::string_view kKin[] = { "kizi", "oglu", "cocugu", "kizim", "oglum", "cocugum", "kizimiz",
        "oglumuz", "torunu", "torunum", "cocuk", "cocuklari" };
    for (const std::string_view w : kKin)
        if (k == w)
            return true;
    return false;
}

// Not a writer's name with the day they wrote on, as a header shows it: "Ahmet (12.03.2024):".
bool not_a_header(const Stream& s, std::size_t pos)
{
    std::size_t p = pos;
    while (p < s.size() && horizontal_space(s[p]))
        ++p;
    return p >= s.size() || (s[p] != ':' && s[p] != '-');
}

// "Doğum yılı: 1987", "doğum tarihi 1985": the year alone right after the label's last word.
bool year_label_before(const Stream& s, std::size_t first)
{
    if (!s.armed(kBirth, first))
        return false;
    std::size_t p = first;
    while (p > 0 && (horizontal_space(s[p - 1]) || s[p - 1] == ':' || s[p - 1] == '.'))
        --p;
    const std::size_t b = s.word_start_before(p, 16);
    if (b == p || p - b > 16)
        return false;
    const std::string k = skeleton(s.text().substr(b, p - b));
    return k == "yili" || k == "yil" || k == "tarihi" || k == "dogum" || k == "dogumu";
}

// "Mart 1985 doğumlu": the month's name before a year alone belongs to the date.
std::size_t month_before(const Stream& s, std::size_t first)
{
    std::size_t p = first;
    while (p > 0 && horizontal_space(s[p - 1]))
        --p;
    if (p == first)
        return first;
    const std::size_t b = s.word_start_before(p, 16);
    if (b == p || p - b > 16)
        return first;
    return (word_info(skeleton(s.text().substr(b, p - b))).flags & kMonth) ? b : first;
}

// "Müşterek çocuk Deniz Aydın (12.12.2018)": a date alone in brackets right after a person's
// name is when they were born. The name is two capitalised words, one of them a given name
// or a proper noun, none of them a word of an institution or firm ("Evlendirme Dairesi (18.06.2011)").
bool born_in_brackets_after_name(const Stream& s, std::size_t first, std::size_t end)
{
    if (end >= s.size() || s[end] != ')')
        return false;
    std::size_t p = first;
    while (p > 0 && horizontal_space(s[p - 1]))
        --p;
    if (p == 0 || s[p - 1] != '(')
        return false;
    --p;
    bool given = false;
    for (int words = 0; words < 2; ++words) {
        while (p > 0 && horizontal_space(s[p - 1]))
            --p;
        const std::size_t b = s.word_start_before(p);
        if (b == p || !is_upper(decode_at(s.text(), b).cp))
            return false;
        const unsigned f = word_info(skeleton(s.text().substr(b, p - b))).flags;
        if (f & (kInstitutionWord | kCompanyWord | kNamedAfterHead | kMonth) || ((f & kStopWord) && !(f & kGivenName)))
            return false;
        // A surname may be a place ("Deniz Aydın"); the given name may not.
        given = given || (f & kGivenName) || ((f & kProperNoun) && !(f & (kOrdinary | kPlace | kProvince)));
        p = b;
        // "kızı Elif (12.03.2015)", "Çocuklar: Ali (12.03.2010), Ayşe (05.06.2013)": a child
        // named by the given name alone after its kin word, or by one that is no other word.
        if (words == 0 && given
            && (kin_before(s, p) || ((f & kGivenName) && !(f & (kOrdinary | kStopWord)) && not_a_header(s, end + 1))))
            return true;
    }
    return given;
}

// Past a Turkish ending after an apostrophe ("1985'te"), or the position itself.
std::size_t past_ending(const Stream& s, std::size_t pos)
{
    if (pos < s.size() && (s[pos] == '\'' || s.text().substr(pos, 3) == "\xE2\x80\x99")) {
        std::size_t p = pos + (s[pos] == '\'' ? 1 : 3);
        std::size_t e = 0;
        const Skeleton ending = s.next_word_skeleton(p, &e);
        if (!ending.empty() && ending.size() <= 4 && e == p + ending.size())
            return e;
    }
    return pos;
}

// The words after a date say it is a birth: "doğumlu", "d.lu", "tarihinde doğan", also with
// the place of birth between them as indictments and judgments write it ("12/05/1987
// Malatya doğumlu", "1990 Sivas/Merkez doğumlu").
bool born_after(const Stream& s, std::size_t end)
{
    std::size_t p = past_ending(s, end);
    for (int words = 0; words < 4; ++words) {
        while (p < s.size() && (horizontal_space(s[p]) || s[p] == ',' || s[p] == '/' || s[p] == '-'))
            ++p;
        if (p >= s.size())
            return false;
        // Every word that may follow starts with a capital, 'd', 't' or 'y': most numbers
        // are followed by something else ("6098 sayılı", "12.03.2021 tarihli" aside).
        if (const auto c = static_cast<unsigned char>(s[p]); c < 0x80) {
            if (!s.latin()[c].letter || (c >= 'a' && c <= 'z' && c != 'd' && c != 't' && c != 'y'))
                return false;
        }
        std::size_t word_end = 0;
        const Skeleton w = s.next_word_skeleton(p, &word_end);
        if (w.empty())
            return false;
        if (is_born_word(w))
            return true;
        // "17.03.1985 doğum tarihli".
        if (w == "dogum" && s.next_word_skeleton(word_end).starts_with("tarih"))
            return true;
        // "12.03.1985 tarihinde dünyaya gelmiştir".
        if (w == "dunyaya" && s.next_word_skeleton(word_end).starts_with("gel"))
            return true;
        // "d.lu", "D.lu": the abbreviation of "doğumlu".
        if (w == "d" && word_end + 3 <= s.size() && s[word_end] == '.' && s.next_word_skeleton(word_end + 1) == "lu")
            return true;
        // "(12.03.1985 d.)", "12.03.1985 d.": the abbreviation alone closes the value.
        if (w == "d" && word_end + 1 <= s.size() && s[word_end] == '.'
            && (word_end + 1 == s.size() || s[word_end + 1] == ')' || s[word_end + 1] == ','
                || s[word_end + 1] == '\n' || s[word_end + 1] == '\r'))
            return true;
        if (w == "tarihinde" || w == "yilinda" || w == "yili") {
            p = word_end;
            continue;
        }
        // Only a capitalised place name may stand between the date and the word.
        std::size_t size = 0;
        if (!s.letter_at(p, size).upper || words >= 3)
            return false;
        p = past_ending(s, word_end);
    }
    return false;
}

bool time_follows(const Stream& s, std::size_t end)
{
    std::size_t p = end;
    if (p < s.size() && (s[p] == ',' || s[p] == '-'))
        ++p;
    while (p < s.size() && horizontal_space(s[p]))
        ++p;
    std::size_t q = p;
    while (q < s.size() && ascii_digit(s[q]))
        ++q;
    return q > p && q - p <= 2 && q + 2 < s.size() && (s[q] == ':' || s[q] == '.') && ascii_digit(s[q + 1])
        && ascii_digit(s[q + 2]) && s.group_ends_cleanly(q + 3);
}

// A month's name in Turkish or English, in full or cut short ("Kasım", "March", "Mar",
// "Sept"), as its number; 0 for any other word. Picked by the first letter so most words
// after a number cost one comparison.
int month_named(std::string_view w)
{
    if (w.size() < 3 || w.size() > 9) // "may" to "september"
        return 0;
    struct Name {
        std::string_view text;
        int month;
    };
    const auto pick = [w](std::initializer_list<Name> names) {
        for (const Name& n : names)
            if (w == n.text)
                return n.month;
        return 0;
    };
    switch (w[0]) {
    case 'a':
        return pick({ { "agustos", 8 }, { "aralik", 12 }, { "april", 4 }, { "august", 8 }, { "apr", 4 }, { "aug", 8 } });
    case 'd':
        return pick({ { "december", 12 }, { "dec", 12 } });
    case 'e':
        return pick({ { "eylul", 9 }, { "ekim", 10 } });
    case 'f':
        return pick({ { "february", 2 }, { "feb", 2 } });
    case 'h':
        return pick({ { "haziran", 6 } });
    case 'j':
        return pick({ { "january", 1 }, { "june", 6 }, { "july", 7 }, { "jan", 1 }, { "jun", 6 }, { "jul", 7 } });
    case 'k':
        return pick({ { "kasim", 11 } });
    case 'm':
        return pick({ { "mart", 3 }, { "mayis", 5 }, { "march", 3 }, { "may", 5 }, { "mar", 3 } });
    case 'n':
        return pick({ { "nisan", 4 }, { "november", 11 }, { "nov", 11 } });
    case 'o':
        return pick({ { "ocak", 1 }, { "october", 10 }, { "oct", 10 } });
    case 's':
        return pick({ { "subat", 2 }, { "september", 9 }, { "sep", 9 }, { "sept", 9 } });
    case 't':
        return pick({ { "temmuz", 7 } });
    default:
        return 0;
    }
}

} // namespace

void find_birth_date_in(const Stream& s_, const Number& n, NumberSink& sink)
{
    if (n.plus)
        return;
    const auto& g = n.groups;
    const std::size_t count = n.count;
    const std::size_t first = n.first;
    const auto len = [&](std::size_t k) { return g[k].end - g[k].begin; };
    const auto value
        = [&](std::size_t k) { return digits_value(s_.text().substr(g[k].begin, len(k))); };
    int day = 0, month = 0, year = 0;
    std::size_t end = kNone;
    if (count >= 3 && len(0) <= 2 && len(1) <= 2 && len(2) == 4 && g[1].sep_before == g[2].sep_before
        && (g[1].sep_before == '.' || g[1].sep_before == '/' || g[1].sep_before == '-')
        && s_.group_ends_cleanly(g[2].end)) {
        day = value(0);
        month = value(1);
        year = value(2);
        end = g[2].end;
    } else if (len(0) <= 2 && g[0].end < s_.size() && s_[g[0].end] == ' ') {
        std::size_t word_end = 0;
        // Ten letters tell a longer word from every month's name.
        const Skeleton w = s_.next_word_skeleton(g[0].end, &word_end, 10);
        const int named = month_named(w.view());
        if (named != 0)
            month = named;
        // "Mar." with its dot.
        if (month != 0 && w.size() <= 4 && word_end < s_.size() && s_[word_end] == '.')
            ++word_end;
        if (month != 0 && word_end + 5 <= s_.size() && s_[word_end] == ' ') {
            std::size_t y = word_end + 1;
            std::size_t ye = y;
            while (ye < s_.size() && ascii_digit(s_[ye]))
                ++ye;
            if (ye - y == 4 && s_.group_ends_cleanly(ye)) {
                day = value(0);
                year = digits_value(s_.text().substr(y, 4));
                end = ye;
            }
        }
    }
    // "21.3.85": a two-digit year, only right under a birth label.
    if (end == kNone && count >= 3 && len(0) <= 2 && len(1) <= 2 && len(2) == 2 && g[1].sep_before == g[2].sep_before
        && (g[1].sep_before == '.' || g[1].sep_before == '/') && s_.group_ends_cleanly(g[2].end)
        && (s_.armed(kBirth, first) || born_after(s_, g[2].end))) {
        day = value(0);
        month = value(1);
        const int yy = value(2);
        year = yy > 30 ? 1900 + yy : 2000 + yy;
        end = g[2].end;
    }
    // "1985-03-12": the year first.
    if (end == kNone && count >= 3 && len(0) == 4 && len(1) <= 2 && len(2) <= 2
        && g[1].sep_before == g[2].sep_before && (g[1].sep_before == '-' || g[1].sep_before == '.')
        && s_.group_ends_cleanly(g[2].end)) {
        year = value(0);
        month = value(1);
        day = value(2);
        end = g[2].end;
    }
    // "1990 doğumlu", "1990 Sivas doğumlu": the year alone.
    if (end == kNone && count == 1 && len(0) == 4
        && (born_after(s_, g[0].end) || born_before(s_, first) || year_label_before(s_, first))
        && s_.group_ends_cleanly(g[0].end)) {
        const int y = value(0);
        if (y >= 1900 && y <= 2100)
            sink.emit(month_before(s_, first), g[0].end, EntityType::DOGUM_TARIHI);
        return;
    }
    if (end == kNone || day < 1 || day > 31 || month < 1 || month > 12 || year < 1900 || year > 2100)
        return;
    // A date with a time after it is when something was written or happened ("[09.06.2024 10:11]").
    if (time_follows(s_, end))
        return;
    if (born_after(s_, end) || born_before(s_, first) || born_in_brackets_after_name(s_, first, end)) {
        sink.emit(first, end, EntityType::DOGUM_TARIHI);
        return;
    }
    // Under a birth label, but not a day something happened on: "Doğum tarihi 01.01.1980 olan
    // davacı 05.05.2020 tarihinde başvurdu."
    if (s_.armed(kBirth, first) && !s_.next_word_skeleton(past_ending(s_, end)).starts_with("tarih"))
        sink.emit(first, end, EntityType::DOGUM_TARIHI);
}

} // namespace saklavar::mask::scan
