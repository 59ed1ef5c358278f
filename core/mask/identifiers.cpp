#include "identifiers.h"

#include "validators.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>

namespace saklavar::mask::scan {

std::size_t IdentifierRecogniser::on_short_or_passport_word(const Word& w)
{
    const std::size_t begin = w.begin;
    if (w.end - w.begin == 2 && ascii_upper(s_[begin]) && ascii_upper(s_[begin + 1]) && w.end < s_.size()
        && ascii_digit(s_[w.end])) {
        if (const std::size_t end = try_iban(begin); end != kNone)
            return end;
    }
    if (!w.capitalised) {
        // "pasaportuyla", "pasaportları": a passport word anywhere in the sentence.
        const std::string_view skel = w.skel();
        if (skel.starts_with("pasaport") || skel.starts_with("passport"))
            on_passport_word();
        // "pasaport no u12345678" in a message.
        else if (s_.armed(kPassport, begin) && w.end - w.begin <= 2 && w.end < s_.size() && ascii_digit(s_[w.end]))
            return try_passport(begin);
        return kNone;
    }
    const std::string_view skel = w.skel();
    if (skel.starts_with("pasaport") || skel.starts_with("passport")) {
        on_passport_word();
        return kNone;
    }
    if (s_.armed(kPassport, begin) || passport_sentence_)
        return try_passport(begin);
    // "U72381422 numaralı pasaportla": letters and digits held until the sentence says what
    // they are. A bare run of digits is too often something else.
    if (w.end - w.begin <= 2 && w.end < s_.size() && ascii_digit(s_[w.end])) {
        if (const std::size_t end = passport_end(begin); end != kNone) {
            // "Pasaportunuz nerede? Cevap: … Numarası P01234567'tür.": the answer to a
            // question about the passport names it.
            if (passport_answer_ && passport_shaped(begin, end))
                s_.add(begin, end, EntityType::PASAPORT);
            else
                pending_passports_.push_back({ begin, end });
            return end;
        }
    }
    return kNone;
}

std::size_t IdentifierRecogniser::try_iban(std::size_t begin)
{
    if (begin > 0 && is_letter(s_.code_point_before(begin)))
        return kNone;
    const int length = iban_length(s_.text().substr(begin, 2));
    if (length == 0)
        return kNone;
    // The longest IBAN has 34 characters.
    char buf[40];
    std::size_t len = 0;
    std::size_t p = begin;
    std::size_t end = kNone;
    while (p < s_.size() && static_cast<int>(len) < length) {
        const char c = s_[p];
        if (ascii_digit(c) || ascii_upper(c)) {
            buf[len++] = c;
            ++p;
            end = p;
        } else if ((c == ' ' || c == '-') && len % 4 == 0 && p + 1 < s_.size()
            && (ascii_digit(s_[p + 1]) || ascii_upper(s_[p + 1]))) {
            ++p;
        } else if (const std::size_t q = wrapped_line(p); q != kNone && len != 0) {
            p = q; // "TR37 0062 2030 1289\n      1614 3361 43" in a narrow column
        } else {
            break;
        }
    }
    if (static_cast<int>(len) != length)
        return kNone;
    if (end < s_.size() && ascii_alnum(s_[end]))
        return kNone;
    if (!is_valid_iban(std::string_view(buf, len)))
        return kNone;
    s_.add(begin, end, EntityType::IBAN);
    return end;
}

// Where a value goes on after a line break and the next line's indentation (kNone when
// no letter or digit follows).
std::size_t IdentifierRecogniser::wrapped_line(std::size_t p) const
{
    if (p < s_.size() && s_[p] == '\r')
        ++p;
    if (p >= s_.size() || s_[p] != '\n')
        return kNone;
    ++p;
    while (p < s_.size() && horizontal_space(s_[p]))
        ++p;
    return p < s_.size() && (ascii_digit(s_[p]) || ascii_upper(s_[p])) ? p : kNone;
}

std::size_t IdentifierRecogniser::passport_end(std::size_t begin) const
{
    std::size_t p = begin;
    int digits = 0;
    const bool lower = s_[begin] >= 'a' && s_[begin] <= 'z';
    while (p < s_.size() && (ascii_digit(s_[p]) || ascii_upper(s_[p]) || (lower && p == begin)))
        digits += ascii_digit(s_[p++]);
    std::size_t len = p - begin;
    // "U 1234567", "U-12345678": a letter prefix set apart, only with the passport word in reach.
    if (digits == 0 && len <= 2 && p + 1 < s_.size() && (s_[p] == ' ' || s_[p] == '-') && ascii_digit(s_[p + 1])
        && (s_.armed(kPassport, begin) || passport_sentence_)) {
        ++p;
        while (p < s_.size() && ascii_digit(s_[p]))
            ++digits, ++p;
        len = p - begin - 1;
    }
    // Passports of other countries mix letters and digits more ("C4J1K2L3M"): with the word
    // "pasaport" in reach, two digits will do.
    const bool labelled = s_.armed(kPassport, begin) || passport_sentence_;
    const int least = labelled ? 2 : 5;
    // Some countries' passports have ten characters ("N012345678"): only next to the word.
    if (len < 7 || len > (labelled ? 10u : 9u) || digits < least)
        return kNone;
    if (p < s_.size() && is_letter(decode_at(s_.text(), p).cp))
        return kNone;
    return p;
}

std::size_t IdentifierRecogniser::try_passport(std::size_t begin)
{
    const std::size_t end = passport_end(begin);
    if (end != kNone)
        s_.add(begin, end, EntityType::PASAPORT);
    return end;
}

// One or two capital letters and seven digits or more: "U12345678", "N012345678".
bool IdentifierRecogniser::passport_shaped(std::size_t begin, std::size_t end) const
{
    std::size_t p = begin;
    while (p < end && ascii_upper(s_[p]))
        ++p;
    if (p == begin || p - begin > 2 || end - p < 7)
        return false;
    for (; p < end; ++p)
        if (!ascii_digit(s_[p]))
            return false;
    return true;
}

void IdentifierRecogniser::on_passport_word()
{
    passport_sentence_ = true;
    for (const auto& [begin, end] : pending_passports_)
        s_.add(begin, end, EntityType::PASAPORT);
    pending_passports_.clear();
}

void IdentifierRecogniser::end_sentence(std::size_t pos, bool question)
{
    // A question about the passport is answered on the rest of its line, or on the next
    // line when it ends its own (a chat, a statement's "Soruldu: … Cevap: …").
    if (question && passport_sentence_) {
        passport_answer_ = true;
        question_end_ = pos;
    }
    passport_sentence_ = false;
    pending_passports_.clear();
}

void IdentifierRecogniser::end_line(std::size_t pos)
{
    if (s_[pos] == '\n' && pos > 0 && s_[pos - 1] == '\r')
        return; // the same line end as the '\r' before it
    if (question_end_ != kNone && s_.only_spaces_between(question_end_ + 1, pos)) {
        question_end_ = kNone; // the answer is on the next line
        return;
    }
    passport_answer_ = false;
    question_end_ = kNone;
}


std::size_t IdentifierRecogniser::on_at(std::size_t at)
{
    const auto local_char = [](char c) {
        return ascii_alnum(c) || c == '.' || c == '_' || c == '%' || c == '+' || c == '-';
    };
    std::size_t b = at;
    while (b > 0 && at - b < 64 && local_char(s_[b - 1]))
        --b;
    while (b < at && s_[b] == '.')
        ++b;
    if (b == at)
        return kNone;
    std::size_t p = at + 1;
    int labels = 0;
    std::size_t last_label_begin = p;
    bool last_label_alpha = false;
    while (p < s_.size()) {
        const std::size_t lb = p;
        bool alpha = true;
        while (p < s_.size() && (ascii_alnum(s_[p]) || s_[p] == '-')) {
            alpha = alpha && !ascii_digit(s_[p]) && s_[p] != '-';
            ++p;
        }
        if (p == lb)
            break;
        ++labels;
        last_label_begin = lb;
        last_label_alpha = alpha;
        if (p + 1 < s_.size() && s_[p] == '.' && ascii_alnum(s_[p + 1])) {
            ++p;
            continue;
        }
        break;
    }
    if (labels < 2 || !last_label_alpha || p - last_label_begin < 2)
        return kNone;
    if (p < s_.size() && (s_[p] == '@' || s_[p] == '_'))
        return kNone;
    s_.add(b, p, EntityType::EPOSTA);
    return p;
}
// "2023/1234 Esas", "E. 2023/1234", "Karar No: 2024/55": kept unless asked for.
std::size_t IdentifierRecogniser::try_case_file(const Number& n)
{
    const auto& g = n.groups;
    const std::size_t count = n.count;
    const std::size_t first = n.first;
    if (count < 2 || g[1].sep_before != '/' || g[0].end - g[0].begin != 4)
        return kNone;
    const int year = digits_value(s_.text().substr(g[0].begin, 4));
    const std::size_t l1 = g[1].end - g[1].begin;
    if (year < 1950 || year > 2100 || l1 < 1 || l1 > 7 || !s_.group_ends_cleanly(g[1].end))
        return kNone;
    const Skeleton after = s_.next_word_skeleton(g[1].end);
    const bool labelled = s_.armed(kCaseFile, first) || after == "e" || after == "k" || after == "esas"
        || after == "karar" || after == "d" || after == "tal" || after == "talimat";
    if (!labelled)
        return kNone;
    s_.add(first, g[1].end, EntityType::DOSYA_NO);
    return g[1].end;
}

bool IdentifierRecogniser::is_vehicle_word(std::string_view w)
{
    return w.starts_with("arac") || w.starts_with("otomobil") || w.starts_with("kamyon")
        || w.starts_with("motosiklet") || w.starts_with("otobus") || w.starts_with("minibus");
}

// "plakalı" right after, or the vehicle within the next few words ("34 ABC 123 sayılı aracın").
bool IdentifierRecogniser::vehicle_follows(std::size_t p) const
{
    for (int words = 0; words < 3; ++words) {
        std::size_t word_end = 0;
        const Skeleton w = s_.next_word_skeleton(p, &word_end);
        if (w.empty())
            return false;
        if (w.starts_with("plaka") || (words > 0 && is_vehicle_word(w)))
            return true;
        p = word_end;
    }
    return false;
}

// "34 ABC 123", "06 A 1234", "35AB1234" after or before the word "plaka".
void IdentifierRecogniser::try_plate(const Number& n, NumberSink& sink)
{
    const Group& g0 = n.groups[0];
    const std::size_t first = n.first;
    if (g0.end - g0.begin != 2)
        return;
    const int province = (s_[g0.begin] - '0') * 10 + (s_[g0.begin + 1] - '0');
    if (province < 1 || province > 81)
        return;
    std::size_t p = g0.end;
    if (p < s_.size() && (s_[p] == ' ' || s_[p] == '-'))
        ++p;
    const std::size_t lb = p;
    const bool spaced = p > g0.end;
    // Messages write plates in lower case ("34abc123"); only next to the plate word then.
    const bool lower = p < s_.size() && s_[p] >= 'a' && s_[p] <= 'z';
    while (p < s_.size() && (lower ? (s_[p] >= 'a' && s_[p] <= 'z') : ascii_upper(s_[p])) && p - lb < 4)
        ++p;
    const std::size_t letters = p - lb;
    if (letters < 1 || letters > 3)
        return;
    const std::size_t le = p;
    if (p < s_.size() && (s_[p] == ' ' || s_[p] == '-'))
        ++p;
    const bool spaced_after = p > le;
    const std::size_t db = p;
    while (p < s_.size() && ascii_digit(s_[p]) && p - db < 5)
        ++p;
    const std::size_t digits = p - db;
    const bool shape = (letters == 1 && digits == 4) || (letters == 2 && (digits == 3 || digits == 4))
        || (letters == 3 && (digits == 2 || digits == 3));
    if (!shape || !s_.group_ends_cleanly(p))
        return;
    // "34 ABC 123" and "06 BR 7731" with their groups apart have no other reading, so they
    // count without a vehicle word nearby; one letter, a compact writing or lower case need one.
    // Abbreviations that look like a plate's letters, as their letters packed into a number
    // (one to three of them), so the list is searched without comparing strings.
    static constexpr auto pack = [](std::string_view letters) {
        std::uint32_t v = 0;
        for (const char c : letters)
            v = (v << 8) | static_cast<unsigned char>(c);
        return v;
    };
    static constexpr std::uint32_t kNotPlates[] = { pack("HD"), pack("CD"), pack("HGK"), pack("CGK"), pack("AD"),
        pack("VD"), pack("DD"), pack("IDD"), pack("TL"), pack("KB"), pack("MB"), pack("GB"), pack("TB"), pack("KG"),
        pack("KM"), pack("CM"), pack("MM"), pack("NO"), pack("AB"), pack("ABD"), pack("AY"), pack("YIL"), pack("GUN"),
        pack("SAT"), pack("DK"), pack("SN") };
    const std::uint32_t code = pack(s_.text().substr(lb, letters));
    const bool plate_shape = !lower && letters >= 2 && spaced && spaced_after && (p >= s_.size() || s_[p] != '/')
        && std::find(std::begin(kNotPlates), std::end(kNotPlates), code) == std::end(kNotPlates);
    if (s_.armed(kPlate, first) || plate_shape || vehicle_follows(p))
        sink.emit(first, p, EntityType::PLAKA);
}

void IdentifierRecogniser::on_number(const Number& n, NumberSink& sink)
{
    const auto& groups = n.groups;
    const std::size_t first = n.first;
    const std::string_view g0(s_.text().data() + groups[0].begin, groups[0].end - groups[0].begin);

    // One group on its own: every identifier below has seven digits or more.
    if (g0.size() >= 7 && !n.plus
        && (groups[0].end >= s_.size() || !is_letter(decode_at(s_.text(), groups[0].end).cp))) {
        if (g0.size() == 11 && is_valid_tckn(g0))
            sink.emit(first, groups[0].end, EntityType::TCKN);
        if (g0.size() == 10 && s_.armed(kVkn, first) && is_valid_vkn(g0))
            sink.emit(first, groups[0].end, EntityType::VKN);
        if (g0.size() == 16 && s_.armed(kMersis, first))
            sink.emit(first, groups[0].end, EntityType::MERSIS);
        if (g0.size() >= 12 && g0.size() <= 19 && is_valid_card(g0))
            sink.emit(first, groups[0].end, EntityType::KART);
        if (g0.size() >= 7 && g0.size() <= 9 && (s_.armed(kPassport, first) || passport_sentence_))
            sink.emit(first, groups[0].end, EntityType::PASAPORT);
        // "751234567 numaralı pasaportla": held until the sentence says what it is.
        else if (g0.size() >= 7 && g0.size() <= 9 && n.count == 1 && s_.group_ends_cleanly(groups[0].end)
            && !s_.amount_follows(groups[0].end))
            pending_passports_.push_back({ first, groups[0].end });
    }
    // "13AB45021": passports that start with digits, then letters, only under the word.
    if (g0.size() <= 3 && n.count == 1 && !n.plus && groups[0].end < s_.size() && ascii_upper(s_[groups[0].end])
        && (s_.armed(kPassport, first) || passport_sentence_)) {
        std::size_t p = first;
        int digits = 0;
        while (p < s_.size() && (ascii_digit(s_[p]) || ascii_upper(s_[p])))
            digits += ascii_digit(s_[p++]);
        if (p - first >= 7 && p - first <= 10 && digits >= 5
            && (p >= s_.size() || !is_letter(decode_at(s_.text(), p).cp))) {
            sink.emit(first, p, EntityType::PASAPORT);
            return;
        }
    }
    if (n.plus)
        return;

    if (n.count > 1) {
        // A TCKN in groups ("286-091-390-20") or wrapped onto the next line.
        for (std::size_t k = 1; k < n.count && n.boundary[k] <= 11; ++k) {
            const char sep = groups[k].sep_before;
            if ((sep != ' ' && sep != '-' && sep != '\n') || groups[k].end - groups[k].begin < 2)
                break;
            if (n.boundary[k] == 11 && is_valid_tckn(n.digits().substr(0, 11))
                && s_.group_ends_cleanly(groups[k].end))
                sink.emit(first, groups[k].end, EntityType::TCKN);
        }
        // Payment cards written in groups: one separator kind, 12–19 digits.
        for (std::size_t k = n.count; k-- > 1;) {
            bool same = true;
            for (std::size_t q = 1; q <= k; ++q)
                same = same && groups[q].sep_before == groups[1].sep_before
                    && (groups[q].sep_before == ' ' || groups[q].sep_before == '-');
            if (!same || n.boundary[k] < 12 || n.boundary[k] > 19)
                continue;
            if (is_valid_card(n.digits().substr(0, n.boundary[k]))
                && s_.group_ends_cleanly(groups[k].end)) {
                sink.emit(first, groups[k].end, EntityType::KART);
                break;
            }
        }
        // MERSİS in four groups of four.
        if (n.count >= 4 && s_.armed(kMersis, first) && n.boundary[3] == 16
            && groups[0].end - groups[0].begin == 4 && n.boundary[1] == 8 && n.boundary[2] == 12
            && s_.group_ends_cleanly(groups[3].end)) {
            sink.emit(first, groups[3].end, EntityType::MERSIS);
        }
    }
    // Both need a particular first group: four digits and a slash, or a province's two digits.
    const std::size_t len0 = groups[0].end - groups[0].begin;
    if (len0 == 4 && n.count >= 2 && groups[1].sep_before == '/') {
        if (const std::size_t e = try_case_file(n); e != kNone)
            sink.extend(e);
    }
    if (len0 == 2)
        try_plate(n, sink);
}

} // namespace saklavar::mask::scan
