#include "names.h"

#include <algorithm>
#include <string>

namespace saklavar::mask::scan {
namespace {

constexpr std::size_t kRoleReach = 32;

} // namespace

void NameRecogniser::set_role(std::size_t label_end, bool capital)
{
    flush();
    role_capital_ = capital;
    role_until_ = label_end + kRoleReach;
    role_word_end_ = label_end;
}

void NameRecogniser::flush_run(bool before_role_after)
{
    evaluate_run(before_role_after);
    run_.clear();
}

// "O'Connor", "D'Angelo", "N'Diaye": a capital after the apostrophe, then lower case, is the
// rest of a foreign name, not a Turkish ending (which is written in lower case, or in
// capitals throughout: "YILMAZ'A").
void NameRecogniser::join_after_apostrophe(Word& w) const
{
    std::size_t p = w.end + (s_[w.end] == '\'' ? 1 : 3);
    std::size_t size = 0;
    if (!s_.letter_at(p, size).upper || p + size >= w.next)
        return;
    std::size_t second = 0;
    const LetterInfo after = s_.letter_at(p + size, second);
    if (!after.letter || after.upper)
        return;
    while (p < w.next) {
        const LetterInfo li = s_.letter_at(p, size);
        if (li.skel)
            w.push(li.skel);
        p += size;
    }
    w.end = w.next;
    w.suffixed = false;
    w.all_upper = false;
    w.hash = skeleton_hash(w.skel());
    w.info = word_info(w.skel(), w.hash);
}

bool NameRecogniser::on_initial_dot(std::size_t pos)
{
    if (run_.empty())
        return false;
    Word& w = run_.back();
    if (w.end != pos || w.skel_len != 1 || !w.capitalised || w.end - w.begin > 2)
        return false;
    // "T.C.": letters joined by dots are an abbreviation.
    if (pos + 1 < s_.size() && is_letter(decode_at(s_.text(), pos + 1).cp))
        return false;
    if (w.begin > 0 && s_[w.begin - 1] == '.')
        return false;
    w.initial = true;
    // Another capitalised word follows: keep reading ("A. Yılmaz").
    const std::size_t next = pos + 1;
    return next + 1 < s_.size() && s_[next] == ' ' && is_upper(decode_at(s_.text(), next + 1).cp);
}

bool NameRecogniser::on_lower_word_rules(const Word& w)
{
    flush_caps(false);
    const std::string_view skel = w.skel();
    const bool adjacent = lower_begin_ != kNone && w.begin == lower_end_ + 1 && s_[lower_end_] == ' ';
    const bool known = w.skel_len >= 3 && !w.shape_only && s_.may_be_person(w.hash) && known_person_word(skel);
    if (!known && !adjacent && !w.shape_only && may_end_in_name_ending(skel) && !may_be_name_hash(w.hash)
        && suffixed_name(w))
        return true;
    if (w.skel_len < 3 || w.shape_only || !(known || adjacent || may_be_name_hash(w.hash))) {
        // "babam şervan aslan", "annem zilan": right after a kin word, as people write of their
        // family, a lower-case word no dictionary knows is the name, even one missing from the
        // given names.
        if (!adjacent && role_until_ != 0 && role_capital_ && role_word_end_ != kNone && w.begin == role_word_end_ + 1
            && s_[role_word_end_] == ' ' && kin_role() && unknown_lower_name(w)) {
            flush_lower();
            s_.want_next_word(true);
            lower_begin_ = w.begin;
            lower_end_ = w.end;
            lower_words_ = 1;
            lower_alone_ok_ = true;
            lower_given_begin_ = lower_given_end_ = kNone;
            if (w.suffixed)
                flush_lower();
            return true;
        }
        flush_lower();
        lower_given_begin_ = lower_given_end_ = kNone;
        return false;
    }
    const WordInfo info = word_info(skel);
    const unsigned f = info.flags;
    const bool plain = info.keyword == Keyword::None && !(f & (kStopWord | kInstitutionWord | kPlace | kProvince));
    // A surname after a lower-case given name: any proper noun, even one that is also an
    // ordinary word ("ahmet yılmaz"), or a district, as many surnames are ("songül keskin");
    // not a given name that is an everyday word ("eda umut etme").
    const bool surname = info.keyword == Keyword::None && !(f & (kStopWord | kInstitutionWord | kProvince))
        && ((f & kProperNoun) || known)
        && (known || !(f & kGivenName) || !(f & kOrdinary) || (f & (kSurnameToo | kRarelyAWord)));
    if (adjacent && lower_words_ < 3 && surname) {
        lower_end_ = w.end;
        ++lower_words_;
        if (lower_words_ == 3)
            s_.want_next_word(false);
        if (w.suffixed)
            flush_lower();
        return true;
    }
    flush_lower();
    lower_given_begin_ = (f & kGivenName) && plain ? w.begin : kNone;
    lower_given_end_ = lower_given_begin_ == kNone ? kNone : w.end;
    // An ending after an apostrophe marks a proper noun ("umut'la", "deniz'e"): a given name
    // written so is the person, even when it is an everyday word too.
    const bool given = (f & kGivenName) && (!(f & kOrdinary) || (f & kRarelyAWord) || w.suffixed);
    const bool proper_only = (f & kProperNoun) && !(f & kOrdinary);
    if (plain && (given || known || proper_only)) {
        s_.want_next_word(true);
        lower_begin_ = w.begin;
        lower_end_ = w.end;
        lower_words_ = 1;
        lower_alone_ok_ = given || (known && !(f & kOrdinary));
        if (w.suffixed)
            flush_lower();
        return true;
    }
    return lower_given_begin_ != kNone; // held for a "bey" or "hanım" that may follow
}

// The role word before the current word is one's own kin: "babam", "eşim", "kardeşim".
bool NameRecogniser::kin_role() const
{
    const std::size_t b = s_.word_start_before(role_word_end_, 24);
    const std::string k = skeleton(s_.text().substr(b, role_word_end_ - b));
    static constexpr std::string_view kKin[] = { "annem", "babam", "esim", "kardesim", "ablam", "abim", "agabeyim",
        "oglum", "kizim", "teyzem", "dayim", "amcam", "halam", "kuzenim", "yegenim", "kayinvalidem", "kayinpederim",
        "enistem", "yengem", "torunum", "nisanlim", "kocam", "karim", "dedem", "ninem", "anneannem", "babaannem" };
    for (const std::string_view c : kKin)
        if (k == c)
            return true;
    return false;
}

// A lower-case word that may be a name no list has: three letters or more, no word any
// dictionary knows (not even with an ending stripped), and not shaped like a verb or a
// plural or a case ending ("geliyor", "gitmiş", "bunlar", "whatsapptan").
bool NameRecogniser::unknown_lower_name(const Word& w) const
{
    if (w.end - w.begin < 3 || w.end - w.begin > 3 * Word::kSkelCap / 2)
        return false;
    const std::string skel = skeleton(s_.text().substr(w.begin, w.end - w.begin));
    if (skel.size() < 3 || skel.size() > 16)
        return false;
    static constexpr std::string_view kVerbal[] = { "yor", "yordu", "mis", "mus", "cak", "cek", "dir", "dur", "tir",
        "tur", "lar", "ler", "sin", "sun", "yim", "yum", "dik", "duk", "tik", "tuk", "mak", "mek", "di", "du", "ti",
        "tu", "ca", "ce", "ki", "tan", "ten", "dan", "den", "nda", "nde", "caz", "cez", "arak", "erek", "ken",
        "ip", "up", "madan", "meden", "inca", "ince", "unca", "unce", "sa", "se", "min", "mun", "nin", "nun", "yla", "yle" };
    for (const std::string_view e : kVerbal)
        if (skel.size() >= e.size() + 2 && skel.ends_with(e))
            return false;
    // Pronouns and chat spellings the dictionaries lack.
    static constexpr std::string_view kChat[] = { "onu", "bunu", "sunu", "malesef", "bisey", "birsey", "hersey",
        "hicbirsey", "heryerde", "naber", "nerde", "burda", "orda", "surda", "napcan", "napiyo", "tmm", "slm",
        "mrb", "bnm", "sen", "ben" };
    for (const std::string_view c : kChat)
        if (skel == c)
            return false;
    const WordInfo info = word_info(skel);
    return info.keyword == Keyword::None
        && !(info.flags
            & (kOrdinary | kStopWord | kInstitutionWord | kPlace | kProvince | kMonth | kCompanyWord
                | kNamedAfterHead));
}

// "ayşenin kardeşi", "erolun hanımı", "edacım": a given name that is no ordinary word (or a
// person named before) with an ending written on without an apostrophe, as chats do.
bool NameRecogniser::suffixed_name(const Word& w)
{
    const std::string_view skel = w.skel();
    std::size_t stems[2];
    const std::size_t count = skel.size() < Word::kSkelCap ? name_stem_lengths(skel, stems) : 0;
    // The cheap filters first: most words with such an ending are no name at all.
    if (!stem_may_be_name(skel))
        return false;
    std::string_view stem;
    for (std::size_t k = 0; k < count; ++k) {
        const std::string_view candidate = skel.substr(0, stems[k]);
        const std::uint32_t h = skeleton_hash(candidate);
        const bool known = s_.may_be_person(h) && known_person_word(candidate);
        const WordInfo info = word_info(candidate);
        const unsigned f = info.flags;
        // Read another way the word is an ordinary one: "eşi-nin", not "Esin-in".
        // (Words the dictionaries know only with an ending stripped do not count: "serka".)
        const bool word = (f & kOrdinary) && !(f & kInflected);
        if ((word || info.keyword != Keyword::None) && !(f & kGivenName) && !known)
            return false;
        if (!known && !may_be_given_name_hash(h))
            continue;
        const bool given = (f & kGivenName) && (!(f & kOrdinary) || (f & kRarelyAWord));
        if (stem.empty() && (given || known) && !(f & (kStopWord | kInstitutionWord | kPlace | kProvince)))
            stem = candidate;
    }
    if (stem.empty())
        return false;
    // The whole word may be an ordinary one of its own ("selin", "emin"); one the dictionaries
    // know only by stripping the same ending ("keremin") is the name.
    const unsigned whole = word_info(skel).flags;
    if ((whole & (kProperNoun | kStopWord)) || ((whole & kOrdinary) && !(whole & kInflected)))
        return false;
    flush_lower();
    lower_given_begin_ = lower_given_end_ = kNone;
    s_.add(w.begin, w.end, EntityType::KISI);
    remember(stem);
    return true;
}

// "vatandaşı", "uyruklu" after the run: its last word names a country or a nationality.
bool NameRecogniser::citizenship_follows() const
{
    const Skeleton next = s_.next_word_skeleton(run_.back().next);
    return next == "vatandasi" || next == "uyruklu" || next == "uyrugunda" || next == "vatandasidir";
}

// Lower-case particles of foreign names in run_[from, to): "van der".
std::size_t NameRecogniser::particles(std::size_t from, std::size_t to) const
{
    std::size_t n = 0;
    for (std::size_t k = from; k < to; ++k)
        n += run_[k].capitalised ? 0 : 1;
    return n;
}

// A label in capitals after a name ("TCKN", "VKN"), or a two-letter country code after a
// mixed-case one ("Samira Haddad LB"); short surnames in capitals ("Ceren KARA") stay.
bool NameRecogniser::abbreviation(std::size_t k) const
{
    const std::string_view s = run_[k].skel();
    if (!run_[k].all_upper)
        return false;
    if (s == "tckn" || s == "tc" || s == "vkn" || s == "ykn" || s == "tcno")
        return true;
    bool mixed = false;
    for (const Word& w : run_)
        mixed = mixed || !w.all_upper;
    return mixed && s.size() == 2 && !(run_[k].info.flags & (kProperNoun | kGivenName | kOrdinary));
}

bool NameRecogniser::plural(std::size_t k) const
{
    const std::string_view s = run_[k].skel();
    return s.size() > 5 && (s.ends_with("lar") || s.ends_with("ler"));
}

// A common noun with a case ending after a name ("MEHTAP SÖNMEZ BEYANINDA"); a possessive
// alone may be a surname ("Rahimi"), so only locative, ablative and dative endings count.
bool NameRecogniser::case_ending(std::size_t k, const std::array<bool, 16>& ordinary) const
{
    if (!ordinary[k] || !(run_[k].info.flags & kInflected))
        return false;
    const std::string_view s = run_[k].skel();
    for (const std::string_view e : { "da", "de", "ta", "te", "na", "ne", "ya", "ye" })
        if (s.ends_with(e))
            return true;
    return s.ends_with("dan") || s.ends_with("den") || s.ends_with("tan") || s.ends_with("ten");
}

void NameRecogniser::flush_lower_pending(bool before_role_after)
{
    s_.want_next_word(false);
    std::size_t begin = kNone, end = 0;
    if (lower_begin_ != kNone && (lower_words_ >= 2 || lower_alone_ok_ || before_role_after)) {
        begin = lower_begin_;
        end = lower_end_;
    } else if (lower_begin_ == kNone && before_role_after && lower_given_end_ != kNone) {
        begin = lower_given_begin_; // "zafer beyle": an ordinary word that is also a given name
        end = lower_given_end_;
    }
    lower_begin_ = kNone;
    lower_given_begin_ = lower_given_end_ = kNone;
    if (begin == kNone)
        return;
    s_.add(begin, end, EntityType::KISI);
    const std::string skel = skeleton(s_.text().substr(begin, end - begin));
    for (std::size_t p = 0; p <= skel.size();) {
        const std::size_t q = std::min(skel.find(' ', p), skel.size());
        remember(std::string_view(skel).substr(p, q - p));
        p = q + 1;
    }
}

void NameRecogniser::emit(std::size_t from, std::size_t to)
{
    bool initials_only = true;
    for (std::size_t k = from; k < to; ++k)
        initials_only = initials_only && run_[k].initial;
    if (initials_only)
        return; // "T.C."
    s_.add(run_[from].begin, run_[to - 1].end + (run_[to - 1].initial ? 1 : 0), EntityType::KISI);
    for (std::size_t k = from; k < to; ++k)
        remember(run_[k].skel());
}

void NameRecogniser::remember(std::string_view skel)
{
    // A person is named many times in a text: a word already kept costs one lookup.
    if (skel.size() >= 3 && !people_.contains(skel)) {
        people_.insert(std::string(skel));
        s_.note_person(skel);
    }
}

bool NameRecogniser::known_person_word(std::string_view skel) const
{
    return !people_.empty() && people_.contains(skel);
}

void NameRecogniser::evaluate_run(bool before_role_after)
{
    const std::size_t first_begin = run_.front().begin;
    const bool after_role = role_until_ != 0 && first_begin <= role_until_;
    role_until_ = 0;
    const std::size_t m = run_.size();
    if (m > 16)
        return;
    // The same test as after the word rules below, for a lone word that is neither a given name
    // nor a known person, so that the commonest runs skip those rules altogether.
    if (m == 1 && !after_role && !before_role_after) {
        const Word& w = run_[0];
        const unsigned f = w.info.flags;
        const bool place = (f & kProvince) && w.suffixed;
        const bool is_given = (f & kGivenName) && w.end - w.begin >= 2 && !place;
        if (!is_given && !(s_.may_be_person(w.hash) && known_person_word(w.skel()))) {
            const bool first_name = w.initial || ((f & kProperNoun) && !(f & (kOrdinary | kPlace | kProvince)));
            const bool ordinary = (f & kOrdinary) && !(f & kProperNoun);
            if (!(first_name && !ordinary))
                return;
        }
    }

    // stop: not part of a name here; hard: never part of a name (courts, titles, provinces …);
    // ordinary: a dictionary word that is no proper noun ("Hasta", "PAYLAŞIMI");
    // first_name: a given name, or a proper noun only ("Olga", "Gülizar") that may start one.
    std::array<bool, 16> stop {}, hard {}, given {}, ordinary {}, first_name {}, known {};
    bool any_stop = false, any_hard = false, all_upper = true, surname_shape = false;
    unsigned run_flags = 0; // every word's flags together, so the rarer tests below cost one branch
    std::size_t head = m; // first word of a place named after people ("Hastanesi")
    for (std::size_t k = 0; k < m; ++k) {
        const Word& w = run_[k];
        const unsigned f = w.info.flags;
        run_flags |= f;
        // "Aydın'da" with a case ending is the province, not the person.
        const bool place = (f & kProvince) && w.suffixed;
        const bool is_given = (f & kGivenName) && w.end - w.begin >= 2 && !place;
        const bool month_here = (f & kMonth) && (w.after_number || s_.number_follows(w.next));
        known[k] = s_.may_be_person(w.hash) && known_person_word(w.skel());
        ordinary[k] = (f & kOrdinary) && !(f & kProperNoun) && !is_given && !known[k];
        first_name[k] = is_given || w.initial || ((f & kProperNoun) && !(f & (kOrdinary | kPlace | kProvince)));
        // Foreign and Turkish surnames by their shape: "Kovalenko", "Ivanova", "Karaoğlu".
        surname_shape = surname_shape || (!(f & (kProperNoun | kOrdinary)) && (f & kSurnameShape));
        // After a role label a surname may look like a place's bare head ("DAVACI: Cennet
        // Yurt"); a possessive head ("Bayramı", "Hastanesi") still names a place or a feast.
        const char last = w.skel().empty() ? 0 : w.skel().back();
        const bool possessive = last == 'i' || last == 'u' || last == 'a' || last == 'e';
        const bool head_word = (f & kNamedAfterHead)
            && !(after_role && k + 1 == m && k > 0 && (f & kProperNoun) && !(f & kInstitutionWord) && !w.suffixed
                && !possessive);
        // The last head counts: "Celal Bayar Üniversitesi Hafsa Sultan Hastanesi".
        if (head_word && k > 0)
            head = k;
        // Many surnames are also district names ("Keskin", "Çınar"): only a province or a
        // place with a case ending is never part of a name.
        // A province that ends the run right after a given name is a surname ("Levent Sakarya").
        const bool province_surname = (f & kProvince) && k > 0 && k + 1 == m && !w.suffixed
            && (run_[k - 1].info.flags & kGivenName) && !(run_[k - 1].info.flags & kProvince);
        hard[k] = month_here || (w.end - w.begin < 2 && !w.initial) || (f & kInstitutionWord) || head_word
            || (w.info.keyword != Keyword::None && !w.initial)
            || (!is_given && (f & kProvince) && !province_surname && !(k + 1 < m && !run_[k + 1].capitalised))
            || place;
        stop[k] = hard[k] || (!is_given && (f & kStopWord));
        given[k] = (is_given || known[k]) && !stop[k];
        any_stop = any_stop || stop[k];
        any_hard = any_hard || hard[k];
        all_upper = all_upper && w.all_upper;
    }
    // One capitalised word with no label before it and no "Bey" after it is a person only as a
    // given name, one named before, or a proper noun that is no common word; most such runs
    // open a sentence ("Müvekkil", "Sözleşmenin") and end here.
    if (m == 1 && !after_role && !before_role_after && !given[0] && !(first_name[0] && !ordinary[0]))
        return;
    // "Nilüfer/BURSA": a district before its province is a place, whatever stands before it.
    if (const Word& w = run_.back(); (w.info.flags & kPlace) && w.next < s_.size() && s_[w.next] == '/'
        && is_province(s_.next_word_skeleton(w.next + 1))) {
        stop[m - 1] = hard[m - 1] = any_stop = any_hard = true;
        given[m - 1] = false;
    }
    // "Bayram Kandemir Silivri 9 nolu cezaevi": a district after a full name, with a number
    // after it, is where the person is.
    // (Not a surname the run has already: "Lale Yıldırım Umut Yıldırım 0505 …".)
    const auto repeated_last = [&] {
        for (std::size_t k = 0; k + 1 < m; ++k)
            if (run_[k].skel() == run_.back().skel())
                return true;
        return false;
    };
    if (const unsigned f = run_.back().info.flags; (f & kPlace) && m >= 3 && !(f & (kGivenName | kSurnameToo))
        && s_.number_follows(run_.back().next) && !repeated_last()) {
        stop[m - 1] = hard[m - 1] = any_stop = any_hard = true;
        given[m - 1] = false;
    }
    // "Aydın Adliyesi", "Ordu Cumhuriyet Başsavcılığı": a province-named institution, not a person.
    for (std::size_t k = 0; k + 1 < m; ++k) {
        if (given[k] && hard[k + 1] && (run_[k].info.flags & kProvince)) {
            given[k] = false;
            stop[k] = hard[k] = any_stop = any_hard = true;
        }
    }
    // The name a chat shows for its writer ("Kemal Abi Ev Sahibi:", "Eda Muhasebe:", "Bülent
    // Sigorta:"): the names it starts with are the person, the rest a note on who they are.
    if (!after_role && m <= 4 && (given[0] || (first_name[0] && !ordinary[0])) && speaker()) {
        std::size_t e = 1;
        while (e < m && e < 3 && !stop[e] && !(run_[e].info.flags & kCompanyWord))
            ++e;
        emit_people(0, e, first_name);
        return;
    }
    // A company word makes the run a firm's name ("Yıldız Gıda", "Acme Ltd."), unless a title
    // follows it: "Şirket Müdürü Barış Karabulut", "İnşaat Mühendisi Halil Sarıkaya".
    for (std::size_t k = 0; (run_flags & kCompanyWord) && k < m; ++k) {
        if (!(run_[k].info.flags & kCompanyWord))
            continue;
        if (k + 1 < m && (run_[k + 1].info.flags & kStopWord) && !(run_[k + 1].info.flags & kCompanyWord)) {
            stop[k] = hard[k] = any_stop = any_hard = true;
            continue;
        }
        return;
    }
    // "I. GÖREVLENDİRME", "B. ARAŞTIRMA": an initial before common words in capitals numbers a
    // heading.
    if (run_[0].initial && m >= 2 && !after_role) {
        bool words = true;
        for (std::size_t k = 1; k < m; ++k)
            words = words && ((ordinary[k] && run_[k].all_upper) || run_[k].initial);
        if (words)
            return;
    }
    // A line of capitals that ends in a common noun with an ending is a heading ("DEĞER
    // KAYBI HESABI", "ALACAĞIN TUTARI"): a person's name ends in a surname.
    if (all_upper && m >= 2 && !after_role) {
        const unsigned fl = run_.back().info.flags;
        bool any_given = false;
        for (std::size_t k = 0; k < m; ++k)
            any_given = any_given || given[k];
        // Trades and origins in "-ci", "-li" are surnames too ("KAHVECİ", "BENLİ").
        const std::string_view last = run_.back().skel();
        const bool possessive = (last.ends_with('i') || last.ends_with('u')) && !last.ends_with("ci")
            && !last.ends_with("cu") && !last.ends_with("li") && !last.ends_with("lu");
        const bool plural = last.ends_with("lar") || last.ends_with("ler"); // "BEŞERLER" is a surname
        if (!any_given && (possessive || ((fl & kInflected) && !plural)) && (fl & kOrdinary)
            && !(fl & (kProperNoun | kGivenName)))
            return;
    }
    // "Sabiha Gökçen Havalimanı", "Sadi Konuk Eğitim ve Araştırma Hastanesi": the people's
    // names before such a head belong to the place.
    if (head < m) {
        for (std::size_t k = 0; k < head; ++k)
            stop[k] = hard[k] = true;
        any_stop = any_hard = true;
    }
    // The people the rules below find are held until the words after the run are read: a
    // firm's word or a place's head there ("… Ltd.", "… Hastanesi") takes every word of the
    // run, so nobody in it is a person. Most runs name nobody, and then that look ahead is
    // not needed at all.
    std::array<std::pair<std::uint8_t, std::uint8_t>, 16> people;
    std::size_t planned = 0;
    const auto plan = [&](std::size_t from, std::size_t to) {
        people[planned++] = { static_cast<std::uint8_t>(from), static_cast<std::uint8_t>(to) };
    };
    const auto emit_planned = [&] {
        if (planned == 0)
            return;
        // A case ending closes the name: what follows is no firm's or place's word ("Karahan'a
        // WhatsApp'tan yazdım").
        if (!run_.back().suffixed && what_follows(run_.back().next) != Follows::Nothing)
            return;
        for (std::size_t q = 0; q < planned; ++q)
            emit_people(people[q].first, people[q].second, first_name);
    };

    // Right after a role label ("DAVALI :", "Av.") the whole run is the name, unless it is
    // one ordinary word with an ending: "TANIK BEYANI", "BİLİRKİŞİ RAPORU" are headings.
    // "Hatip Görmez (T.C. Kimlik No: …)", "Hatip Görmez, TCKN …": what follows says the
    // words are a person, when no other rule took them.
    const bool may_identity = !after_role && m >= 2 && m <= 4 && !any_stop && !all_upper;
    if (after_role && !any_hard && m <= 4) {
        bool heading = true; // "İFADE TUTANAĞI": ordinary words only, one with an ending
        bool inflected = false;
        // Words the dictionaries know as ordinary, even when they are proper nouns as well
        // ("Amerikan Doları", "Türkçe"), unless they are a given name or a person named before.
        bool all_words = true;
        for (std::size_t k = 0; k < m; ++k) {
            const unsigned f = run_[k].info.flags;
            // (A common surname counts as a name: "sanık Güneş Yıldırım".)
            const bool word = (f & kOrdinary) && !(f & (kGivenName | kSurnameToo)) && !known[k];
            heading = heading && (ordinary[k] || word || (stop[k] && !given[k]));
            inflected = inflected || (f & (kInflected | kStopWord));
            all_words = all_words && (word || (stop[k] && !given[k]));
        }
        // A role noun in running text ("sanık Türkçe bilmiyor", "müvekkil Kısmi Süreli
        // çalışıyor") is followed by a name less surely than a label or a title is.
        // What stands after the name on the same line is no part of it: "Hacer Özbilgin TCKN
        // …", "MEHTAP SÖNMEZ BEYANINDA:", "Katrin Bauer-Doğan Alman vatandaşı".
        std::size_t e = m;
        // (Surnames are stop words at times: "Asil", "Alıcı".)
        // A country with a case ending is where the person is: "Anne Müller Almanya'da yaşıyor".
        const auto country = [&](std::size_t k) {
            const unsigned f = run_[k].info.flags;
            return run_[k].suffixed && (f & kStopWord) && (f & kProperNoun) && !(f & kOrdinary);
        };
        while (e > 1 && !given[e - 1] && (abbreviation(e - 1) || case_ending(e - 1, ordinary) || country(e - 1)))
            --e;
        // "Katrin Bauer-Doğan Alman vatandaşı": the nationality before it is no surname.
        if (e == m && e > 1 && (run_[e - 1].info.flags & kStopWord) && !given[e - 1] && citizenship_follows())
            --e;
        // One ordinary word alone is no name ("Tanık: Yaklaşık on metre"), unless "Bey" or
        // "Hanım" follows it ("Sayın Gündüz Bey").
        const bool one_word = e == 1 && ordinary[0] && !run_[0].initial && !before_role_after;
        if (!(heading && inflected && !before_role_after) && !(all_words && !role_capital_ && !before_role_after)
            && !one_word)
            plan(0, e);
        emit_planned();
        return;
    }

    const bool sentence_start = s_.sentence_starts_before(first_begin);
    std::size_t k = 0;
    bool first_segment = true;
    bool emitted = false;
    while (k < m) {
        if (stop[k]) {
            ++k;
            continue;
        }
        std::size_t e = k;
        while (e < m && !stop[e])
            ++e;
        const std::size_t segment_begin = k;
        // A plural before a given name says who they are ("Çocuklar Efe ile Zeynep"): names
        // are never plural.
        while (k + 1 < e && ordinary[k] && !given[k] && plural(k) && (run_[k + 1].info.flags & kGivenName))
            ++k;
        // An ordinary word before a name is a title or a role ("Kiracınız Dmitri Volkov",
        // "Kendisi Volkov"), when at least two words remain or a known person follows.
        while (k + 1 < e && ordinary[k] && !given[k] && (run_[k].info.flags & kInflected || (k == 0 && sentence_start))
            && (e - k >= 3 || known[k + 1] || (given[k + 1] && (run_[k].info.flags & kInflected))))
            ++k;
        bool has_given = false, every_ordinary = true;
        for (std::size_t q = k; q < e; ++q) {
            has_given = has_given || given[q];
            every_ordinary = every_ordinary && ordinary[q];
        }
        // A surname that is also an ordinary word ("Asil", "Alıcı") closes the run.
        // An abbreviation in capitals after a mixed-case name is a label ("Hacer Özbilgin TCKN").
        if (e + 1 == m && !hard[e] && has_given && !abbreviation(e))
            ++e;
        const bool opens_sentence = segment_begin == 0 && sentence_start && k == segment_begin;
        std::size_t from = k;
        bool take = false;
        // After a label the first words are the name, unless an institution's word follows
        // them ("Çocuk Esirgeme Kurumu").
        if (after_role && first_segment && segment_begin == 0 && e - k <= 4
            && !(e < m && (run_[e].info.flags & kInstitutionWord))) {
            take = true;
        } else if (before_role_after && e == m) {
            take = true;
            if (e - k > 3)
                from = e - 3;
            // "İşverenim Cengiz Bey", "Muhasebeci Filiz Hanım": a role before the name.
            while (from + 1 < e && ordinary[from] && !given[from])
                ++from;
            // "Müdür Bey", "Teyzemin kızı": an ordinary word alone is a title or a relation.
            take = !(ordinary[from] && !given[from]);
        } else if (has_given && e - k <= 6) {
            // A lone given name opening a sentence is too often an ordinary word ("Umut",
            // "Deniz"), unless the text already named that person; one that is nothing else
            // ("Mirasçılar: Ayten, Nermin ve Kadir") is a name.
            const unsigned fk = run_[k].info.flags;
            const bool only_a_name = (!(fk & kOrdinary) || (fk & kRarelyAWord) || run_[k].suffixed)
                && !(fk & (kPlace | kProvince)) && !run_[k].all_upper;
            take = e - k >= 2 || !opens_sentence || known[k] || (e == m && speaker()) || (e == m && only_a_name)
                || (e == m && k == 0 && line_of_its_own() && after_closing());
        } else if (!any_hard && e == m && e - k >= 2 && e - k - particles(k, e) <= 3 && !every_ordinary
            && !(all_upper && ordinary[k])) {
            // Two or three capitalised words that are no known term and end the run: a name
            // mid-sentence, and at the start of a line in capitals (signature blocks) or when
            // it starts with a proper noun ("Olga Smirnova"). Capitals that start with an
            // ordinary word are a heading ("MAL PAYLAŞIMI", "TAAHHÜT EDEN"); in mixed case a
            // dictionary word may still be a rare given name.
            // A line of capitals with no given name in it is a heading ("ARABULUCULUK
            // ANLAŞMA BELGESİ"), whatever the dictionaries know of its words.
            // At a line's start a word no dictionary or list knows before a known surname is
            // a rarer given name ("5- Rojhat Ekinci", "Dragan Petrović").
            const unsigned f0 = run_[k].info.flags, f1 = run_[k + 1].info.flags;
            const bool unknown_then_surname = e - k == 2 && !all_upper && f0 == 0
                && run_[k].info.keyword == Keyword::None && (f1 & (kProperNoun | kSurnameToo))
                && !(f1 & (kPlace | kProvince | kOrdinary | kStopWord));
            take = !opens_sentence || surname_shape || ((all_upper || first_name[k]) && !ordinary[k])
                || unknown_then_surname;
            // "Arben Hoxha ile Besnik Krasniqi": words no dictionary knows, joined to the next
            // capitalised words by "ile" or "ve", are one of two parties.
            if (!take && !all_upper && f0 == 0 && run_[k].info.keyword == Keyword::None && f1 == 0
                && run_[k + 1].info.keyword == Keyword::None && e - k == 2)
                take = joined_to_capital(run_.back().next);
            if (take && all_upper && !has_given && line_of_its_own())
                take = false;
        } else if (e - k == 1 && known[k]) {
            take = true; // "davalı Sarıoğlu": a person named earlier
        }
        if (take) {
            plan(from, e);
            emitted = true;
        }
        first_segment = false;
        k = e;
    }
    // Words no rule took, that the identity number after them shows to be a person.
    if (!emitted && may_identity && identity_follows(run_.back().next))
        plan(0, m);
    emit_planned();
}

// "ile" or "ve" at pos, then a capitalised word.
bool NameRecogniser::joined_to_capital(std::size_t pos) const
{
    std::size_t end = 0;
    const Skeleton w = s_.next_word_skeleton(pos, &end);
    if (!(w == "ile" || w == "ve") || end + 1 >= s_.size() || s_[end] != ' ')
        return false;
    std::size_t size = 0;
    return s_.letter_at(end + 1, size).upper;
}

bool NameRecogniser::identity_follows(std::size_t pos) const
{
    const std::string_view t = s_.text();
    std::size_t p = pos;
    while (p < t.size() && horizontal_space(t[p]))
        ++p;
    if (p >= t.size() || (t[p] != '(' && t[p] != ','))
        return false;
    ++p;
    while (p < t.size() && horizontal_space(t[p]))
        ++p;
    const std::string_view rest = t.substr(p, 6);
    const auto starts = [&](std::string_view a) {
        if (rest.size() < a.size())
            return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if ((rest[i] | 0x20) != a[i])
                return false;
        return true;
    };
    return starts("t.c.") || starts("tckn") || starts("tc:") || starts("tc ") || starts("tc no") || starts("kimlik");
}

// The run names who speaks or writes: "Umut: tamam" at the start of a line or after a chat
// export's time stamp ("12.03.24, 21:15 - Umut: …").
bool NameRecogniser::speaker() const
{
    std::size_t p = run_.back().next;
    while (p < s_.size() && horizontal_space(s_[p]))
        ++p;
    if (p >= s_.size() || s_[p] != ':')
        return false;
    p = run_.front().begin;
    while (p > 0 && horizontal_space(s_[p - 1]))
        --p;
    return p == 0 || s_[p - 1] == '\n' || s_[p - 1] == '-' || s_[p - 1] == ']';
}

// The line before the run ends a letter or a message: "Saygılarımla,", "Görüşmek üzere,"
// ("Deniz" under it signs it).
bool NameRecogniser::after_closing() const
{
    std::size_t p = run_.front().begin;
    while (p > 0 && horizontal_space(s_[p - 1]))
        --p;
    for (int lines = 0; lines < 2 && p > 0 && (s_[p - 1] == '\n' || s_[p - 1] == '\r'); ++lines) {
        --p;
        if (p > 0 && s_[p - 1] == '\r' && s_[p] == '\n')
            --p;
        while (p > 0 && (horizontal_space(s_[p - 1]) || s_[p - 1] == ',' || s_[p - 1] == '.' || s_[p - 1] == '!'))
            --p;
    }
    const std::size_t b = s_.word_start_before(p, 32);
    if (b == p)
        return false;
    const std::string k = skeleton(s_.text().substr(b, p - b));
    static constexpr std::string_view kClosings[] = { "saygilarimla", "saygilar", "saygilarimizla", "sevgiler",
        "sevgilerimle", "tesekkurler", "uzere", "calismalar", "regards", "sincerely", "ederim", "kalin", "selametle" };
    for (const std::string_view c : kClosings)
        if (k == c)
            return true;
    return false;
}

// The run fills its line: nothing but spaces before it, and after it at most a colon.
bool NameRecogniser::line_of_its_own() const
{
    std::size_t p = run_.front().begin;
    while (p > 0 && horizontal_space(s_[p - 1]))
        --p;
    if (p > 0 && s_[p - 1] != '\n' && s_[p - 1] != '\r')
        return false;
    p = run_.back().next;
    while (p < s_.size() && horizontal_space(s_[p]))
        ++p;
    if (p < s_.size() && s_[p] == ':')
        return true;
    return p >= s_.size() || s_[p] == '\n' || s_[p] == '\r';
}

// Two people standing next to each other ("Seda Nur Altun Kenan Ağca") are two names: a
// new one starts at a given name after a full name, when a surname follows it.
void NameRecogniser::emit_people(std::size_t from, std::size_t to, const std::array<bool, 16>& first_name)
{
    // A surname, or a given name that is mostly a surname ("Yılmaz"), in second place or later.
    const auto surname_like = [&](std::size_t j) {
        const unsigned f = run_[j].info.flags;
        return !(f & kGivenName) || (f & kSurnameToo);
    };
    // Only a listed given name starts a second person: proper nouns are surnames as often.
    const auto clear_given = [&](std::size_t j) {
        const unsigned f = run_[j].info.flags;
        return (f & kGivenName) && !(f & kSurnameToo) && !run_[j].initial;
    };
    // "Ayla Eren Cem Eren", "Lale Yıldırım Umut Yıldırım": the family name written twice
    // ends the first person at its first writing.
    if (to - from >= 4 && !run_[to - 1].initial) {
        for (std::size_t j = from + 1; j + 2 < to; ++j) {
            if (run_[j].skel() == run_[to - 1].skel() && !run_[j + 1].initial
                && (first_name[j + 1] || (run_[j + 1].info.flags & kGivenName))) {
                emit_people(from, j + 1, first_name);
                emit(j + 1, to);
                return;
            }
        }
    }
    std::size_t start = from;
    for (std::size_t j = from + 1; j + 1 < to; ++j) {
        const std::size_t so_far = j - start;
        const bool after_surname = !(run_[j - 1].info.flags & kGivenName) && !first_name[j - 1];
        const bool old_rule = first_name[j] && !(run_[j + 1].info.flags & kGivenName)
            && (so_far >= 3 || (so_far >= 2 && after_surname));
        // "Ahmet Yılmaz Mehmet Kaya", "Hatice Kübra Doğan Mustafa Emre Şahin": a clear given
        // name after a surname, with a full name of its own after it.
        const bool next_person = clear_given(j) && so_far >= 2 && surname_like(j - 1) && surname_like(to - 1)
            && to - j >= 2;
        // "… Tokgöz Oktay Berk Sezer": after a word that is no given name at all, a given name
        // with more words after it starts the next person, even one that is a surname too.
        const bool after_pure_surname = so_far >= 2 && (run_[j].info.flags & kGivenName) && !run_[j].initial
            && !(run_[j - 1].info.flags & kGivenName) && !run_[j - 1].initial && to - j >= 2
            && !(run_[j + 1].info.flags & kSurnameShape && j + 2 < to);
        // "Oktay Berk Sezer Yekaterina Morozova": a foreign surname by its shape ends the run,
        // with its given name before it.
        const bool foreign_pair = so_far >= 2 && j + 2 == to && (run_[j + 1].info.flags & kSurnameShape)
            && !(run_[j + 1].info.flags & kGivenName) && !(run_[j].info.flags & kSurnameShape) && surname_like(j - 1)
            && !run_[j].initial;
        if (old_rule || next_person || after_pure_surname || foreign_pair) {
            emit(start, j);
            start = j;
        }
    }
    emit(start, to);
}

// A firm's name rather than a person's: a company word within the next few words; or a
// place named after someone: "Eğitim ve Araştırma Hastanesi".
NameRecogniser::Follows NameRecogniser::what_follows(std::size_t pos) const
{
    std::size_t p = pos;
    for (int words = 0; words < 5 && p < s_.size();) {
        const char c = s_[p];
        if (c == '\n' || c == '\t' || c == ',' || c == ';' || c == '(' || c == ':')
            return Follows::Nothing;
        std::size_t size = 0;
        const LetterInfo d = s_.letter_at(p, size);
        if (!d.letter) {
            p += size;
            continue;
        }
        // Firm names are capitalised words joined by "ve"; a plain word ends the search.
        if (!d.upper && c != 'v')
            return Follows::Nothing;
        // The word's skeleton in a fixed buffer (cut like Word's): this runs after every run
        // of capitalised words.
        char buf[Word::kSkelCap];
        std::size_t len = 0;
        while (p < s_.size()) {
            const LetterInfo e = s_.letter_at(p, size);
            if (!e.letter) {
                // "A.Ş." reads as one word.
                if (s_[p] == '.' && len == 1 && p + 1 < s_.size()) {
                    const Decoded f = decode_at(s_.text(), p + 1);
                    if (is_letter(f.cp)
                        && (p + 1 + f.size >= s_.size()
                            || !is_letter(decode_at(s_.text(), p + 1 + f.size).cp))) {
                        if (const char k = skeleton(f.cp))
                            buf[len++] = k;
                        p += 1 + f.size;
                    }
                }
                break;
            }
            if (e.skel && len < sizeof buf)
                buf[len++] = e.skel;
            p += size;
        }
        const std::string_view skel(buf, len);
        const unsigned flags = word_info(skel).flags;
        if (flags & kCompanyWord)
            return Follows::Company;
        if (d.upper && (flags & kNamedAfterHead))
            return Follows::NamedAfter;
        if (!d.upper && skel != "ve")
            return Follows::Nothing;
        ++words;
    }
    return Follows::Nothing;
}

} // namespace saklavar::mask::scan
