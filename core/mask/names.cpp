#include "names.h"

namespace saklavar::mask::scan {
namespace {

constexpr std::size_t kRoleReach = 32;

} // namespace

void NameRecogniser::set_role(std::size_t label_end)
{
    flush();
    role_until_ = label_end + kRoleReach;
    role_word_end_ = label_end;
}

void NameRecogniser::flush(bool before_role_after)
{
    if (run_.empty())
        return;
    evaluate_run(before_role_after);
    run_.clear();
}

void NameRecogniser::evaluate_run(bool before_role_after)
{
    const std::size_t first_begin = run_.front().begin;
    const bool after_role = role_until_ != 0 && first_begin <= role_until_;
    role_until_ = 0;
    const bool sentence_start = s_.sentence_starts_before(first_begin);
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
        const bool month_here = (f & kMonth) && (w.after_number || s_.number_follows(w.next));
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
        s_.add(run_[0].begin, run_[m - 1].end, EntityType::KISI);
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
            s_.add(run_[from].begin, run_[e - 1].end, EntityType::KISI);
        first_segment = false;
        k = e;
    }
}
// A firm's name rather than a person's: a company word within the next few words.
bool NameRecogniser::company_follows(std::size_t pos) const
{
    std::size_t p = pos;
    for (int words = 0; words < 5 && p < s_.size();) {
        const char c = s_[p];
        if (c == '\n' || c == '\t' || c == ',' || c == ';' || c == '(' || c == ':')
            return false;
        const Decoded d = decode_at(s_.text(), p);
        if (!is_letter(d.cp)) {
            p += d.size;
            continue;
        }
        // Firm names are capitalised words joined by "ve"; a plain word ends the search.
        if (!is_upper(d.cp) && c != 'v')
            return false;
        std::string skel;
        while (p < s_.size()) {
            const Decoded e = decode_at(s_.text(), p);
            if (!is_letter(e.cp)) {
                // "A.Ş." reads as one word.
                if (s_[p] == '.' && skel.size() == 1 && p + 1 < s_.size()) {
                    const Decoded f = decode_at(s_.text(), p + 1);
                    if (is_letter(f.cp)
                        && (p + 1 + f.size >= s_.size()
                            || !is_letter(decode_at(s_.text(), p + 1 + f.size).cp))) {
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
} // namespace saklavar::mask::scan
