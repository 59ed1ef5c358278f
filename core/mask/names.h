#pragma once
// Person names (KISI): runs of capitalised words read as a whole, with role labels before
// them ("DAVACI", "Av.") and "Bey"/"Hanım" after them.
#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <functional>
#include <unordered_set>
#include <vector>

#include "lexicon.h"
#include "scan_stream.h"

namespace saklavar::mask::scan {

class NameRecogniser {
public:
    explicit NameRecogniser(Stream& s)
        : s_(s)
    { }

    // A capitalised word joins the current run.
    void push(Word&& w)
    {
        flush_lower();
        if (w.suffixed && w.skel_len <= 2)
            join_after_apostrophe(w);
        run_.push_back(std::move(w));
    }
    // Ends the run and decides which of its words name people. before_role_after: "Bey" or
    // "Hanım" follows the run.
    void flush(bool before_role_after = false)
    {
        flush_caps(before_role_after);
        flush_lower(before_role_after);
    }
    // A role label ("DAVACI", "Av.") ends at label_end: a name may follow.
    // capital: the label was capitalised ("DAVACI", "Sayın"), not a noun in running text.
    void set_role(std::size_t label_end, bool capital = true);
    // A lower-case word or a sentence end: the label did not introduce a name.
    void cancel_role() { role_until_ = 0; }
    // A sentence mark at pos; the dot of an abbreviated label ("Av.", "Sn.") keeps it.
    void on_sentence_mark(std::size_t pos)
    {
        if (pos != role_word_end_)
            role_until_ = 0;
    }

    // A dot at pos right after a one-letter capital word of the run makes it an initial.
    // True when the name may go on after it ("A. Yılmaz"), so the run stays open.
    bool on_initial_dot(std::size_t pos);
    // A lower-case word: informal text writes names in lower case ("ahmet yılmaz"). True
    // when the word was taken as (part of) a name.
    bool on_lower_word(const Word& w)
    {
        // Most lower-case words are nothing to a name: with no run open, no label a kin name
        // could follow and no trace of a name in the word, answer here without the full rules.
        if (run_.empty() && lower_begin_ == kNone && lower_given_end_ == kNone && (role_until_ == 0 || !role_capital_)
            && (w.shape_only
                || ((w.skel_len < 3 || (!s_.may_be_person(w.hash) && !may_be_name_hash(w.hash)))
                    && (!may_end_in_name_ending(w.skel()) || !stem_may_be_name(w.skel()))))) {
            lower_given_begin_ = kNone;
            return false;
        }
        return on_lower_word_rules(w);
    }
    // Ends a pending lower-case name; before_role_after: "bey" or "hanım" follows it.
    void flush_lower(bool before_role_after = false)
    {
        if (lower_begin_ != kNone || lower_given_end_ != kNone)
            flush_lower_pending(before_role_after);
    }
    bool has_run() const { return !run_.empty() || lower_begin_ != kNone || lower_given_end_ != kNone; }

private:
    enum class Follows { Nothing, Company, NamedAfter };
    void flush_caps(bool before_role_after)
    {
        if (!run_.empty())
            flush_run(before_role_after);
    }
    void flush_run(bool before_role_after);
    void flush_lower_pending(bool before_role_after);
    bool on_lower_word_rules(const Word& w);
    // The word less a case ending ("ayşe-nin", "erol-un") passes a name filter: a given name
    // or a person named before. Cheap, and false for most words with such an ending.
    bool stem_may_be_name(std::string_view skel) const
    {
        std::size_t stems[2];
        const std::size_t count = skel.size() < Word::kSkelCap ? name_stem_lengths(skel, stems) : 0;
        for (std::size_t k = 0; k < count; ++k) {
            const std::uint32_t h = skeleton_hash(skel.substr(0, stems[k]));
            if (may_be_given_name_hash(h) || s_.may_be_person(h))
                return true;
        }
        return false;
    }
    bool suffixed_name(const Word& w);
    void join_after_apostrophe(Word& w) const;
    bool unknown_lower_name(const Word& w) const;
    bool kin_role() const;
    bool joined_to_capital(std::size_t pos) const;
    bool after_closing() const;
    bool abbreviation(std::size_t k) const;
    std::size_t particles(std::size_t from, std::size_t to) const;
    bool citizenship_follows() const;
    bool plural(std::size_t k) const;
    bool case_ending(std::size_t k, const std::array<bool, 16>& ordinary) const;
    void evaluate_run(bool before_role_after);
    Follows what_follows(std::size_t pos) const;
    bool line_of_its_own() const;
    bool speaker() const;
    bool identity_follows(std::size_t pos) const;
    void emit(std::size_t from, std::size_t to);
    void emit_people(std::size_t from, std::size_t to, const std::array<bool, 16>& first_name);
    void remember(std::string_view skel);
    bool known_person_word(std::string_view skel) const;

    Stream& s_;
    std::vector<Word> run_;
    std::size_t role_until_ = 0;
    std::size_t role_word_end_ = kNone;
    bool role_capital_ = true;
    // Skeletons of the words of every person named so far in this text.
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view v) const { return std::hash<std::string_view> {}(v); }
    };
    std::unordered_set<std::string, Hash, std::equal_to<>> people_;
    // A lower-case name being read: its extent, its word count and whether its first word
    // is enough on its own (a known given name or a person named before).
    std::size_t lower_begin_ = kNone;
    std::size_t lower_end_ = 0;
    std::size_t lower_words_ = 0;
    bool lower_alone_ok_ = false;
    // The last lower-case word when it may be a given name, for "zafer beyle".
    std::size_t lower_given_begin_ = kNone;
    std::size_t lower_given_end_ = kNone;
};

} // namespace saklavar::mask::scan
