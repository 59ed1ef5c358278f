#pragma once
// Identifiers checked by their own rules: TCKN, VKN, MERSİS, payment cards, IBAN,
// passports, plates, e-mail addresses and (when asked for) case-file numbers.
#include <cstddef>
#include <utility>
#include <vector>

#include "scan_stream.h"

namespace saklavar::mask::scan {

class IdentifierRecogniser {
public:
    explicit IdentifierRecogniser(Stream& s)
        : s_(s)
    { }

    // An IBAN ("TR33 …") or a labelled passport starting with this word: the end of the
    // value, kNone when there is none.
    std::size_t on_word(const Word& w)
    {
        // Most words are no passport word, stand outside a passport's reach and are not two
        // letters before a digit ("TR33", "U1234567"): nothing starts with them.
        if (!(w.skel_len >= 8 && w.skel_buf[0] == 'p')
            && !(w.capitalised && (passport_sentence_ || s_.armed(kPassport, w.begin)))
            && (w.end - w.begin > 2 || w.end >= s_.size() || !ascii_digit(s_[w.end])))
            return kNone;
        return on_short_or_passport_word(w);
    }
    // The end of an e-mail address around the '@' at pos, kNone when there is none.
    std::size_t on_at(std::size_t at);
    void on_number(const Number& n, NumberSink& sink);
    // A sentence or a list ended at pos: a passport word no longer reaches across, unless
    // the sentence asked for the passport and this is the answer.
    void end_sentence(std::size_t pos, bool question);
    // A line ended at pos.
    void end_line(std::size_t pos);
    bool awaits_answer() const { return passport_answer_; }
    // Whether a sentence end would change anything (most of the time it would not).
    bool in_passport_sentence() const
    {
        return passport_sentence_ || !pending_passports_.empty() || s_.armed(kPassport, 0) || s_.passport_armed();
    }

private:
    std::size_t on_short_or_passport_word(const Word& w);
    void on_passport_word();
    std::size_t passport_end(std::size_t begin) const;
    bool passport_shaped(std::size_t begin, std::size_t end) const;
    std::size_t wrapped_line(std::size_t p) const;
    static bool is_vehicle_word(std::string_view w);
    bool vehicle_follows(std::size_t p) const;
    std::size_t try_iban(std::size_t begin);
    std::size_t try_passport(std::size_t begin);
    std::size_t try_case_file(const Number& n);
    void try_plate(const Number& n, NumberSink& sink);

    Stream& s_;
    bool passport_sentence_ = false;
    bool passport_answer_ = false; // after a question about the passport, on its line
    std::size_t question_end_ = kNone;
    std::vector<std::pair<std::size_t, std::size_t>> pending_passports_;
};

} // namespace saklavar::mask::scan
