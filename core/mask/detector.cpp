#include "detector.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include "text.h"
#include "validators.h"
#include "word_lists.h"

namespace saklavar::mask {
namespace {

constexpr std::size_t kNone = static_cast<std::size_t>(-1);
// How far (in bytes) a label such as "VKN:" or "doğum tarihi" reaches forward.
constexpr std::size_t kContextReach = 64;
constexpr std::size_t kRoleReach = 32;
constexpr std::size_t kMaxAddressBytes = 220;
constexpr std::size_t kMaxGroups = 8;

enum Context : std::size_t { kVkn, kPlate, kMersis, kPassport, kBirth, kPhone, kCaseFile, kContextCount };

bool ascii_digit(char c)
{
    return c >= '0' && c <= '9';
}
bool ascii_upper(char c)
{
    return c >= 'A' && c <= 'Z';
}
bool ascii_alnum(char c)
{
    return ascii_digit(c) || ascii_upper(c) || (c >= 'a' && c <= 'z');
}
bool horizontal_space(char c)
{
    return c == ' ' || c == '\t';
}

// Letters of Latin-1 and Latin Extended-A/B (two-byte UTF-8) looked up instead of computed:
// the scanner meets them in nearly every Turkish word.
struct LetterInfo {
    char skel;
    bool letter;
    bool upper;
};
const std::array<LetterInfo, 0x250>& latin_letters()
{
    static const auto table = [] {
        std::array<LetterInfo, 0x250> t {};
        for (char32_t cp = 0; cp < 0x250; ++cp)
            t[cp] = { skeleton(cp), is_letter(cp), is_upper(cp) };
        return t;
    }();
    return table;
}

struct Word {
    std::size_t begin = 0;
    std::size_t end = 0; // end of the word proper
    std::size_t next = 0; // end including a Turkish suffix after an apostrophe
    char skel_buf[32]; // lower-case ASCII skeleton, cut at 32 letters
    std::uint8_t skel_len = 0;
    bool capitalised = false; // first letter upper case
    bool all_upper = true;
    bool suffixed = false;
    bool after_number = false; // a number stands right before it ("5 Kasım")
    WordInfo info; // looked up for capitalised words only

    std::string_view skel() const { return { skel_buf, skel_len }; }
    void push(char c)
    {
        if (skel_len < sizeof skel_buf)
            skel_buf[skel_len++] = c;
    }
};

struct Group {
    std::size_t begin;
    std::size_t end;
    char sep_before; // main separator character before this group, 0 for the first
};

class Scanner {
public:
    Scanner(std::string_view text, TypeSet types)
        : t_(text)
        , types_(types)
        , latin_(latin_letters().data())
    { }

    std::vector<Span> run()
    {
        std::size_t i = 0;
        const std::size_t n = t_.size();
        while (i < n) {
            const char c = t_[i];
            const auto uc = static_cast<unsigned char>(c);
            if (uc < 0x80) {
                if (c == ' ') {
                    ++i;
                } else if (ascii_digit(c)) {
                    i = on_number(i, kNone);
                } else if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') {
                    i = on_word(i);
                } else if (c == '+' && i + 1 < n && ascii_digit(t_[i + 1])) {
                    i = on_number(i + 1, i);
                } else if (c == '@') {
                    i = on_at(i);
                } else {
                    on_punctuation(i, c);
                    ++i;
                }
                continue;
            }
            const Decoded d = decode_at(t_, i);
            if (d.cp < 0x250 ? latin_[d.cp].letter : is_letter(d.cp)) {
                i = on_word(i);
            } else {
                // No-break and other spaces act like a space; anything else like punctuation.
                if (d.cp == 0xA0 || d.cp == 0x202F || (d.cp >= 0x2000 && d.cp <= 0x200A)) {
                    on_punctuation(i, ' ');
                } else {
                    on_punctuation(i, '#');
                }
                i += d.size;
            }
        }
        flush_run(false);
        close_address();
        return resolve();
    }

private:
    // ---- candidates ---------------------------------------------------------------
    void add(std::size_t begin, std::size_t end, EntityType type)
    {
        if (end > begin && types_.contains(type))
            candidates_.push_back({ begin, end, type });
    }

    // Overlapping candidates form small clusters; inside each, the longest span wins, then
    // the most specific type, then the earlier one.
    std::vector<Span> resolve()
    {
        std::sort(candidates_.begin(), candidates_.end(), [](const Span& a, const Span& b) {
            return a.begin != b.begin ? a.begin < b.begin : a.end > b.end;
        });
        std::vector<Span> kept;
        std::vector<Span> cluster;
        const auto settle = [&] {
            std::sort(cluster.begin(), cluster.end(), [](const Span& a, const Span& b) {
                const std::size_t la = a.end - a.begin, lb = b.end - b.begin;
                if (la != lb)
                    return la > lb;
                if (specificity(a.type) != specificity(b.type))
                    return specificity(a.type) > specificity(b.type);
                return a.begin < b.begin;
            });
            const std::size_t first = kept.size();
            for (const Span& s : cluster) {
                bool free = true;
                for (std::size_t k = first; k < kept.size() && free; ++k)
                    free = s.end <= kept[k].begin || s.begin >= kept[k].end;
                if (free)
                    kept.push_back(s);
            }
            std::sort(kept.begin() + static_cast<std::ptrdiff_t>(first), kept.end(),
                [](const Span& a, const Span& b) { return a.begin < b.begin; });
            cluster.clear();
        };
        std::size_t cluster_end = 0;
        for (const Span& s : candidates_) {
            if (!cluster.empty() && s.begin >= cluster_end)
                settle();
            cluster.push_back(s);
            cluster_end = std::max(cluster_end, s.end);
        }
        if (!cluster.empty())
            settle();
        return kept;
    }

    bool armed(Context c, std::size_t pos) const { return armed_until_[c] != 0 && pos <= armed_until_[c]; }
    void arm(Context c, std::size_t from) { armed_until_[c] = from + kContextReach; }

    // ---- small look-arounds ---------------------------------------------------------
    // The code point before pos, 0 at the start.
    char32_t code_point_before(std::size_t pos) const
    {
        if (pos == 0)
            return 0;
        return decode_at(t_, previous_start(t_, pos)).cp;
    }

    // Skeleton of the word starting after spaces at pos ("" when no word follows).
    std::string next_word_skeleton(std::size_t pos, std::size_t* word_end = nullptr) const
    {
        while (pos < t_.size() && horizontal_space(t_[pos]))
            ++pos;
        std::string skel;
        std::size_t p = pos;
        while (p < t_.size() && skel.size() < 24) {
            const Decoded d = decode_at(t_, p);
            if (!is_letter(d.cp))
                break;
            if (const char s = skeleton(d.cp))
                skel += s;
            p += d.size;
        }
        if (word_end)
            *word_end = p;
        return skel;
    }

    // True when the sentence, line or text starts right before pos.
    bool sentence_starts_before(std::size_t pos) const
    {
        std::size_t p = pos;
        while (p > 0 && horizontal_space(t_[p - 1]))
            --p;
        if (p == 0)
            return true;
        const char c = t_[p - 1];
        return c == '.' || c == '!' || c == '?' || c == ':' || c == '\n' || c == '\r' || c == ';' || c == '"'
            || c == '(' || c == '-';
    }

    bool amount_follows(std::size_t end) const
    {
        if (end + 1 < t_.size() && t_[end] == ',' && ascii_digit(t_[end + 1]))
            return true;
        std::size_t p = end;
        while (p < t_.size() && horizontal_space(t_[p]))
            ++p;
        if (p < t_.size()
            && (t_[p] == '$' || t_.substr(p, 3) == "\xE2\x82\xBA" || t_.substr(p, 3) == "\xE2\x82\xAC"))
            return true;
        const std::string w = next_word_skeleton(end);
        return w == "tl" || w == "try" || w == "lira" || w == "usd" || w == "eur" || w == "euro"
            || w == "dolar" || w == "kurus";
    }

    bool amount_precedes(std::size_t begin) const
    {
        std::size_t p = begin;
        while (p > 0 && horizontal_space(t_[p - 1]))
            --p;
        if (p >= 1 && t_[p - 1] == '$')
            return true;
        if (p >= 3 && (t_.substr(p - 3, 3) == "\xE2\x82\xBA" || t_.substr(p - 3, 3) == "\xE2\x82\xAC"))
            return true;
        return false;
    }

    // A firm's name rather than a person's: a company word within the next few words.
    bool company_follows(std::size_t pos) const
    {
        std::size_t p = pos;
        for (int words = 0; words < 5 && p < t_.size();) {
            const char c = t_[p];
            if (c == '\n' || c == '\t' || c == ',' || c == ';' || c == '(' || c == ':')
                return false;
            const Decoded d = decode_at(t_, p);
            if (!is_letter(d.cp)) {
                p += d.size;
                continue;
            }
            // Firm names are capitalised words joined by "ve"; a plain word ends the search.
            if (!is_upper(d.cp) && c != 'v')
                return false;
            std::string skel;
            while (p < t_.size()) {
                const Decoded e = decode_at(t_, p);
                if (!is_letter(e.cp)) {
                    // "A.Ş." reads as one word.
                    if (t_[p] == '.' && skel.size() == 1 && p + 1 < t_.size()) {
                        const Decoded f = decode_at(t_, p + 1);
                        if (is_letter(f.cp)
                            && (p + 1 + f.size >= t_.size()
                                || !is_letter(decode_at(t_, p + 1 + f.size).cp))) {
                            skel += skeleton(f.cp);
                            p += 1 + f.size;
                        }
                    }
                    break;
                }
                if (const char s = skeleton(e.cp))
                    skel += s;
                p += e.size;
            }
            if (is_company_word(skel))
                return true;
            if (!is_upper(d.cp) && skel != "ve")
                return false;
            ++words;
        }
        return false;
    }

    // ---- words --------------------------------------------------------------------------
    // Reads letters from begin. With Build false only the shape is taken (case, letter count
    // and first skeleton letter): enough for the many lower-case words that are no keyword.
    template <bool Build>
    std::size_t scan_letters(
        std::size_t begin, Word& w, std::size_t& letters, char& first_skel, char& last_skel) const
    {
        std::size_t p = begin;
        const std::size_t n = t_.size();
        const LetterInfo* latin = latin_;
        std::size_t uppers = 0;
        std::size_t counted = 0; // letters with a skeleton, hyphens included
        std::size_t seen = 0; // letters of any kind
        while (p < n) {
            // Plain lower-case ASCII letters, the bulk of any text, in a tight loop.
            std::size_t q = p;
            while (q < n && static_cast<unsigned char>(t_[q] - 'a') < 26)
                ++q;
            if (q > p) {
                if (seen == 0) {
                    w.capitalised = false;
                    first_skel = t_[p];
                }
                if constexpr (Build) {
                    for (std::size_t k = p; k < q; ++k)
                        w.push(t_[k]);
                }
                last_skel = t_[q - 1];
                counted += q - p;
                seen += q - p;
                p = q;
                continue;
            }
            const auto c = static_cast<unsigned char>(t_[p]);
            LetterInfo li;
            std::size_t size = 1;
            if (c < 0x80) {
                li = latin[c];
                if (!li.letter) {
                    // A hyphen joins letters: "E-posta", "İbn-i".
                    if (c == '-' && seen > 0 && p + 1 < n && is_letter(decode_at(t_, p + 1).cp)) {
                        if constexpr (Build)
                            w.push('-');
                        ++counted;
                        ++p;
                        continue;
                    }
                    break;
                }
            } else {
                char32_t cp;
                if (c >= 0xC2 && c <= 0xC9 && p + 1 < n
                    && (static_cast<unsigned char>(t_[p + 1]) & 0xC0) == 0x80) {
                    cp = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(t_[p + 1]) & 0x3Fu);
                    size = 2;
                } else {
                    const Decoded d = decode_at(t_, p);
                    cp = d.cp;
                    size = d.size;
                }
                li = cp < 0x250 ? latin[cp] : LetterInfo { skeleton(cp), is_letter(cp), is_upper(cp) };
                if (!li.letter)
                    break;
            }
            if (seen == 0) {
                w.capitalised = li.upper;
                first_skel = li.skel;
            }
            ++seen;
            uppers += li.upper;
            if (li.skel) {
                if constexpr (Build)
                    w.push(li.skel);
                last_skel = li.skel;
                ++counted;
            }
            p += size;
        }
        w.all_upper = uppers == seen;
        letters = counted;
        return p;
    }

    Word read_word(std::size_t begin, bool& shape_only) const
    {
        Word w;
        w.begin = begin;
        std::size_t letters = 0;
        char first_skel = 0, last_skel = 0;
        const auto first = static_cast<unsigned char>(t_[begin]);
        const bool lower_ascii = first >= 'a' && first <= 'z';
        std::size_t p;
        shape_only = false;
        if (lower_ascii) {
            p = scan_letters<false>(begin, w, letters, first_skel, last_skel);
            // Build the skeleton only when the word could be a keyword.
            if (may_be_keyword_shape(first_skel, last_skel, letters)) {
                w.skel_len = 0;
                p = scan_letters<true>(begin, w, letters, first_skel, last_skel);
            } else {
                shape_only = true;
            }
        } else {
            p = scan_letters<true>(begin, w, letters, first_skel, last_skel);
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

    std::size_t on_word(std::size_t begin)
    {
        bool shape_only = false;
        Word w = read_word(begin, shape_only);
        w.after_number = last_number_end_ != kNone && only_spaces_between(last_number_end_, begin);
        const std::string_view skel = w.skel();
        if (w.capitalised) {
            w.info = word_info(skel);
        } else if (!shape_only && may_be_keyword(skel)) {
            w.info.keyword = lookup_keyword(skel);
        }

        if (w.end - w.begin == 2 && ascii_upper(t_[begin]) && ascii_upper(t_[begin + 1]) && w.end < t_.size()
            && ascii_digit(t_[w.end])) {
            if (const std::size_t end = try_iban(begin); end != kNone) {
                flush_run(false);
                after_value(end);
                return end;
            }
        }
        if (armed(kPassport, begin) && w.capitalised) {
            if (const std::size_t end = try_passport(begin); end != kNone) {
                flush_run(false);
                after_value(end);
                return end;
            }
        }

        if (skel == "d" && (t_.substr(w.end, 3) == ".T." || t_.substr(w.end, 3) == ".t.")) {
            flush_run(false);
            arm(kBirth, w.end + 3);
            return w.end + 3;
        }
        // Inside an address a lone letter is a block or a province's initial ("K.Maraş"), not a label.
        const Keyword kw
            = in_address_ && skel.size() == 1 && is_label(w.info.keyword) ? Keyword::None : w.info.keyword;
        if (kw != Keyword::None && handle_keyword(w, kw))
            return w.next;

        if (in_address_)
            address_word(w);
        note_pre_address(w.begin, w.capitalised);

        const std::size_t next = w.next;
        if (w.capitalised) {
            const bool suffixed = w.suffixed;
            run_.push_back(std::move(w));
            if (suffixed)
                flush_run(false);
        } else {
            flush_run(false);
            role_until_ = 0; // "tanık olarak …": the label did not introduce a name
        }
        return next;
    }

    // Returns true when the word is consumed (not a candidate for a name).
    bool handle_keyword(const Word& w, Keyword kw)
    {
        switch (kw) {
        case Keyword::RoleBefore:
            if (in_address_)
                close_address();
            flush_run(false);
            role_until_ = w.next + kRoleReach;
            role_word_end_ = w.next;
            reset_pre_address();
            return true;
        case Keyword::RoleAfter:
            if (!w.capitalised)
                return false;
            if (in_address_)
                close_address();
            flush_run(true);
            reset_pre_address();
            return true;
        case Keyword::Vkn:
            arm(kVkn, w.next);
            break;
        case Keyword::Plate:
            arm(kPlate, w.next);
            break;
        case Keyword::Mersis:
            arm(kMersis, w.next);
            break;
        case Keyword::Passport:
            arm(kPassport, w.next);
            break;
        case Keyword::Birth:
            arm(kBirth, w.next);
            break;
        case Keyword::Phone:
            arm(kPhone, w.next);
            break;
        case Keyword::CaseFile:
            arm(kCaseFile, w.next);
            break;
        case Keyword::AddressStrong: {
            const bool abbreviated = w.end < t_.size() && t_[w.end] == '.';
            if (!w.capitalised && !abbreviated)
                return false;
            if (!in_address_) {
                in_address_ = true;
                address_begin_ = pre_address_count_ > 0 ? pre_address_[0] : w.begin;
                address_tokens_ = 0;
            }
            address_end_ = w.end;
            address_last_keyword_ = true;
            address_province_seen_ = false;
            flush_run(false);
            reset_pre_address();
            return true;
        }
        case Keyword::AddressWeak:
            if (in_address_) {
                address_end_ = w.end;
                address_last_keyword_ = true;
                address_province_seen_ = false;
                flush_run(false);
                return true;
            }
            return false;
        case Keyword::None:
            return false;
        }
        // A context label ends any address and any name run before it.
        if (in_address_)
            close_address();
        flush_run(false);
        reset_pre_address();
        return true;
    }

    static bool is_label(Keyword kw)
    {
        return kw != Keyword::None && kw != Keyword::AddressWeak && kw != Keyword::AddressStrong;
    }

    // A street named after a province ("Afyon Kaya Sokak", "Ankara Caddesi") goes on.
    bool street_keyword_ahead(std::size_t pos) const
    {
        for (int words = 0; words < 3; ++words) {
            std::size_t word_end = 0;
            const std::string w = next_word_skeleton(pos, &word_end);
            if (w.empty())
                return false;
            if (keyword_of(w) == Keyword::AddressStrong)
                return true;
            pos = word_end;
        }
        return false;
    }

    bool only_spaces_between(std::size_t from, std::size_t to) const
    {
        for (std::size_t p = from; p < to; ++p)
            if (!horizontal_space(t_[p]))
                return false;
        return true;
    }

    // ---- names ---------------------------------------------------------------------------
    void flush_run(bool before_role_after)
    {
        if (run_.empty())
            return;
        evaluate_run(before_role_after);
        run_.clear();
    }

    void evaluate_run(bool before_role_after)
    {
        const std::size_t first_begin = run_.front().begin;
        const bool after_role = role_until_ != 0 && first_begin <= role_until_;
        role_until_ = 0;
        const bool sentence_start = sentence_starts_before(first_begin);
        const std::size_t m = run_.size();
        if (m > 16)
            return;

        // stop: not part of a name here; hard: never part of a name (courts, titles, provinces …)
        std::array<bool, 16> stop {}, hard {}, given {};
        bool any_stop = false, any_hard = false, all_upper = true;
        for (std::size_t k = 0; k < m; ++k) {
            const Word& w = run_[k];
            const unsigned f = w.info.flags;
            if (f & kCompanyWord)
                return;
            // "Aydın'da" with a case ending is the province, not the person.
            const bool place = (f & kProvince) && w.suffixed;
            const bool is_given = (f & kGivenName) && w.end - w.begin >= 2 && !place;
            const bool month_here = (f & kMonth) && (w.after_number || number_follows(w.next));
            hard[k] = month_here || w.end - w.begin < 2 || (f & kInstitutionWord)
                || w.info.keyword != Keyword::None || (!is_given && (f & kProvince));
            stop[k] = hard[k] || (!is_given && (f & kStopWord));
            given[k] = is_given && !stop[k];
            any_stop = any_stop || stop[k];
            any_hard = any_hard || hard[k];
            all_upper = all_upper && w.all_upper;
        }
        // "Aydın Adliyesi", "Ordu Cumhuriyet Başsavcılığı": a province-named institution, not a person.
        for (std::size_t k = 0; k + 1 < m; ++k) {
            if (given[k] && hard[k + 1] && (run_[k].info.flags & kProvince)) {
                given[k] = false;
                stop[k] = hard[k] = any_stop = any_hard = true;
            }
        }
        if (company_follows(run_.back().next))
            return;

        // Right after a role label ("DAVALI :", "Av.") the whole run is the name.
        if (after_role && !any_hard && m <= 4) {
            add(run_[0].begin, run_[m - 1].end, EntityType::KISI);
            return;
        }

        std::size_t k = 0;
        bool first_segment = true;
        while (k < m) {
            if (stop[k]) {
                ++k;
                continue;
            }
            std::size_t e = k;
            while (e < m && !stop[e])
                ++e;
            bool has_given = false;
            for (std::size_t q = k; q < e; ++q)
                has_given = has_given || given[q];
            // A surname that is also an ordinary word ("Asil", "Alıcı") closes the run.
            if (e + 1 == m && !hard[e] && has_given)
                ++e;
            const std::size_t len = e - k;
            const bool opens_sentence = k == 0 && sentence_start;
            std::size_t from = k;
            bool emit = false;
            if (after_role && first_segment && k == 0 && len <= 4) {
                emit = true;
            } else if (before_role_after && e == m) {
                emit = true;
                if (len > 3)
                    from = e - 3;
            } else if (has_given && len <= 5) {
                // A lone given name opening a sentence is too often an ordinary word.
                emit = len >= 2 || !opens_sentence;
            } else if (!any_hard && e == m && len >= 2 && len <= 3) {
                // Two or three capitalised words that are no known term and end the run: a name
                // mid-sentence, and in capitals even at the start of a line (signature blocks).
                emit = !opens_sentence || all_upper;
            }
            if (emit)
                add(run_[from].begin, run_[e - 1].end, EntityType::KISI);
            first_segment = false;
            k = e;
        }
    }

    bool number_follows(std::size_t pos) const
    {
        while (pos < t_.size() && horizontal_space(t_[pos]))
            ++pos;
        return pos < t_.size() && ascii_digit(t_[pos]);
    }

    // ---- addresses -------------------------------------------------------------------------
    void note_pre_address(std::size_t begin, bool counts)
    {
        if (!counts) {
            reset_pre_address();
            return;
        }
        if (pre_address_count_ == pre_address_.size()) {
            std::rotate(pre_address_.begin(), pre_address_.begin() + 1, pre_address_.end());
            pre_address_[pre_address_.size() - 1] = begin;
        } else {
            pre_address_[pre_address_count_++] = begin;
        }
    }
    void reset_pre_address() { pre_address_count_ = 0; }

    void address_word(const Word& w)
    {
        if (address_province_seen_ || w.begin - address_begin_ > kMaxAddressBytes || ++address_tokens_ > 40) {
            close_address();
            return;
        }
        const bool single_letter = w.end - w.begin <= 2 && w.skel_len <= 1;
        // "K.maraş": an abbreviation glued to the next word.
        const bool glued
            = w.begin >= 2 && t_[w.begin - 1] == '.' && is_letter(code_point_before(w.begin - 1));
        if (w.capitalised || single_letter || glued) {
            address_end_ = w.end;
            address_last_keyword_ = single_letter;
            const bool province = w.capitalised ? (w.info.flags & kProvince) != 0 : is_province(w.skel());
            if (province && !street_keyword_ahead(w.next))
                address_province_seen_ = true;
            if (w.suffixed)
                close_address();
            return;
        }
        close_address();
    }

    void address_number(std::size_t begin, std::size_t end, std::size_t digits)
    {
        if (!in_address_)
            return;
        if (address_province_seen_ || digits > 8 || begin - address_begin_ > kMaxAddressBytes) {
            close_address();
            return;
        }
        address_end_ = end;
        address_last_keyword_ = false;
    }

    void close_address()
    {
        if (!in_address_)
            return;
        in_address_ = false;
        add(address_begin_, address_end_, EntityType::ADRES);
    }

    // ---- punctuation ------------------------------------------------------------------------
    void on_punctuation(std::size_t i, char c)
    {
        if (c == ' ')
            return;
        if (c == '\t') { // columns: a tab ends a name, not an address
            flush_run(false);
            return;
        }
        flush_run(false);
        // A sentence end cancels a label, except the dot of an abbreviated one ("Av.", "Sn.").
        if ((c == '.' || c == '!' || c == '?' || c == ';') && i != role_word_end_)
            role_until_ = 0;
        if (c == '\n' || c == '\r') {
            close_address();
            reset_pre_address();
            role_until_ = 0;
            return;
        }
        if (in_address_ && c == '(' && address_province_seen_) {
            // "İçel (Mersin)": a province's other name in brackets.
            std::size_t word_end = 0;
            const std::string w = next_word_skeleton(i + 1, &word_end);
            if (is_province(w) && word_end < t_.size() && t_[word_end] == ')') {
                address_end_ = word_end + 1;
                return;
            }
        }
        if (in_address_) {
            if (c == '.') {
                const bool space_after
                    = i + 1 >= t_.size() || horizontal_space(t_[i + 1]) || t_[i + 1] == '\n';
                if (space_after && !address_last_keyword_)
                    close_address();
            } else if (c != ',' && c != ':' && c != '/' && c != '-') {
                close_address();
            }
        }
        // "100. Yıl Mahallesi": the dot after a number belongs to the street's name.
        if (!(c == '.' && last_number_end_ == i))
            reset_pre_address();
    }

    // ---- e-mail ------------------------------------------------------------------------------
    std::size_t on_at(std::size_t at)
    {
        const auto local_char = [](char c) {
            return ascii_alnum(c) || c == '.' || c == '_' || c == '%' || c == '+' || c == '-';
        };
        std::size_t b = at;
        while (b > 0 && at - b < 64 && local_char(t_[b - 1]))
            --b;
        while (b < at && t_[b] == '.')
            ++b;
        on_punctuation(at, '@');
        if (b == at)
            return at + 1;
        std::size_t p = at + 1;
        int labels = 0;
        std::size_t last_label_begin = p;
        bool last_label_alpha = false;
        while (p < t_.size()) {
            const std::size_t lb = p;
            bool alpha = true;
            while (p < t_.size() && (ascii_alnum(t_[p]) || t_[p] == '-')) {
                alpha = alpha && !ascii_digit(t_[p]) && t_[p] != '-';
                ++p;
            }
            if (p == lb)
                break;
            ++labels;
            last_label_begin = lb;
            last_label_alpha = alpha;
            if (p + 1 < t_.size() && t_[p] == '.' && ascii_alnum(t_[p + 1])) {
                ++p;
                continue;
            }
            break;
        }
        if (labels < 2 || !last_label_alpha || p - last_label_begin < 2)
            return at + 1;
        if (p < t_.size() && (t_[p] == '@' || t_[p] == '_'))
            return at + 1;
        add(b, p, EntityType::EPOSTA);
        after_value(p);
        return p;
    }

    // ---- IBAN and passport ---------------------------------------------------------------------
    std::size_t try_iban(std::size_t begin)
    {
        if (begin > 0 && is_letter(code_point_before(begin)))
            return kNone;
        const int length = iban_length(t_.substr(begin, 2));
        if (length == 0)
            return kNone;
        std::string compact;
        std::size_t p = begin;
        std::size_t end = kNone;
        while (p < t_.size() && static_cast<int>(compact.size()) < length) {
            const char c = t_[p];
            if (ascii_digit(c) || ascii_upper(c)) {
                compact += c;
                ++p;
                end = p;
            } else if (c == ' ' && compact.size() % 4 == 0 && p + 1 < t_.size()
                && (ascii_digit(t_[p + 1]) || ascii_upper(t_[p + 1]))) {
                ++p;
            } else {
                break;
            }
        }
        if (static_cast<int>(compact.size()) != length)
            return kNone;
        if (end < t_.size() && ascii_alnum(t_[end]))
            return kNone;
        if (!is_valid_iban(compact))
            return kNone;
        add(begin, end, EntityType::IBAN);
        return end;
    }

    std::size_t try_passport(std::size_t begin)
    {
        std::size_t p = begin;
        int digits = 0;
        while (p < t_.size() && (ascii_digit(t_[p]) || ascii_upper(t_[p])))
            digits += ascii_digit(t_[p++]);
        const std::size_t len = p - begin;
        if (len < 7 || len > 9 || digits < 5)
            return kNone;
        if (p < t_.size() && is_letter(decode_at(t_, p).cp))
            return kNone;
        add(begin, p, EntityType::PASAPORT);
        return p;
    }

    // Bookkeeping after a value that is neither a word nor a plain number.
    void after_value(std::size_t end)
    {
        if (in_address_)
            close_address();
        reset_pre_address();
        last_number_end_ = kNone;
        (void)end;
    }

    // ---- numbers -------------------------------------------------------------------------------
    std::size_t on_number(std::size_t first, std::size_t plus)
    {
        flush_run(false);
        const std::size_t n = t_.size();
        std::size_t run_end = first;
        while (run_end < n && ascii_digit(t_[run_end]))
            ++run_end;

        const std::size_t start = plus != kNone ? plus : first;
        const char32_t before = code_point_before(start);
        const bool inside_word = is_letter(before) || is_digit(before);
        const bool inside_number
            = start >= 2 && (t_[start - 1] == '.' || t_[start - 1] == ',') && ascii_digit(t_[start - 2]);
        if (inside_word || inside_number) {
            finish_number(first, run_end, run_end - first);
            return run_end;
        }

        std::array<Group, kMaxGroups> groups {};
        std::size_t count = 0;
        std::size_t p = first;
        char sep = 0;
        while (count < kMaxGroups) {
            const std::size_t gb = p;
            while (p < n && ascii_digit(t_[p]))
                ++p;
            groups[count++] = { gb, p, sep };
            // Separators between groups: ")", one of " -./" or a no-break space, "(".
            std::size_t q = p;
            char main_sep = 0;
            if (q < n && t_[q] == ')') {
                main_sep = ' ';
                ++q;
            }
            if (q < n && (t_[q] == ' ' || t_[q] == '-' || t_[q] == '.' || t_[q] == '/')) {
                main_sep = t_[q];
                ++q;
            } else if (t_.substr(q, 2) == "\xC2\xA0") {
                main_sep = ' ';
                q += 2;
            }
            if (q < n && t_[q] == '(') {
                if (main_sep == 0)
                    main_sep = ' ';
                ++q;
            }
            if (main_sep == 0 || q >= n || !ascii_digit(t_[q]))
                break;
            sep = main_sep;
            p = q;
        }

        const bool amount_before = amount_precedes(start);
        std::size_t best_end = kNone;
        const auto emit = [&](std::size_t b, std::size_t e, EntityType type) {
            if (amount_before || amount_follows(e))
                return;
            add(b, e, type);
            if (best_end == kNone || e > best_end)
                best_end = e;
        };

        std::string digits;
        std::array<std::size_t, kMaxGroups> boundary {}; // digit count at the end of each group
        for (std::size_t k = 0; k < count; ++k) {
            digits.append(t_.substr(groups[k].begin, groups[k].end - groups[k].begin));
            boundary[k] = digits.size();
        }
        const std::string_view g0(t_.data() + groups[0].begin, groups[0].end - groups[0].begin);
        const bool g0_bounded = groups[0].end >= n || !is_letter(decode_at(t_, groups[0].end).cp);

        // One group on its own.
        if (g0_bounded && plus == kNone) {
            if (g0.size() == 11 && is_valid_tckn(g0))
                emit(first, groups[0].end, EntityType::TCKN);
            if (g0.size() == 10 && armed(kVkn, first) && is_valid_vkn(g0))
                emit(first, groups[0].end, EntityType::VKN);
            if (g0.size() == 16 && armed(kMersis, first))
                emit(first, groups[0].end, EntityType::MERSIS);
            if (g0.size() >= 12 && g0.size() <= 19 && is_valid_card(g0))
                emit(first, groups[0].end, EntityType::KART);
            if (g0.size() >= 7 && g0.size() <= 9 && armed(kPassport, first))
                emit(first, groups[0].end, EntityType::PASAPORT);
        }

        // Phone numbers over a prefix of the groups, longest first.
        for (std::size_t k = count; k-- > 0;) {
            if (is_phone(digits, boundary, k, plus != kNone, armed(kPhone, first))
                && group_ends_cleanly(groups[k].end)) {
                std::size_t b = start;
                if (plus == kNone && b > 0 && t_[b - 1] == '(')
                    --b;
                emit(b, groups[k].end, EntityType::TELEFON);
                break;
            }
        }

        // Payment cards written in groups: one separator kind, 12–19 digits.
        if (plus == kNone && count > 1) {
            for (std::size_t k = count; k-- > 1;) {
                bool same = true;
                for (std::size_t q = 1; q <= k; ++q)
                    same = same && groups[q].sep_before == groups[1].sep_before
                        && (groups[q].sep_before == ' ' || groups[q].sep_before == '-');
                if (!same || boundary[k] < 12 || boundary[k] > 19)
                    continue;
                if (is_valid_card(std::string_view(digits).substr(0, boundary[k]))
                    && group_ends_cleanly(groups[k].end)) {
                    emit(first, groups[k].end, EntityType::KART);
                    break;
                }
            }
            // MERSİS in four groups of four.
            if (count >= 4 && armed(kMersis, first) && boundary[3] == 16
                && groups[0].end - groups[0].begin == 4 && boundary[1] == 8 && boundary[2] == 12
                && group_ends_cleanly(groups[3].end)) {
                emit(first, groups[3].end, EntityType::MERSIS);
            }
        }

        if (plus == kNone) {
            try_date(groups, count, first, emit);
            if (const std::size_t e = try_case_file(groups, count, first);
                e != kNone && (best_end == kNone || e > best_end))
                best_end = e;
            try_plate(groups[0], first, emit);
        }

        if (best_end != kNone) {
            after_value(best_end);
            return best_end;
        }
        finish_number(first, run_end, run_end - first);
        return run_end;
    }

    void finish_number(std::size_t begin, std::size_t end, std::size_t digits)
    {
        address_number(begin, end, digits);
        // A number may start a street's name ("19 Mayıs Caddesi").
        note_pre_address(begin, true);
        last_number_end_ = end;
    }

    bool group_ends_cleanly(std::size_t end) const
    {
        if (end >= t_.size())
            return true;
        const Decoded d = decode_at(t_, end);
        if (is_letter(d.cp) || is_digit(d.cp))
            return false;
        // "12.345" would continue the number.
        if ((t_[end] == '.' || t_[end] == ',') && end + 1 < t_.size() && ascii_digit(t_[end + 1]))
            return false;
        return true;
    }

    // Turkish numbers: +90 / 0090 / 0 prefixes, then a 3-digit area code that ends a group
    // (or the whole number in one group), then subscriber groups of at least two digits.
    static bool is_phone(const std::string& digits, const std::array<std::size_t, kMaxGroups>& boundary,
        std::size_t last, bool plus, bool context)
    {
        const std::size_t total = boundary[last];
        const std::string_view all = std::string_view(digits).substr(0, total);
        std::size_t prefix = 0;
        bool prefixed = false;
        if (plus) {
            if (all.substr(0, 2) != "90")
                return false;
            prefix = 2;
            prefixed = true;
        } else if (all.substr(0, 4) == "0090") {
            prefix = 4;
            prefixed = true;
        } else if (all.substr(0, 2) == "90" && boundary[0] == 2 && last > 0) {
            prefix = 2;
            prefixed = true;
        }
        if (all.size() > prefix && all[prefix] == '0') {
            ++prefix;
            prefixed = true;
        }
        if (total - prefix != 10)
            return false;
        if (!is_turkish_phone_number(all.substr(prefix)))
            return false;
        // Where does the national part sit among the groups?
        std::size_t area_group = kNone;
        for (std::size_t k = 0; k <= last; ++k) {
            if (boundary[k] > prefix && boundary[k] - prefix == 3)
                area_group = k;
        }
        const bool compact_national = [&] {
            for (std::size_t k = 0; k <= last; ++k)
                if (boundary[k] > prefix && boundary[k] < total)
                    return false;
            return true;
        }();
        if (area_group == kNone) {
            if (!compact_national)
                return false;
            // A bare run of ten digits is a phone number only next to a phone label.
            return prefixed || context;
        }
        for (std::size_t k = area_group + 1; k <= last; ++k)
            if (boundary[k] - boundary[k - 1] < 2)
                return false;
        if (!prefixed && !context && all[prefix] != '5')
            return false;
        return true;
    }

    template <typename Emit>
    void try_date(const std::array<Group, kMaxGroups>& g, std::size_t count, std::size_t first, Emit& emit)
    {
        const auto len = [&](std::size_t k) { return g[k].end - g[k].begin; };
        const auto value
            = [&](std::size_t k) { return std::stoi(std::string(t_.substr(g[k].begin, len(k)))); };
        int day = 0, month = 0, year = 0;
        std::size_t end = kNone;
        if (count >= 3 && len(0) <= 2 && len(1) <= 2 && len(2) == 4 && g[1].sep_before == g[2].sep_before
            && (g[1].sep_before == '.' || g[1].sep_before == '/' || g[1].sep_before == '-')
            && group_ends_cleanly(g[2].end)) {
            day = value(0);
            month = value(1);
            year = value(2);
            end = g[2].end;
        } else if (len(0) <= 2 && g[0].end < t_.size() && t_[g[0].end] == ' ') {
            std::size_t word_end = 0;
            const std::string w = next_word_skeleton(g[0].end, &word_end);
            static constexpr std::string_view kMonths[] = { "ocak", "subat", "mart", "nisan", "mayis",
                "haziran", "temmuz", "agustos", "eylul", "ekim", "kasim", "aralik" };
            for (int m = 0; m < 12; ++m)
                if (w == kMonths[m])
                    month = m + 1;
            if (month != 0 && word_end + 5 <= t_.size() && t_[word_end] == ' ') {
                std::size_t y = word_end + 1;
                std::size_t ye = y;
                while (ye < t_.size() && ascii_digit(t_[ye]))
                    ++ye;
                if (ye - y == 4 && group_ends_cleanly(ye)) {
                    day = value(0);
                    year = std::stoi(std::string(t_.substr(y, 4)));
                    end = ye;
                }
            }
        }
        if (end == kNone || day < 1 || day > 31 || month < 1 || month > 12 || year < 1900 || year > 2100)
            return;
        const bool labelled = armed(kBirth, first) || next_word_skeleton(end) == "dogumlu";
        if (labelled)
            emit(first, end, EntityType::DOGUM_TARIHI);
    }

    // "2023/1234 Esas", "E. 2023/1234", "Karar No: 2024/55": kept unless asked for.
    std::size_t try_case_file(const std::array<Group, kMaxGroups>& g, std::size_t count, std::size_t first)
    {
        if (count < 2 || g[1].sep_before != '/' || g[0].end - g[0].begin != 4)
            return kNone;
        const int year = std::stoi(std::string(t_.substr(g[0].begin, 4)));
        const std::size_t l1 = g[1].end - g[1].begin;
        if (year < 1950 || year > 2100 || l1 < 1 || l1 > 7 || !group_ends_cleanly(g[1].end))
            return kNone;
        const std::string after = next_word_skeleton(g[1].end);
        const bool labelled = armed(kCaseFile, first) || after == "e" || after == "k" || after == "esas"
            || after == "karar" || after == "d" || after == "tal" || after == "talimat";
        if (!labelled)
            return kNone;
        add(first, g[1].end, EntityType::DOSYA_NO);
        return g[1].end;
    }

    // "34 ABC 123", "06 A 1234", "35AB1234" after or before the word "plaka".
    template <typename Emit> void try_plate(const Group& g0, std::size_t first, Emit& emit)
    {
        if (g0.end - g0.begin != 2)
            return;
        const int province = (t_[g0.begin] - '0') * 10 + (t_[g0.begin + 1] - '0');
        if (province < 1 || province > 81)
            return;
        std::size_t p = g0.end;
        if (p < t_.size() && t_[p] == ' ')
            ++p;
        const std::size_t lb = p;
        while (p < t_.size() && ascii_upper(t_[p]) && p - lb < 4)
            ++p;
        const std::size_t letters = p - lb;
        if (letters < 1 || letters > 3)
            return;
        if (p < t_.size() && t_[p] == ' ')
            ++p;
        const std::size_t db = p;
        while (p < t_.size() && ascii_digit(t_[p]) && p - db < 5)
            ++p;
        const std::size_t digits = p - db;
        const bool shape = (letters == 1 && digits == 4) || (letters == 2 && (digits == 3 || digits == 4))
            || (letters == 3 && (digits == 2 || digits == 3));
        if (!shape || !group_ends_cleanly(p))
            return;
        const std::string after = next_word_skeleton(p);
        if (armed(kPlate, first) || after.rfind("plaka", 0) == 0)
            emit(first, p, EntityType::PLAKA);
    }

    std::string_view t_;
    TypeSet types_;
    const LetterInfo* latin_;
    std::vector<Span> candidates_;
    std::array<std::size_t, kContextCount> armed_until_ {};
    std::size_t role_until_ = 0;
    std::size_t role_word_end_ = kNone;
    std::vector<Word> run_;
    std::size_t last_number_end_ = kNone;

    bool in_address_ = false;
    std::size_t address_begin_ = 0;
    std::size_t address_end_ = 0;
    int address_tokens_ = 0;
    bool address_last_keyword_ = false;
    bool address_province_seen_ = false;
    std::array<std::size_t, 3> pre_address_ {};
    std::size_t pre_address_count_ = 0;
};

} // namespace

std::vector<Span> find_entities(std::string_view text, TypeSet types)
{
    return Scanner(text, types).run();
}

} // namespace saklavar::mask
