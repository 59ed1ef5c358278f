#include "scan_stream.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "lexicon.h"

namespace saklavar::mask::scan {
namespace {

// Letters of Latin-1 and Latin Extended-A/B (two-byte UTF-8) looked up instead of computed:
// the scanner meets them in nearly every Turkish word.
const std::array<LetterInfo, kLetterTableSize>& latin_letters()
{
    static const auto table = [] {
        std::array<LetterInfo, kLetterTableSize> t {};
        for (char32_t cp = 0; cp < kLetterTableSize; ++cp)
            t[cp] = { skeleton(cp), is_letter(cp), is_upper(cp) };
        return t;
    }();
    return table;
}

} // namespace

Stream::Stream(std::string_view text, TypeSet types)
    : t_(text)
    , types_(types)
    , latin_(latin_letters().data())
    , filters_(hash_filters())
{ }

// Overlapping candidates form small clusters; inside each, the longest span wins, then
// the most specific type, then the earlier one.
std::vector<Span> Stream::resolve()
{
    const auto earlier = [](const Span& a, const Span& b) {
        return a.begin != b.begin ? a.begin < b.begin : a.end > b.end;
    };
    // The pass adds candidates nearly in order (a name is added when its run ends), so an
    // insertion sort does in one sweep what the general sort does in many. Its result is
    // the general sort's, as long as no two different candidates share a place in the order:
    // two types over one span are put back in the order they were added and left to the
    // general sort, whose order among them decides a tie of specificity below.
    std::vector<Span> added;
    bool tie = false;
    for (std::size_t k = 1; k < candidates_.size(); ++k) {
        if (!earlier(candidates_[k], candidates_[k - 1]))
            continue;
        if (added.empty())
            added = candidates_;
        const Span s = candidates_[k];
        std::size_t j = k;
        for (; j > 0 && earlier(s, candidates_[j - 1]); --j)
            candidates_[j] = candidates_[j - 1];
        candidates_[j] = s;
    }
    for (std::size_t k = 1; k < candidates_.size() && !tie; ++k)
        tie = !earlier(candidates_[k - 1], candidates_[k]) && candidates_[k - 1] != candidates_[k];
    if (tie) {
        if (!added.empty())
            candidates_ = std::move(added);
        std::sort(candidates_.begin(), candidates_.end(), earlier);
    }
    std::vector<Span> kept;
    kept.reserve(candidates_.size());
    std::vector<Span> cluster;
    const auto settle = [&] {
        if (cluster.size() == 1) { // most candidates overlap nothing
            kept.push_back(cluster.front());
            cluster.clear();
            return;
        }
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


// The code point before pos, 0 at the start.
char32_t Stream::code_point_before(std::size_t pos) const
{
    if (pos == 0)
        return 0;
    return decode_at(t_, previous_start(t_, pos)).cp;
}

// Skeleton of the word starting after spaces at pos ("" when no word follows).
Skeleton Stream::next_word_skeleton(std::size_t pos, std::size_t* word_end, std::size_t cap) const
{
    while (pos < t_.size() && horizontal_space(t_[pos]))
        ++pos;
    Skeleton skel;
    std::size_t len = 0;
    std::size_t p = pos;
    while (p < t_.size() && len < cap) {
        std::size_t size = 0;
        const LetterInfo li = letter_at(p, size);
        if (!li.letter)
            break;
        if (li.skel)
            skel.buf[len++] = li.skel;
        p += size;
    }
    skel.len = static_cast<std::uint8_t>(len);
    if (word_end)
        *word_end = p;
    return skel;
}

// True when the sentence, line or text starts right before pos.
bool Stream::sentence_starts_before(std::size_t pos) const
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

// "₺" or "€" starting at pos.
bool Stream::currency_sign_at(std::size_t pos) const
{
    return pos + 3 <= t_.size() && t_[pos] == '\xE2' && t_[pos + 1] == '\x82'
        && (t_[pos + 2] == '\xBA' || t_[pos + 2] == '\xAC');
}

bool Stream::amount_follows(std::size_t end) const
{
    if (end + 1 < t_.size() && t_[end] == ',' && ascii_digit(t_[end + 1]))
        return true;
    std::size_t p = end;
    while (p < t_.size() && horizontal_space(t_[p]))
        ++p;
    if (p < t_.size() && (t_[p] == '$' || currency_sign_at(p)))
        return true;
    // Six letters tell a longer word from every unit below.
    const Skeleton w = next_word_skeleton(end, nullptr, 6);
    return w == "tl" || w == "try" || w == "lira" || w == "usd" || w == "eur" || w == "euro"
        || w == "dolar" || w == "kurus";
}

bool Stream::amount_precedes(std::size_t begin) const
{
    std::size_t p = begin;
    while (p > 0 && horizontal_space(t_[p - 1]))
        --p;
    if (p >= 1 && t_[p - 1] == '$')
        return true;
    if (p >= 3 && currency_sign_at(p - 3))
        return true;
    return false;
}

bool Stream::number_follows(std::size_t pos) const
{
    while (pos < t_.size() && horizontal_space(t_[pos]))
        ++pos;
    // A day or a year ("Ocak 2024"), not a register number after a name ("Nilüfer Ocak 40215").
    std::size_t end = pos;
    while (end < t_.size() && ascii_digit(t_[end]))
        ++end;
    return end > pos && end - pos <= 4;
}
bool Stream::group_ends_cleanly(std::size_t end) const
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
Number Stream::read_number(std::size_t first, std::size_t plus) const
{
    Number num;
    num.first = first;
    num.plus = plus != kNone;
    num.start = num.plus ? plus : first;
    const std::size_t n = t_.size();
    std::size_t p = first;
    char sep = 0;
    while (num.count < kMaxGroups) {
        const std::size_t gb = p;
        while (p < n && ascii_digit(t_[p]))
            ++p;
        num.groups[num.count] = { gb, p, sep };
        const std::size_t copied = std::min(p - gb, num.digit_count < Number::kDigitCap ? Number::kDigitCap - num.digit_count : 0);
        for (std::size_t k = 0; k < copied; ++k) // groups are short: no call to memcpy
            num.digit_buf[num.digit_count + k] = t_[gb + k];
        num.digit_count += p - gb;
        num.boundary[num.count++] = num.digit_count;
        // Separators between groups: ")", one of " -./" or a no-break space, "(".
        std::size_t q = p;
        char main_sep = 0;
        if (q < n && t_[q] == ')') {
            main_sep = ' ';
            ++q;
        }
        if (q + 3 <= n && t_[q] == ' ' && t_[q + 1] == '-' && t_[q + 2] == ' ') {
            main_sep = '-'; // "0 532 - 604 19 77"
            q += 3;
        } else if (q < n && (t_[q] == ' ' || t_[q] == '-' || t_[q] == '.' || t_[q] == '/')) {
            main_sep = t_[q];
            ++q;
        } else if (main_sep == 0 && q < n && (t_[q] == '\n' || t_[q] == '\r')) {
            // A number wrapped onto the next line, after its indentation.
            std::size_t r = q + (t_.substr(q, 2) == "\r\n" ? 2 : 1);
            while (r < n && horizontal_space(t_[r]))
                ++r;
            main_sep = '\n';
            q = r;
        } else if (q + 2 <= n && t_[q] == '\xC2' && t_[q + 1] == '\xA0') {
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
    return num;
}

std::size_t Stream::dotted_label(const Word& w)
{
    if (w.skel_len != 1)
        return kNone; // every such label starts with a one-letter word
    const std::string_view after = t_.substr(w.end, 3);
    if (w.skel() == "d" && (after == ".T." || after == ".t." || after == ".T:" || after == ".t:")) {
        arm(kBirth, w.end + 3);
        return w.end + 3;
    }
    // "D. Tarihi:", "D.Tarihi", "D. Tar.": the birth date's label with the first word cut.
    if (w.skel() == "d" && w.end < t_.size() && t_[w.end] == '.') {
        std::size_t end = 0;
        const Skeleton next = next_word_skeleton(w.end + 1, &end);
        if (next == "tarihi" || next == "tar" || next == "trh") {
            arm(kBirth, end);
            return end;
        }
        // "D.Yeri/Tarihi", "D. Yeri ve Tarihi": the place, then the date.
        if (next == "yeri") {
            std::size_t p = end;
            while (p < t_.size() && (t_[p] == '/' || t_[p] == ' ' || t_[p] == '-'))
                ++p;
            std::size_t e = 0;
            Skeleton then = next_word_skeleton(p, &e);
            if (then == "ve")
                then = next_word_skeleton(e, &e);
            if (then == "tarihi" || then == "tar" || then == "trh") {
                arm(kBirth, e);
                return e;
            }
        }
    }
    // Other labels written letter by letter with dots: "V.K.N.", "T.C.K.N.".
    if (w.skel_len == 1 && w.end + 1 < t_.size() && t_[w.end] == '.') {
        // Only the first four letters are kept: enough to tell the labels below from longer ones.
        char buf[4] = { w.skel_buf[0] };
        std::size_t count = 1;
        std::size_t p = w.end;
        while (p + 2 < t_.size() && t_[p] == '.' && ascii_alnum(t_[p + 1]) && !ascii_digit(t_[p + 1])
            && (t_[p + 2] == '.' || t_[p + 2] == ':' || t_[p + 2] == ' ')) {
            if (count < sizeof buf)
                buf[count] = static_cast<char>(t_[p + 1] | 0x20);
            ++count;
            p += 2;
        }
        if (p < t_.size() && t_[p] == '.')
            ++p;
        const std::string_view letters(buf, std::min(count, sizeof buf));
        if (letters == "vkn") {
            arm(kVkn, p);
            return p;
        }
        if (letters == "dob") {
            arm(kBirth, p);
            return p;
        }
    }
    return kNone;
}

void NumberSink::emit(std::size_t begin, std::size_t end, EntityType type)
{
    // Asked here, not for every number read: most numbers emit nothing.
    if (s_.amount_precedes(n_.start) || s_.amount_follows(end))
        return;
    s_.add(begin, end, type);
    extend(end);
}

} // namespace saklavar::mask::scan
