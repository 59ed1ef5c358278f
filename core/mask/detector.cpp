#include "detector.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>

#include "addresses.h"
#include "dates.h"
#include "identifiers.h"
#include "names.h"
#include "phones.h"
#include "scan_stream.h"

namespace saklavar::mask {
namespace {

using namespace scan;

// The single left-to-right pass: reads words, numbers and marks from the shared stream
// and hands each to the recogniser families, which add candidate spans to it.
class Scanner {
public:
    Scanner(std::string_view text, TypeSet types)
        : s_(text, types)
        , names_(s_)
        , addresses_(s_)
        , identifiers_(s_)
    { }

    std::vector<Span> run()
    {
        std::size_t i = 0;
        const std::string_view t = s_.text();
        const std::size_t n = t.size();
        const LetterInfo* latin = s_.latin();
        while (i < n) {
            const char c = t[i];
            const auto uc = static_cast<unsigned char>(c);
            if (uc < 0x80) {
                if (c == ' ') {
                    // Two or more spaces line up the cells of a table written in plain text.
                    if (i + 1 < n && t[i + 1] == ' ' && i >= separator_until_)
                        on_space_run(i);
                    ++i;
                    // Most spaces stand between two words: the next one is read at once.
                    if (i < n && static_cast<unsigned char>((t[i] | 0x20) - 'a') < 26)
                        i = on_word(i);
                } else if (ascii_digit(c)) {
                    i = on_number(i, kNone);
                } else if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') {
                    i = on_word(i);
                } else if (c == '+' && i + 1 < n && ascii_digit(t[i + 1])) {
                    i = on_number(i + 1, i);
                } else if (c == '@') {
                    i = on_at(i);
                } else {
                    on_punctuation(i, c);
                    ++i;
                }
                continue;
            }
            const Decoded d = decode_at(t, i);
            if (d.cp < kLetterTableSize ? latin[d.cp].letter : is_letter(d.cp)) {
                i = on_word(i);
            } else {
                // No-break and other spaces act like a space; anything else like punctuation.
                if (d.cp == 0xA0 || d.cp == 0x202F || (d.cp >= 0x2000 && d.cp <= 0x200A)) {
                    on_punctuation(i, ' ');
                } else if (d.cp == 0x2013 || d.cp == 0x2014) {
                    on_punctuation(i, '-'); // "Kadıköy – İstanbul"
                } else {
                    on_punctuation(i, '#');
                }
                i += d.size;
            }
        }
        names_.flush();
        addresses_.close();
        return s_.resolve();
    }

private:
    std::size_t on_word(std::size_t begin)
    {
        ++birth_label_words_;
        Word w = s_.read_word(begin);
        if (birth_label_words_ <= 8 && !w.capitalised && is_question_word(w.skel())) [[unlikely]]
            birth_question_ = true;
        w.after_number = last_number_end_ != kNone && s_.only_spaces_between(last_number_end_, begin);
        const std::string_view skel = w.skel();
        if (w.capitalised) {
            w.info = word_info(skel, w.hash);
        } else if (!w.shape_only && s_.filters().may_be_keyword(w.hash)) {
            w.info.keyword = lookup_keyword(skel, w.hash);
        }

        if (address_label_ != kNone) [[unlikely]] {
            if (w.capitalised && w.begin > address_label_ && !addresses_.open())
                addresses_.open_after_label(w.begin);
            address_label_ = kNone;
        }
        if (w.capitalised && is_address_label(w)) [[unlikely]]
            address_label_ = w.next;
        if (const std::size_t end = identifiers_.on_word(w); end != kNone) {
            names_.flush();
            after_value();
            return end;
        }
        // Dotted labels ("D.T.", "V.K.N.") start with a one-letter word and a dot.
        if (const std::size_t end
            = w.skel_len == 1 && w.end < s_.size() && s_[w.end] == '.' ? s_.dotted_label(w) : kNone;
            end != kNone) {
            names_.flush();
            return end;
        }
        // Inside an address a lone letter is a block or a province's initial ("K.Maraş"), not a label.
        Keyword kw
            = addresses_.open() && skel.size() == 1 && is_label(w.info.keyword) ? Keyword::None : w.info.keyword;
        if (kw == Keyword::None && w.capitalised && (w.info.flags & kForeignStreet))
            kw = Keyword::AddressStrong;
        if (kw == Keyword::None && w.capitalised && addresses_.on_zone_word(w)) {
            names_.flush();
            return w.next;
        }
        // "Mehmet K.": an initial after a name, not the case-file label "K.".
        // "E. N. Koçer": an initial before a capitalised word, not the case-file label "E."
        // (which a number follows).
        if (skel.size() == 1 && w.capitalised && w.end < s_.size() && s_[w.end] == '.'
            && (names_.has_run()
                || (w.end + 2 < s_.size() && s_[w.end + 1] == ' ' && is_upper(decode_at(s_.text(), w.end + 2).cp))))
            kw = Keyword::None;
        if (kw != Keyword::None && handle_keyword(w, kw))
            return w.next;

        if (addresses_.open())
            addresses_.on_word(w);
        // "Kadıköy'deki Moda Mah.": a word with a case ending names no street.
        addresses_.note_before(
            w.begin, w.capitalised && !w.suffixed && may_name_a_street(w) && !opens_with_a_common_word(w));

        const std::size_t next = w.next;
        if (w.capitalised) {
            const bool suffixed = w.suffixed;
            names_.push(std::move(w));
            if (suffixed)
                names_.flush();
        } else if (names_.has_run() && s_.text().substr(w.begin, w.end - w.begin) == "ve" && parents_ahead(next)) {
            // (The raw text: a two-letter word keeps no skeleton unless it may be a keyword.)
            names_.flush(true); // "Ramazan ve Zeliha oğlu": both are the parents' names
        } else if (names_.has_run() && w.end - w.begin <= 3 && name_particle(w)) {
            names_.push(std::move(w)); // "Hendrik van der Berg", "Ali bin Hamad"
        } else if (names_.has_run() && (s_[w.begin] == 'i' || s_[w.begin] == 'a') && names_a_person_after(w)) {
            names_.flush(true); // "Jawad isimli arkadaşı": the words before name a person
        } else if (!names_.on_lower_word(w)) {
            names_.flush();
            names_.cancel_role(); // "tanık olarak …": the label did not introduce a name
        }
        return next;
    }

    // Returns true when the word is consumed (not a candidate for a name).
    bool handle_keyword(const Word& w, Keyword kw)
    {
        switch (kw) {
        case Keyword::RoleBefore:
            if (!w.capitalised && role_needs_capital(w.skel()))
                return false;
            if (addresses_.on_title_word(w)) { // "Dr. Sadık Ahmet Cad."
                names_.flush();
                return true;
            }
            note_label(kRoleColumn);
            addresses_.close();
            names_.set_role(w.next, label_form(w));
            addresses_.reset_before();
            return true;
        case Keyword::RoleAfter:
            // "müvekkilin oğlu Arman", "Bey'in oğlu Utku": in running text the kin word also
            // introduces a name.
            if (!w.capitalised && (w.skel() == "oglu" || w.skel() == "kizi") && w.next + 1 < s_.size()
                && s_[w.next] == ' ' && is_upper(decode_at(s_.text(), w.next + 1).cp)) {
                addresses_.close();
                names_.flush(names_.has_run());
                names_.set_role(w.next); // as a title: "oğlu Utku", though "utku" is a word too
                return true;
            }
            // Lower case counts only right after a name: "Nurhan hanım", "zafer beyle".
            if (!w.capitalised && !names_.has_run())
                return false;
            if (addresses_.on_title_word(w)) { // "Hüseyin Bey Sok."
                names_.flush();
                return true;
            }
            // Streets are named so too: "Tütüncü Mehmet Efendi Cad.", "Operatör Raif Bey Sok.".
            if (addresses_.open())
                return false;
            addresses_.close();
            names_.flush(true);
            addresses_.reset_before();
            return true;
        case Keyword::Vkn:
            s_.arm(kVkn, w.next);
            note_label(kVkn);
            break;
        case Keyword::Plate:
            s_.arm(kPlate, w.next);
            note_label(kPlate);
            break;
        case Keyword::Mersis:
            s_.arm(kMersis, w.next);
            note_label(kMersis);
            break;
        case Keyword::Passport:
            s_.arm(kPassport, w.next);
            note_label(kPassport);
            break;
        case Keyword::Birth:
            // "… doğumlu" closes what came before it; it labels nothing after it.
            if (!w.skel().starts_with("dogumlu")) {
                s_.arm(kBirth, w.next);
                note_label(kBirth);
                birth_label_words_ = 0;
                birth_label_number_ = false;
                birth_question_ = false;
            }
            break;
        case Keyword::Phone:
            s_.arm(kPhone, w.next);
            note_label(kPhone);
            break;
        case Keyword::CaseFile:
            s_.arm(kCaseFile, w.next);
            note_label(kCaseFile);
            break;
        case Keyword::AddressStrong:
            if (!addresses_.on_street_word(w))
                return false;
            names_.flush();
            return true;
        case Keyword::AddressWeak:
            if (!addresses_.on_detail_word(w))
                return false;
            names_.flush();
            return true;
        case Keyword::None:
            return false;
        }
        // A context label ends any address and any name run before it.
        addresses_.close();
        names_.flush();
        addresses_.reset_before();
        return true;
    }

    // "Adres:", "İkametgah Adresi :", "Tebligat Adresi:": a label that an address follows.
    bool is_address_label(const Word& w) const
    {
        const std::string_view k = w.skel();
        if (k.size() < 5 || (k[0] != 'a' && k[0] != 'i'))
            return false; // the hot path: most words end here
        if (k != "adres" && k != "adresi" && k != "adresim" && k != "adresimiz" && k != "ikametgah"
            && k != "ikametgahi" && k != "address")
            return false;
        std::size_t p = w.next;
        while (p < s_.size() && horizontal_space(s_[p]))
            ++p;
        return p < s_.size() && s_[p] == ':';
    }

    // A capitalised word that may be part of a street's name before its street word: not a
    // label of the address ("İkamet Adresi", "Yerleşim Yeri Adresi"). Ordinary words with an
    // ending do name streets and neighbourhoods, so only the labels are left out.
    static bool may_name_a_street(const Word& w)
    {
        const std::string_view k = w.skel();
        if (k.size() < 5 || !(k[0] == 'i' || k[0] == 'y' || k[0] == 't' || k[0] == 'a'))
            return true;
        return k != "ikamet" && k != "ikametgah" && k != "yerlesim" && k != "tebligat" && k != "adres"
            && k != "adresi" && k != "yazisma" && k != "isyeri";
    }

    // A role word written as a label or a title ("DAVACI", "Davalı :", "Sayın", "Av."), not
    // a noun of a sentence ("Müvekkil kısmi süreli çalışıyor").
    bool label_form(const Word& w) const
    {
        // Titles, and kin as people write of them ("eşim Gündüz Sarı"): a name follows.
        static constexpr std::string_view kTitles[] = { "sayin", "sn", "bay", "bayan", "av", "avukat", "dr", "prof",
            "doc", "mr", "mrs", "ms", "arb", "annem", "babam", "esim", "kardesim", "ablam", "abim", "agabeyim",
            "oglum", "kizim", "teyzem", "dayim", "amcam", "halam", "kuzenim", "yegenim", "kayinvalidem",
            "kayinpederim", "enistem", "yengem", "torunum", "nisanlim", "cocugum" };
        // Which lengths occur with which first letter: most role words are turned away by it
        // before the list is searched.
        static constexpr auto kShapes = [] {
            std::array<std::uint32_t, 16> shapes {};
            for (const std::string_view t : kTitles)
                shapes[t.size()] |= 1u << (t[0] - 'a');
            return shapes;
        }();
        const std::string_view k = w.skel();
        if (!k.empty() && k.size() < kShapes.size() && k[0] >= 'a' && k[0] <= 'z'
            && (kShapes[k.size()] >> (k[0] - 'a') & 1u)
            && std::find(std::begin(kTitles), std::end(kTitles), k) != std::end(kTitles))
            return true;
        if (w.all_upper)
            return true;
        std::size_t p = w.next;
        while (p < s_.size() && horizontal_space(s_[p]))
            ++p;
        return p < s_.size() && s_[p] == ':';
    }

    // A common word capitalised only because it opens a sentence ("Olay Bağdat Caddesi
    // üzerinde …") is not the start of a street's name.
    bool opens_with_a_common_word(const Word& w) const
    {
        const unsigned f = w.info.flags;
        if (!(f & kStopWord) || (f & (kInstitutionWord | kPlace | kProvince | kGivenName | kProperNoun)))
            return false;
        std::size_t p = w.begin;
        while (p > 0 && horizontal_space(s_[p - 1]))
            --p;
        return p > 1 && (s_[p - 1] == '.' || s_[p - 1] == '!' || s_[p - 1] == '?');
    }

    // A lower-case particle inside a foreign name, with a capitalised word (or a second
    // particle and then one) right after it: "van der Berg", "bin Hamad".
    [[gnu::noinline]] bool name_particle(const Word& w) const
    {
        const bool after_van = w.begin >= 4 && s_.text().substr(w.begin - 4, 4) == "van ";
        return particle_at(w.begin, after_van ? 1 : 2);
    }

    [[gnu::noinline]] bool particle_at(std::size_t begin, int depth) const
    {
        // "de" and "da" only second ("van de Velde"): first they are Turkish ("Ali de Geldi").
        static constexpr std::string_view kParticles[]
            = { "van", "von", "der", "den", "ter", "ten", "bin", "ibn", "abu", "al", "el", "dos", "del", "de", "da" };
        const std::string_view t = s_.text();
        const char first = t[begin];
        if (first != 'v' && first != 'd' && first != 't' && first != 'b' && first != 'i' && first != 'a' && first != 'e')
            return false;
        // A particle is two or three plain letters and a space: only those of the word's own
        // length are compared.
        std::size_t len = 0;
        while (len < 4 && begin + len < t.size() && static_cast<unsigned char>(t[begin + len] - 'a') < 26)
            ++len;
        if (len < 2 || len > 3 || begin + len + 1 >= t.size() || t[begin + len] != ' ')
            return false;
        for (const std::string_view k : kParticles) {
            const std::size_t end = begin + k.size();
            if (k.size() != len || (depth > 1 && k.size() == 2 && k[0] == 'd') || t.substr(begin, k.size()) != k)
                continue;
            if (is_upper(decode_at(t, end + 1).cp) || (depth > 1 && particle_at(end + 1, depth - 1)))
                return true;
        }
        return false;
    }

    // "Jawad isimli arkadaşı", "Kemal adlı şahıs": "named" with a word for a person after it
    // (not "Pera isimli restoran").
    [[gnu::noinline]] bool names_a_person_after(const Word& w) const
    {
        const std::string_view k = s_.text().substr(w.begin, w.end - w.begin);
        if (k.size() < 5 || k.size() > 11)
            return false;
        if (k != "isimli" && k != "adlı" && k != "adında" && k != "isminde" && k != "adındaki" && k != "ismindeki")
            return false;
        const Skeleton after = s_.next_word_skeleton(w.next);
        for (const std::string_view p : { "arkadas", "sahis", "sahs", "kisi", "kadin", "adam", "cocu", "isci", "tanik",
                 "musteri", "kiz", "oglan", "genc", "komsu", "akraba", "kuzen", "yegen", "calisan", "personel",
                 "sofor", "usta", "ogrenci", "hasta", "bey", "hanim" })
            if (after.starts_with(p))
                return true;
        return false;
    }

    // "ve Zeliha oğlu": a capitalised word, then "oğlu" or "kızı".
    bool parents_ahead(std::size_t pos) const
    {
        while (pos < s_.size() && horizontal_space(s_[pos]))
            ++pos;
        if (pos >= s_.size() || !is_upper(decode_at(s_.text(), pos).cp))
            return false;
        std::size_t end = 0;
        s_.next_word_skeleton(pos, &end);
        const Skeleton after = s_.next_word_skeleton(end);
        return after == "oglu" || after == "kizi";
    }

    static bool is_label(Keyword kw)
    {
        return kw != Keyword::None && kw != Keyword::AddressWeak && kw != Keyword::AddressStrong;
    }

    // ---- tables: a label in a header row ("Adı Soyadı", "Doğum Tarihi", "Plaka") speaks for
    // its column in the rows below it, however far down they are.
    static constexpr std::size_t kRoleColumn = kContextCount;

    void note_label(std::size_t what)
    {
        if (column_ < 32) {
            line_labels_[what] |= 1u << column_;
            line_has_labels_ = true;
        }
    }

    // A tab run or "|" at i separates cells; the next cell starts at the first character after it.
    [[gnu::noinline]] void on_cell_separator(std::size_t i)
    {
        if (i < separator_until_)
            return; // the rest of a run of tabs
        std::size_t p = i + 1;
        while (p < s_.size() && (s_[p] == '\t' || s_[p] == ' '))
            ++p;
        separator_until_ = p;
        ++column_;
        ++line_cells_;
        on_cell_start(p);
    }

    // A row ends: a row of labels without colons heads a table ("Adı Soyadı<TAB>Doğum
    // Tarihi"); "DAVACI<TAB>: …" is a labelled line, not a header. A line without cells
    // ends the table.
    void on_row_end(std::size_t next_line)
    {
        // A row with longer numbers in it holds values ("2  Mert Kaya  Oğlu  17.10.1974"), even
        // when a word in it could be a label.
        if (line_cells_ > 0 && !line_colon_ && line_has_labels_ && !line_digits_) {
            table_columns_ = line_labels_;
            in_table_ = true;
        } else if (line_cells_ == 0) {
            in_table_ = false;
        }
        if (line_has_labels_)
            line_labels_ = {};
        line_has_labels_ = false;
        line_cells_ = 0;
        line_colon_ = false;
        line_digits_ = false;
        column_ = 0;
        on_cell_start(next_line);
    }

    void on_space_run(std::size_t i)
    {
        std::size_t p = i;
        while (p < s_.size() && horizontal_space(s_[p]))
            ++p;
        // Indentation is no cell boundary, nor are spaces at the line's end.
        if (p >= s_.size() || s_[p] == '\n' || s_[p] == '\r' || i == 0 || s_[i - 1] == '\n')
            return;
        addresses_.on_column_gap(i);
        // A column gap ends a name ("Oktay Berk Sezer   Ece Naz Tokgöz", "Samira Haddad   LB"),
        // and the words of the cell before it name no street of the next one ("Zerrin Kalaycı
        // Kurtuluş Mah.").
        names_.flush();
        addresses_.reset_before();
        on_cell_separator(i);
    }

    void on_cell_start(std::size_t pos)
    {
        if (!in_table_)
            return;
        for (std::size_t c = 0; c < kContextCount; ++c) {
            if (table_columns_[c] == 0)
                continue;
            if (column_ < 32 && (table_columns_[c] >> column_) & 1u)
                s_.arm(static_cast<Context>(c), pos);
            else
                s_.disarm(static_cast<Context>(c));
        }
        if (column_ < 32 && (table_columns_[kRoleColumn] >> column_) & 1u)
            names_.set_role(pos);
    }

    [[gnu::always_inline]] inline void on_punctuation(std::size_t i, char c)
    {
        if (c == ' ')
            return;
        line_colon_ = line_colon_ || c == ':';
        birth_question_ = birth_question_ || (c == '?' && birth_label_words_ <= 8);
        if (c == '.' && names_.on_initial_dot(i))
            return;
        names_.flush();
        if (c == '|') [[unlikely]]
            on_cell_separator(i);
        if (c == '\t') { // columns: a tab ends a name, not an address
            // A label reaches across the tabs only to its colon ("DAVACI\t\t: …"), not into
            // the next column of a table.
            std::size_t p = i + 1;
            while (p < s_.size() && horizontal_space(s_[p]))
                ++p;
            if (p >= s_.size() || s_[p] != ':')
                names_.cancel_role();
            on_cell_separator(i);
            return;
        }
        if (c == '.' || c == '!' || c == '?' || c == ';')
            names_.on_sentence_mark(i);
        if (identifiers_.in_passport_sentence() && sentence_ends_at(i, c)) {
            identifiers_.end_sentence(i, c == '?');
            s_.disarm(kPassport);
        }
        if (c == '\n' || c == '\r')
            on_line_end(i, c);
        addresses_.on_mark(i, c, last_number_end_ == i);
    }

    // Once per line: kept out of on_punctuation so that stays small.
    [[gnu::noinline]] void on_line_end(std::size_t i, char c)
    {
        names_.cancel_role();
        if (identifiers_.awaits_answer())
            identifiers_.end_line(i);
        // A birth label reaches onto the next line only when its value has not come yet
        // ("Doğum Tarihi:" and the date below it), not past a sentence about something else.
        if (s_.armed(kBirth, i) && (birth_label_number_ || birth_label_words_ >= 3)) {
            // A question for the date ("doğum tarihini yazar mısınız?") is answered on the
            // next line, as in a chat: the label reaches one line further.
            if (birth_question_ && !birth_label_number_)
                s_.arm(kBirth, i + 1);
            else
                s_.disarm(kBirth);
            birth_question_ = false;
        }
        if (c == '\n')
            on_row_end(i + 1);
        // "Adres:" at a line's end: the address may stand on the next line.
        if (address_label_ != kNone && s_.text().find_first_not_of(" \t:", address_label_) < i)
            address_label_ = kNone;
    }

    // A full stop before a space or line end, or an empty line. The dot of an abbreviation
    // ("No.", "Av.", "T.C.") ends nothing.
    bool sentence_ends_at(std::size_t i, char c) const
    {
        std::size_t p = i + 1;
        if (c == '.' || c == '!' || c == '?') {
            if (p < s_.size() && s_[p] != ' ' && s_[p] != '\n' && s_[p] != '\r')
                return false;
            return c != '.' || i - s_.word_start_before(i) > 3;
        }
        if (c != '\n')
            return false;
        while (p < s_.size() && (horizontal_space(s_[p]) || s_[p] == '\r'))
            ++p;
        return p >= s_.size() || s_[p] == '\n';
    }

    std::size_t on_at(std::size_t at)
    {
        on_punctuation(at, '@');
        const std::size_t end = identifiers_.on_at(at);
        if (end == kNone)
            return at + 1;
        after_value();
        return end;
    }

    std::size_t on_number(std::size_t first, std::size_t plus)
    {
        birth_label_number_ = true;
        if (address_label_ != kNone) {
            if (!addresses_.open())
                addresses_.open_after_label(first);
            address_label_ = kNone;
        }
        names_.flush();
        std::size_t run_end = first;
        while (run_end < s_.size() && ascii_digit(s_[run_end]))
            ++run_end;
        // A number of three digits or more is a value (so is a date or an identifier found
        // below); a header has at most "Taraf 2".
        line_digits_ = line_digits_ || run_end - first >= 3;
        const std::size_t start = plus != kNone ? plus : first;
        const char32_t before = start > 0 && static_cast<unsigned char>(s_[start - 1]) < 0x80
            ? static_cast<char32_t>(s_[start - 1])
            : s_.code_point_before(start);
        const bool inside_word = is_letter(before) || is_digit(before);
        const bool inside_number
            = start >= 2 && (s_[start - 1] == '.' || s_[start - 1] == ',') && ascii_digit(s_[start - 2]);
        if (!inside_word && !inside_number) {
            const Number number = s_.read_number(first, plus);
            NumberSink sink(s_, number);
            identifiers_.on_number(number, sink);
            find_phone(s_, number, sink);
            find_birth_date(s_, number, sink);
            if (sink.best_end != kNone) {
                line_digits_ = true;
                after_value();
                return sink.best_end;
            }
        }
        addresses_.on_number(first, run_end, run_end - first);
        // A number may start a street's name ("19 Mayıs Caddesi").
        addresses_.note_before(first, true);
        last_number_end_ = run_end;
        return run_end;
    }

    // Bookkeeping after a value that is neither a word nor a plain number.
    void after_value()
    {
        addresses_.close();
        addresses_.reset_before();
        last_number_end_ = kNone;
    }

    Stream s_;
    NameRecogniser names_;
    AddressRecogniser addresses_;
    IdentifierRecogniser identifiers_;
    std::size_t last_number_end_ = kNone;
    // What followed the last birth label: words and whether a number.
    std::size_t address_label_ = kNone; // an address label's end, until the next word or number
    int birth_label_words_ = 0;
    bool birth_label_number_ = false;
    bool birth_question_ = false; // the label's sentence asks for the date

    static bool is_question_word(std::string_view k)
    {
        return k == "mi" || k == "mu" || k == "misiniz" || k == "musunuz" || k == "misin" || k == "musun"
            || k == "nedir" || k == "neydi";
    }
    // Tables: the current row's column and cells, the labels seen in it (one bit per column,
    // per context, and for names), and those of the header row of the table being read.
    std::size_t column_ = 0;
    std::size_t separator_until_ = 0;
    int line_cells_ = 0;
    bool line_colon_ = false;
    bool line_digits_ = false;
    bool in_table_ = false;
    bool line_has_labels_ = false;
    std::array<std::uint32_t, kContextCount + 1> line_labels_ {};
    std::array<std::uint32_t, kContextCount + 1> table_columns_ {};
};

} // namespace

std::vector<Span> find_entities(std::string_view text, TypeSet types)
{
    return Scanner(text, types).run();
}

} // namespace saklavar::mask
