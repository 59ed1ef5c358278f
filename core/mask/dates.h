#pragma once
// Birth dates (DOGUM_TARIHI): a date after "doğum tarihi" / "D.T." or before "doğumlu".
#include "scan_stream.h"

namespace saklavar::mask::scan {

void find_birth_date_in(const Stream& s, const Number& n, NumberSink& sink);

inline void find_birth_date(const Stream& s, const Number& n, NumberSink& sink)
{
    // A date has three groups, a day before a month's name ("5 Kasım 1985") or a year alone:
    // "15.", "473." and "0532 …" are none of them.
    const std::size_t len0 = n.groups[0].end - n.groups[0].begin;
    if (!n.plus
        && (n.count >= 3 || (n.count == 1 && len0 == 4)
            || (len0 <= 2 && n.groups[0].end < s.size() && s[n.groups[0].end] == ' ')))
        find_birth_date_in(s, n, sink);
}

} // namespace saklavar::mask::scan
