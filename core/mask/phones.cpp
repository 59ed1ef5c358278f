#include "phones.h"

#include "validators.h"

namespace saklavar::mask::scan {
namespace {

bool is_phone(std::string_view digits, const std::array<std::size_t, kMaxGroups>& boundary,
    std::size_t last, bool plus, bool context)
{
    const std::size_t total = boundary[last];
    const std::string_view all = digits.substr(0, total);
    std::size_t prefix = 0;
    bool prefixed = false;
    if (plus) {
        if (all.substr(0, 2) != "90")
            return false;
        prefix = 2;
        prefixed = true;
    } else if (all.substr(0, 4) == "0090") {
        prefix = 4;
        prefixed = true;
    } else if (all.substr(0, 2) == "90" && boundary[0] == 2 && last > 0) {
        prefix = 2;
        prefixed = true;
    }
    if (all.size() > prefix && all[prefix] == '0') {
        ++prefix;
        prefixed = true;
    }
    if (total - prefix != 10)
        return false;
    if (!is_turkish_phone_number(all.substr(prefix)))
        return false;
    // Where does the national part sit among the groups?
    std::size_t area_group = kNone;
    for (std::size_t k = 0; k <= last; ++k) {
        if (boundary[k] > prefix && boundary[k] - prefix == 3)
            area_group = k;
    }
    const bool compact_national = [&] {
        for (std::size_t k = 0; k <= last; ++k)
            if (boundary[k] > prefix && boundary[k] < total)
                return false;
        return true;
    }();
    if (area_group == kNone) {
        if (!compact_national)
            return false;
        // A bare run of ten digits is a phone number only next to a phone label.
        return prefixed || context;
    }
    for (std::size_t k = area_group + 1; k <= last; ++k)
        if (boundary[k] - boundary[k - 1] < 2)
            return false;
    if (!prefixed && !context && all[prefix] != '5')
        return false;
    return true;
}
} // namespace

// "+49 30 12345678", "+7 916 555 12 34": a country code other than Turkey's, then at least
// seven more digits, fifteen at most in all (the international limit).
bool find_foreign_phone(const Stream& s, const Number& n, NumberSink& sink)
{
    if (!n.plus || n.digits().starts_with("90") || n.count < 2)
        return false;
    if (n.groups[0].end - n.groups[0].begin > 3)
        return false;
    for (std::size_t k = n.count; k-- > 1;) {
        const std::size_t total = n.boundary[k];
        if (total >= 9 && total <= 15 && n.groups[k].sep_before != '/' && n.groups[k].sep_before != '\n'
            && s.group_ends_cleanly(n.groups[k].end)) {
            sink.emit(n.start, n.groups[k].end, EntityType::TELEFON);
            return true;
        }
    }
    return false;
}

void find_phone_in(const Stream& s, const Number& n, NumberSink& sink)
{
    if (find_foreign_phone(s, n, sink))
        return;
    // Over a prefix of the groups, longest first.
    for (std::size_t k = n.count; k-- > 0;) {
        if (is_phone(n.digits(), n.boundary, k, n.plus, s.armed(kPhone, n.first))
            && s.group_ends_cleanly(n.groups[k].end)) {
            std::size_t b = n.start;
            // The bracket belongs to the number only when it closes inside it: "(0532) 611 48 20",
            // not "(0532 611 48 20)".
            const std::size_t end = n.groups[k].end;
            if (!n.plus && b > 0 && s[b - 1] == '(' && s.text().substr(b, end - b).find(')') != std::string_view::npos)
                --b;
            sink.emit(b, n.groups[k].end, EntityType::TELEFON);
            break;
        }
    }
}

} // namespace saklavar::mask::scan
