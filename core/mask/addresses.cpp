#include "addresses.h"

#include <algorithm>
#include <string>

#include "lexicon.h"

namespace saklavar::mask::scan {
namespace {

constexpr std::size_t kMaxAddressBytes = 220;

// Foreign street words that come before the street's name: "ul. Lenina", "Odos Solonos",
// "Rue de Rivoli".
bool name_follows(std::string_view skel)
{
    return skel == "ul" || skel == "ulitsa" || skel == "odos" || skel == "leoforos" || skel == "rue"
        || skel == "calle" || skel == "avenida";
}

bool foreign_street_word(const Word& w, std::string_view skel)
{
    return name_follows(skel) || (w.capitalised && (w.info.flags & kForeignStreet)) || skel == "kuc"
        || skel == "kucesi";
}

// The country after a city and a comma (or on the next line) ends the address: "50667 Köln,
// Almanya", "London NW1 6XE, United Kingdom".
bool is_country(std::string_view skel)
{
    static constexpr std::string_view kCountries[] = { "turkiye", "turkey", "almanya", "germany", "deutschland",
        "united", "england", "ingiltere", "uk", "usa", "abd", "amerika", "rusya", "russia", "yunanistan",
        "greece", "hellas", "azerbaycan", "azerbaijan", "hollanda", "netherlands", "nederland", "belcika",
        "belgium", "fransa", "france", "avusturya", "austria", "osterreich", "isvicre", "switzerland", "schweiz",
        "italya", "italy", "ispanya", "spain", "ukrayna", "ukraine", "gurcistan", "georgia", "suriye", "syria",
        "irak", "iraq", "iran", "lubnan", "lebanon", "bulgaristan", "bulgaria", "kanada", "canada", "kktc",
        "kibris", "cyprus", "isvec", "sweden", "danimarka", "denmark", "norvec", "norway", "polonya", "poland",
        "romanya", "romania", "afganistan", "afghanistan", "kazakistan", "kazakhstan", "misir", "egypt" };
    return std::find(std::begin(kCountries), std::end(kCountries), skel) != std::end(kCountries);
}

// Lower-case joining words inside a foreign city's name: "Freiburg im Breisgau".
bool city_joiner(std::string_view skel)
{
    static constexpr std::string_view kJoiners[] = { "im", "am", "an", "der", "den", "upon", "on", "sur", "de",
        "del", "la", "le", "les", "du", "des", "di", "della", "van", "von" };
    return std::find(std::begin(kJoiners), std::end(kJoiners), skel) != std::end(kJoiners);
}

// Estates, blocks and named places that hold doors.
bool names_a_place(std::string_view k)
{
    return k == "sitesi" || k == "site" || k == "apt" || k == "apartmani" || k == "yokusu" || k == "cikmazi"
        || k == "meydani" || k == "pasaji" || k == "plaza" || k == "carsisi";
}

// Titles and honorifics that stand inside a street's name: "Dr. Sadık Ahmet Cad.", "Hüseyin
// Bey Sok.", "Kazım Paşa Cad.".
bool street_title(std::string_view skel)
{
    return skel == "dr" || skel == "prof" || skel == "doc" || skel == "op" || skel == "opr" || skel == "av"
        || skel == "bey" || skel == "hanim" || skel == "pasa" || skel == "efendi" || skel == "hoca";
}

} // namespace

bool AddressRecogniser::on_street_word(const Word& w)
{
    const bool abbreviated = w.end < s_.size() && s_[w.end] == '.';
    // Lower case counts inside an address ("45. sokak"), abbreviated ("mah.") or with a
    // number or a door word after it ("cumhuriyet mahallesi 23. sokak").
    if (!w.capitalised && !abbreviated && !in_address_ && !detail_follows(w.next))
        return false;
    street_seen_ = true;
    const bool foreign = foreign_street_word(w, w.skel());
    if (!in_address_) {
        in_address_ = true;
        by_label_ = false;
        place_seen_ = detail_seen_ = zone_ = false;
        foreign_ = foreign;
        lower_ = !w.capitalised;
        begin_ = before_count_ > 0 ? before_[0] : w.begin;
        if (before_count_ == 0 && !w.capitalised && !name_follows(w.skel()))
            begin_ = lower_name_before(w.begin);
        begin_ = administrative_prefix(begin_);
        tokens_ = 0;
        opening_ = { w.begin, w.end };
    }
    end_ = w.end;
    last_keyword_ = true;
    province_seen_ = false;
    reset_before();
    // "Gazi Caddesi'ndeki dükkan": a case ending ends the address at its street word.
    street_suffixed_ = w.suffixed;
    if (w.suffixed)
        close();
    return true;
}

bool AddressRecogniser::zone_word(const Word& w)
{
    const std::string_view k = w.skel();
    bool zone = k == "osb" && w.all_upper;
    if (!zone && k == "bolgesi") {
        // "Organize Sanayi Bölgesi", not "Ege Bölgesi".
        std::size_t p = w.begin;
        while (p > 0 && horizontal_space(s_[p - 1]))
            --p;
        const std::size_t b = s_.word_start_before(p);
        zone = skeleton(s_.text().substr(b, p - b)) == "sanayi";
    }
    if (!zone)
        return false;
    const bool opened = !in_address_;
    on_street_word(w);
    zone_ = zone_ || opened;
    return true;
}

bool AddressRecogniser::on_title_word(const Word& w)
{
    if ((!in_address_ && before_count_ == 0) || province_seen_ || !street_title(w.skel()))
        return false;
    const std::size_t after = w.next < s_.size() && s_[w.next] == '.' ? w.next + 1 : w.next;
    if (in_address_ && street_word_ahead(after, 5)) {
        end_ = w.end;
        last_keyword_ = true; // its dot ends nothing
        return true;
    }
    // "Hüseyin Bey Sokak" before the street word: part of the street's name.
    if (!in_address_ && w.capitalised && before_count_ > 0 && street_word_ahead(after, 2)) {
        note_before(w.begin, true);
        return true;
    }
    return false;
}

void AddressRecogniser::on_column_gap(std::size_t pos)
{
    std::size_t p = pos;
    while (p > 0 && horizontal_space(s_[p - 1]))
        --p;
    if (p == 0 || s_[p - 1] == '\n' || s_[p - 1] == '\r')
        return; // indentation
    close();
    reset_before();
}

bool AddressRecogniser::on_detail_word(const Word& w)
{
    if (!in_address_) {
        // "Yıldız Küçük Sanayi Sitesi 4. Blok No: 22", "Elif Apt. Kat 3", "Hacı Ahmet Yokuşu No: 21":
        // an estate, a block or a named place with a name before it and its block or door after it.
        const std::string_view k = w.skel();
        if (w.capitalised && names_a_place(k) && !w.suffixed
            && before_count_ > 0 && estate_detail_follows(w.end < s_.size() && s_[w.end] == '.' ? w.end + 1 : w.next))
            return on_street_word(w);
        return false;
    }
    detail_seen_ = true;
    end_ = w.end;
    last_keyword_ = true;
    province_seen_ = false;
    return true;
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

bool AddressRecogniser::comma_before(std::size_t pos) const
{
    while (pos > 0 && horizontal_space(s_[pos - 1]))
        --pos;
    return pos > 0 && (s_[pos - 1] == ',' || s_[pos - 1] == '\n');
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

bool AddressRecogniser::estate_detail_follows(std::size_t pos) const
{
    if (detail_follows(pos))
        return true;
    // "Lale Sitesi C Blok".
    std::size_t word_end = 0;
    const Skeleton letter = s_.next_word_skeleton(pos, &word_end);
    return letter.size() == 1 && s_.next_word_skeleton(word_end) == "blok";
}

// Informal addresses are written in lower case: "bahçelievler mah.", "göztepe bağdat cad",
// "istanbul kadıköy moda cad". The words right before the street word are its name (and the
// neighbourhood's, the district's) unless they are inflected words or function words
// ("adresimiz mah.").
std::size_t AddressRecogniser::lower_name_before(std::size_t pos) const
{
    std::size_t begin = pos;
    for (int words = 0; words < 3; ++words) {
        if (begin < 2 || s_[begin - 1] != ' ')
            return begin;
        std::size_t b = begin - 1;
        while (b > 0) {
            const std::size_t prev = previous_start(s_.text(), b);
            if (!is_letter(decode_at(s_.text(), prev).cp))
                break;
            b = prev;
        }
        if (b == begin - 1 || is_upper(decode_at(s_.text(), b).cp))
            return begin;
        const std::string skel = skeleton(s_.text().substr(b, begin - 1 - b));
        const unsigned lex = lexicon_classes(skel);
        const unsigned flags = word_info(skel).flags;
        if (skel.size() < 3 || (lex & kLexInflected) || keyword_of(skel) != Keyword::None
            || (flags & kStopWord && !(flags & kInstitutionWord)))
            return begin;
        // A second word only when it is no ordinary word: "göztepe bağdat cad", not "evin
        // önü bağdat cad".
        if (words == 1 && (lex & kLexCommon) && !(lex & (kLexProper | kLexPlace)))
            return begin;
        // A third only when it is the district or the province: "istanbul kadıköy moda cad".
        if (words == 2 && !(lex & kLexPlace) && !is_province(skel))
            return begin;
        begin = b;
    }
    return begin;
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
        start = s_.word_start_before(p);
        return skeleton(t.substr(start, p - start));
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
// "1. Çınar Sok.", "4. Bölge", "2. Blok": a number with a dot goes on as part of the address.
bool AddressRecogniser::numbered_part_ahead(std::size_t pos) const
{
    std::size_t word_end = 0;
    const Skeleton w = s_.next_word_skeleton(pos, &word_end);
    if (w == "bolge" || w == "bolgesi" || w == "kisim" || w == "etap" || w == "blok" || w == "cadde"
        || w == "sokak" || w == "osb")
        return true;
    // A capitalised name may stand between the number and its street word.
    const std::size_t p = s_.text().find_first_not_of(" \t", pos);
    const bool capital = !w.empty() && p < s_.size() && is_upper(decode_at(s_.text(), p).cp);
    return street_word_ahead(pos, capital ? 3 : 1);
}

bool AddressRecogniser::street_word_ahead(std::size_t pos, int reach) const
{
    for (int words = 0; words < reach; ++words) {
        std::size_t word_end = 0;
        const Skeleton w = s_.next_word_skeleton(pos, &word_end);
        if (w.empty())
            return false;
        if (keyword_of(w) == Keyword::AddressStrong)
            return true;
        pos = word_end;
        if (pos < s_.size() && s_[pos] == '.' && w.size() <= 4)
            ++pos; // an abbreviation's dot: "Prof. Dr. Ahmet …", not a sentence's end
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
    if (w.capitalised && comma_before(w.begin) && is_country(w.skel()) && !street_word_ahead(w.next, 1)) {
        close();
        return;
    }
    // Informal addresses in lower case: a name before its street word ("cevizlibağ cad.",
    // "dr. mustafa enver cad."), a district before the province and the province itself
    // ("karşıyaka izmir", "merkez tokat").
    if (!w.capitalised) {
        const std::string own = w.shape_only ? skeleton(s_.text().substr(w.begin, w.end - w.begin)) : std::string();
        const std::string_view skel = w.shape_only ? std::string_view(own) : w.skel();
        if (skel.size() >= 3) {
            // The next word past a "/" or "-": "karşıyaka/izmir".
            std::size_t q = w.next;
            while (q < s_.size() && (horizontal_space(s_[q]) || s_[q] == '/' || s_[q] == '-'))
                ++q;
            const Skeleton next = s_.next_word_skeleton(q);
            const bool province = is_province(skel);
            const unsigned lex = lexicon_classes(skel);
            // "250 numara", "5 nolu": the door number written out.
            const bool door = w.after_number && (skel == "numara" || skel == "numarada" || skel == "nolu");
            // A district in lower case ("no 5 kadıköy"), not one that is also a common word.
            const bool district = (lex & kLexPlace) && !(lex & kLexCommon);
            if (province || door || district || keyword_of(next) == Keyword::AddressStrong || is_province(next)
                || (lower_ && street_word_ahead(w.next, 2))) {
                end_ = w.end;
                last_keyword_ = false;
                detail_seen_ = detail_seen_ || door;
                place_seen_ = place_seen_ || province || district;
                if (province && !street_word_ahead(w.next))
                    province_seen_ = true;
                if (w.suffixed)
                    close();
                return;
            }
        }
        // "79100 Freiburg im Breisgau", "Rue de la Paix": joining words before a capitalised one.
        if (foreign_ && city_joiner(skel)) {
            std::size_t p = w.next;
            for (int words = 0; words < 2; ++words) {
                while (p < s_.size() && horizontal_space(s_[p]))
                    ++p;
                if (p < s_.size() && is_upper(decode_at(s_.text(), p).cp)) {
                    end_ = w.end;
                    return;
                }
                std::size_t word_end = 0;
                if (!city_joiner(s_.next_word_skeleton(p, &word_end)))
                    break;
                p = word_end;
            }
        }
    }
    // One letter: a block ("B Blok") or an initial; a lower-case word read by shape has no
    // skeleton, so its bytes tell.
    const bool single_letter = w.end - w.begin == 1
        || (w.end - w.begin == 2 && static_cast<unsigned char>(s_[w.begin]) >= 0x80);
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

void AddressRecogniser::on_number_in_address(std::size_t begin, std::size_t end, std::size_t digits)
{
    // A postal code after the province ("Çankaya/ANKARA 06420") still belongs to it.
    if (province_seen_ && digits == 5 && begin - end_ <= 2 && begin > end_) {
        end_ = end;
        close();
        return;
    }
    // "412 ada 7 parsel": a land register's numbers, not a door number (seven letters tell
    // "parsel" from any longer word).
    const Skeleton after = s_.next_word_skeleton(end, nullptr, 7);
    if (province_seen_ || digits > 8 || begin - begin_ > kMaxAddressBytes || after == "ada" || after == "parsel") {
        close();
        return;
    }
    detail_seen_ = true;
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
    if (!by_label_ && drops_as_mention())
        return;
    s_.add(begin_, end_, EntityType::ADRES);
}

// A street or a neighbourhood named in passing is no postal address: "Gazi Caddesi'ndeki
// dükkan", "Yenice Mahallesi nüfusuna kayıtlı", an industrial zone without a door.
bool AddressRecogniser::drops_as_mention() const
{
    if (detail_seen_ || place_seen_)
        return false;
    // A street word alone names nothing ("Mahalle muhtarı").
    if (street_suffixed_ || zone_ || (begin_ == opening_.first && end_ == opening_.second))
        return true;
    return s_.next_word_skeleton(end_).starts_with("nufus");
}

void AddressRecogniser::open_after_label(std::size_t begin)
{
    if (in_address_)
        return;
    in_address_ = true;
    by_label_ = true;
    street_seen_ = place_seen_ = detail_seen_ = street_suffixed_ = zone_ = foreign_ = lower_ = false;
    begin_ = begin;
    end_ = begin;
    tokens_ = 0;
    last_keyword_ = false;
    province_seen_ = false;
    reset_before();
}

void AddressRecogniser::on_mark_in_address_or_line_end(std::size_t i, char c, bool after_number)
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
        const Skeleton w = s_.next_word_skeleton(i + 1, &word_end);
        if (is_province(w) && word_end < s_.size() && s_[word_end] == ')') {
            end_ = word_end + 1;
            return;
        }
    }
    if (in_address_) {
        if (c == '.') {
            const bool space_after = i + 1 >= s_.size() || horizontal_space(s_[i + 1]) || s_[i + 1] == '\n';
            // "7. Cadde", "45. sokak", "1. Çınar Sok.", "4. Bölge": a numbered street goes on.
            const bool numbered_street = after_number && numbered_part_ahead(i + 1);
            if (space_after && !last_keyword_ && !numbered_street)
                close();
        } else if (c != ',' && c != ':' && c != '/' && c != '-') {
            close();
        }
    }
    forget_before_mark(i, c, after_number);
}

} // namespace saklavar::mask::scan
