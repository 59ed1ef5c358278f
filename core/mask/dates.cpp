#include "dates.h"

#include <string>

namespace saklavar::mask::scan {

std::size_t birth_label(Stream& s, const Word& w)
{
    if (w.skel() == "d" && (s.text().substr(w.end, 3) == ".T." || s.text().substr(w.end, 3) == ".t.")) {
        s.arm(kBirth, w.end + 3);
        return w.end + 3;
    }
    return kNone;
}

void find_birth_date(const Stream& s_, const Number& n, NumberSink& sink)
{
    if (n.plus)
        return;
    const auto& g = n.groups;
    const std::size_t count = n.count;
    const std::size_t first = n.first;
    const auto len = [&](std::size_t k) { return g[k].end - g[k].begin; };
    const auto value
        = [&](std::size_t k) { return std::stoi(std::string(s_.text().substr(g[k].begin, len(k)))); };
    int day = 0, month = 0, year = 0;
    std::size_t end = kNone;
    if (count >= 3 && len(0) <= 2 && len(1) <= 2 && len(2) == 4 && g[1].sep_before == g[2].sep_before
        && (g[1].sep_before == '.' || g[1].sep_before == '/' || g[1].sep_before == '-')
        && s_.group_ends_cleanly(g[2].end)) {
        day = value(0);
        month = value(1);
        year = value(2);
        end = g[2].end;
    } else if (len(0) <= 2 && g[0].end < s_.size() && s_[g[0].end] == ' ') {
        std::size_t word_end = 0;
        const std::string w = s_.next_word_skeleton(g[0].end, &word_end);
        static constexpr std::string_view kMonths[] = { "ocak", "subat", "mart", "nisan", "mayis",
            "haziran", "temmuz", "agustos", "eylul", "ekim", "kasim", "aralik" };
        for (int m = 0; m < 12; ++m)
            if (w == kMonths[m])
                month = m + 1;
        if (month != 0 && word_end + 5 <= s_.size() && s_[word_end] == ' ') {
            std::size_t y = word_end + 1;
            std::size_t ye = y;
            while (ye < s_.size() && ascii_digit(s_[ye]))
                ++ye;
            if (ye - y == 4 && s_.group_ends_cleanly(ye)) {
                day = value(0);
                year = std::stoi(std::string(s_.text().substr(y, 4)));
                end = ye;
            }
        }
    }
    if (end == kNone || day < 1 || day > 31 || month < 1 || month > 12 || year < 1900 || year > 2100)
        return;
    const bool labelled = s_.armed(kBirth, first) || s_.next_word_skeleton(end) == "dogumlu";
    if (labelled)
        sink.emit(first, end, EntityType::DOGUM_TARIHI);
}

} // namespace saklavar::mask::scan
