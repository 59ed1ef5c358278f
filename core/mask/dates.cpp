#include "dates.h"

#include <string>

namespace saklavar::mask::scan {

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
        // Foreign parties' papers: "12 March 1985".
        static constexpr std::string_view kEnglish[] = { "january", "february", "march", "april", "may", "june",
            "july", "august", "september", "october", "november", "december" };
        for (int m = 0; m < 12; ++m)
            if (w == kMonths[m] || w == kEnglish[m])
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
    // "1985-03-12": the year first.
    if (end == kNone && count >= 3 && len(0) == 4 && len(1) <= 2 && len(2) <= 2
        && g[1].sep_before == g[2].sep_before && (g[1].sep_before == '-' || g[1].sep_before == '.')
        && s_.group_ends_cleanly(g[2].end)) {
        year = value(0);
        month = value(1);
        day = value(2);
        end = g[2].end;
    }
    // "1990 doğumlu": the year alone.
    if (end == kNone && count == 1 && len(0) == 4 && s_.next_word_skeleton(g[0].end) == "dogumlu") {
        const int y = value(0);
        if (y >= 1900 && y <= 2100)
            sink.emit(first, g[0].end, EntityType::DOGUM_TARIHI);
        return;
    }
    if (end == kNone || day < 1 || day > 31 || month < 1 || month > 12 || year < 1900 || year > 2100)
        return;
    std::size_t after_end = 0;
    const std::string after = s_.next_word_skeleton(end, &after_end);
    // "12.03.1985 doğumlu", "12.03.1985 tarihinde doğan".
    const std::string then = after == "tarihinde" ? s_.next_word_skeleton(after_end) : std::string();
    const bool born_after = after == "dogumlu" || (then.starts_with("dog") && then != "dogru");
    const bool labelled = s_.armed(kBirth, first) || born_after;
    if (labelled)
        sink.emit(first, end, EntityType::DOGUM_TARIHI);
}

} // namespace saklavar::mask::scan
