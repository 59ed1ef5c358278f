#pragma once
// Person names (KISI): runs of capitalised words read as a whole, with role labels before
// them ("DAVACI", "Av.") and "Bey"/"Hanım" after them.
#include <cstddef>
#include <vector>

#include "scan_stream.h"

namespace saklavar::mask::scan {

class NameRecogniser {
public:
    explicit NameRecogniser(Stream& s)
        : s_(s)
    { }

    // A capitalised word joins the current run.
    void push(Word&& w) { run_.push_back(std::move(w)); }
    // Ends the run and decides which of its words name people. before_role_after: "Bey" or
    // "Hanım" follows the run.
    void flush(bool before_role_after = false);
    // A role label ("DAVACI", "Av.") ends at label_end: a name may follow.
    void set_role(std::size_t label_end);
    // A lower-case word or a sentence end: the label did not introduce a name.
    void cancel_role() { role_until_ = 0; }
    // A sentence mark at pos; the dot of an abbreviated label ("Av.", "Sn.") keeps it.
    void on_sentence_mark(std::size_t pos)
    {
        if (pos != role_word_end_)
            role_until_ = 0;
    }

private:
    void evaluate_run(bool before_role_after);
    bool company_follows(std::size_t pos) const;

    Stream& s_;
    std::vector<Word> run_;
    std::size_t role_until_ = 0;
    std::size_t role_word_end_ = kNone;
};

} // namespace saklavar::mask::scan
