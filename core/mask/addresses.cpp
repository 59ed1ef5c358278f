#include "addresses.h"

#include <algorithm>
#include <string>

#include "lexicon.h"

namespace saklavar::mask::scan {
namespace {

constexpr std::size_t kMaxAddressBytes = 220;

} // namespace

bool AddressRecogniser::on_street_word(const Word& w)
{
    const bool abbreviated = w.end < s_.size() && s_[w.end] == '.';
    // Lower case counts inside an address ("45. sokak"), abbreviated ("mah.") or with a
    // number or a door word after it ("cumhuriyet mahallesi 23. sokak").
    if (!w.capitalised && !abbreviated && !in_address_ && !detail_follows(w.next))
        return false;
    street_seen_ = true;
    if (!in_address_) {
        in_address_ = true;
        by_label_ = false;
        begin_ = before_count_ > 0 ? before_[0] : w.begin;
        if (before_count_ == 0 && !w.capitalised)
            begin_ = lower_name_before(w.begin);
        begin_ = administrative_prefix(begin_);
        tokens_ = 0;
    }
    end_ = w.end;
    last_keyword_ = true;
    province_seen_ = false;
    reset_before();
    return true;
}

bool AddressRecogniser::on_detail_word(const Word& w)
{
    if (!in_address_)
        return false;
    end_ = w.end;
    last_keyword_ = true;
    province_seen_ = false;
    return true;
}

void AddressRecogniser::note_before(std::size_t begin, bool counts)
{
    if (!counts) {
        reset_before();
        return;
    }
    if (before_count_ == before_.size()) {
        std::rotate(before_.begin(), before_.begin() + 1, before_.end());
        before_[before_.size() - 1] = begin;
    } else {
        before_[before_count_++] = begin;
    }
}

bool AddressRecogniser::indented_line_follows(std::size_t pos) const
{
    std::size_t p = pos + 1;
    if (s_[pos] == '\r' && p < s_.size() && s_[p] == '\n')
        ++p;
    const std::size_t start = p;
    while (p < s_.size() && horizontal_space(s_[p]))
        ++p;
    const bool indented = p - start >= 2 || (p > start && s_[start] == '\t');
    return indented && p < s_.size() && (ascii_digit(s_[p]) || is_upper(decode_at(s_.text(), p).cp));
}

bool AddressRecogniser::place_line_follows(std::size_t pos) const
{
    std::size_t p = pos + 1;
    if (s_[pos] == '\r' && p < s_.size() && s_[p] == '\n')
        ++p;
    while (p < s_.size() && horizontal_space(s_[p]))
        ++p;
    if (p >= s_.size() || !is_upper(decode_at(s_.text(), p).cp))
        return false;
    if (word_info(s_.next_word_skeleton(p)).flags & (kPlace | kProvince))
        return true;
    // A short line of capitalised names that ends in the province: "Kızılay/Çankaya/ANKARA".
    const std::size_t line_end = std::min(s_.text().find('\n', p), s_.size());
    if (line_end - p > 60)
        return false;
    std::string last;
    for (std::size_t q = p; q < line_end;) {
        std::size_t size = 0;
        const LetterInfo li = s_.letter_at(q, size);
        if (!li.letter) {
            q += size;
            continue;
        }
        if (!li.upper)
            return false; // a sentence, not a place line
        std::size_t word_end = 0;
        last = s_.next_word_skeleton(q, &word_end);
        q = word_end;
    }
    return is_province(last);
}

bool AddressRecogniser::detail_follows(std::size_t pos) const
{
    while (pos < s_.size() && horizontal_space(s_[pos]))
        ++pos;
    if (pos < s_.size() && ascii_digit(s_[pos]))
        return true;
    const Keyword kw = keyword_of(s_.next_word_skeleton(pos));
    return kw == Keyword::AddressStrong || kw == Keyword::AddressWeak;
}

// Informal addresses are written in lower case: "bahçelievler mah.". The word right before
// the street word is its name unless it is an inflected word or a function word
// ("adresimiz mah.").
std::size_t AddressRecogniser::lower_name_before(std::size_t pos) const
{
    if (pos < 2 || s_[pos - 1] != ' ')
        return pos;
    std::size_t b = pos - 1;
    while (b > 0) {
        const std::size_t prev = previous_start(s_.text(), b);
        if (!is_letter(decode_at(s_.text(), prev).cp))
            break;
        b = prev;
    }
    if (b == pos - 1)
        return pos;
    const std::string skel = skeleton(s_.text().substr(b, pos - 1 - b));
    if (skel.size() < 3 || (lexicon_classes(skel) & kLexInflected) || keyword_of(skel) != Keyword::None
        || (word_info(skel).flags & kStopWord && !(word_info(skel).flags & kInstitutionWord)))
        return pos;
    return b;
}

// Deeds and judgments name the province and the district first: "Ankara ili, Çankaya
// ilçesi, Kavaklıdere Mahallesi …". Returns where the address starts with them.
std::size_t AddressRecogniser::administrative_prefix(std::size_t begin) const
{
    const std::string_view t = s_.text();
    const auto word_before = [&](std::size_t pos, std::size_t& start) {
        std::size_t p = pos;
        while (p > 0 && (horizontal_space(t[p - 1]) || t[p - 1] == ','))
            --p;
        std::size_t b = p;
        while (b > 0 && is_letter(s_.code_point_before(b)))
            b = previous_start(t, b);
        start = b;
        return skeleton(t.substr(b, p - b));
    };
    for (int level = 0; level < 2; ++level) {
        std::size_t label = 0, name = 0;
        const std::string w = word_before(begin, label);
        if (w != "ili" && w != "ilcesi")
            break;
        word_before(label, name);
        if (name >= label || !is_upper(decode_at(t, name).cp))
            break;
        begin = name;
    }
    return begin;
}

// A street named after a province ("Afyon Kaya Sokak", "Ankara Caddesi") goes on.
bool AddressRecogniser::street_word_ahead(std::size_t pos, int reach) const
{
    for (int words = 0; words < reach; ++words) {
        std::size_t word_end = 0;
        const std::string w = s_.next_word_skeleton(pos, &word_end);
        if (w.empty())
            return false;
        if (keyword_of(w) == Keyword::AddressStrong)
            return true;
        pos = word_end;
    }
    return false;
}

void AddressRecogniser::on_word(const Word& w)
{
    // "Kırklareli Merkez": the central district named after its province.
    if (province_seen_ && w.capitalised && w.skel() == "merkez" && w.begin - end_ <= 3) {
        end_ = w.end;
        close();
        return;
    }
    if (province_seen_ || w.begin - begin_ > kMaxAddressBytes || ++tokens_ > 40) {
        close();
        return;
    }
    // Informal addresses in lower case: a name before its street word ("cevizlibağ cad."),
    // a district before the province and the province itself ("karşıyaka izmir").
    if (!w.capitalised && !w.shape_only && w.skel_len >= 3) {
        const std::string next = s_.next_word_skeleton(w.next);
        const bool province = is_province(w.skel());
        if (province || keyword_of(next) == Keyword::AddressStrong || is_province(next)) {
            end_ = w.end;
            last_keyword_ = false;
            if (province && !street_word_ahead(w.next))
                province_seen_ = true;
            if (w.suffixed)
                close();
            return;
        }
    }
    const bool single_letter = w.end - w.begin <= 2 && w.skel_len <= 1;
    // "K.maraş": an abbreviation glued to the next word.
    const bool glued = w.begin >= 2 && s_[w.begin - 1] == '.' && is_letter(s_.code_point_before(w.begin - 1));
    if (w.capitalised || single_letter || glued) {
        end_ = w.end;
        last_keyword_ = single_letter;
        const bool province = w.capitalised ? (w.info.flags & kProvince) != 0 : is_province(w.skel());
        place_seen_ = place_seen_ || province || (w.capitalised && (w.info.flags & kPlace));
        if (province && !street_word_ahead(w.next))
            province_seen_ = true;
        if (w.suffixed)
            close();
        return;
    }
    close();
}

void AddressRecogniser::on_number(std::size_t begin, std::size_t end, std::size_t digits)
{
    if (!in_address_)
        return;
    // A postal code after the province ("Çankaya/ANKARA 06420") still belongs to it.
    if (province_seen_ && digits == 5 && begin - end_ <= 2 && begin > end_) {
        end_ = end;
        close();
        return;
    }
    // "412 ada 7 parsel": a land register's numbers, not a door number.
    const std::string after = s_.next_word_skeleton(end);
    if (province_seen_ || digits > 8 || begin - begin_ > kMaxAddressBytes || after == "ada" || after == "parsel") {
        close();
        return;
    }
    end_ = end;
    last_keyword_ = false;
}

void AddressRecogniser::close()
{
    if (!in_address_)
        return;
    in_address_ = false;
    // An address opened by its label alone must name a street, a district or a province.
    if (by_label_ && !street_seen_ && !place_seen_)
        return;
    s_.add(begin_, end_, EntityType::ADRES);
}

void AddressRecogniser::open_after_label(std::size_t begin)
{
    if (in_address_)
        return;
    in_address_ = true;
    by_label_ = true;
    street_seen_ = place_seen_ = false;
    begin_ = begin;
    end_ = begin;
    tokens_ = 0;
    last_keyword_ = false;
    province_seen_ = false;
    reset_before();
}

void AddressRecogniser::on_mark(std::size_t i, char c, bool after_number)
{
    if (c == '\n' || c == '\r') {
        // An address wrapped onto the next line goes on there until its province: an
        // indented line, or one that starts with the district or province ("Çankaya / ANKARA"
        // under the street in a letterhead).
        if (!(in_address_ && !province_seen_ && (indented_line_follows(i) || place_line_follows(i))))
            close();
        reset_before();
        return;
    }
    if (in_address_ && c == '(' && province_seen_) {
        // "İçel (Mersin)": a province's other name in brackets.
        std::size_t word_end = 0;
        const std::string w = s_.next_word_skeleton(i + 1, &word_end);
        if (is_province(w) && word_end < s_.size() && s_[word_end] == ')') {
            end_ = word_end + 1;
            return;
        }
    }
    if (in_address_) {
        if (c == '.') {
            const bool space_after = i + 1 >= s_.size() || horizontal_space(s_[i + 1]) || s_[i + 1] == '\n';
            // "7. Cadde", "45. sokak": a numbered street goes on.
            const bool numbered_street = after_number && street_word_ahead(i + 1, 1);
            if (space_after && !last_keyword_ && !numbered_street)
                close();
        } else if (c != ',' && c != ':' && c != '/' && c != '-') {
            close();
        }
    }
    // "100. Yıl Mahallesi": the dot after a number belongs to the street's name.
    if (!(c == '.' && after_number))
        reset_before();
}

} // namespace saklavar::mask::scan
