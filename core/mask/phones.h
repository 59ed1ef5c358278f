#pragma once
// Turkish phone numbers (TELEFON): +90 / 0090 / 0 prefixes, a three-digit area code that
// ends a group (or one compact run), then subscriber groups.
#include "scan_stream.h"

namespace saklavar::mask::scan {

void find_phone_in(const Stream& s, const Number& n, NumberSink& sink);

inline void find_phone(const Stream& s, const Number& n, NumberSink& sink)
{
    // A Turkish number has ten digits after its prefix, a foreign one a '+': most numbers
    // in a text are neither.
    if (n.plus || n.boundary[n.count - 1] >= 10)
        find_phone_in(s, n, sink);
}

} // namespace saklavar::mask::scan
