#pragma once
// Turkish phone numbers (TELEFON): +90 / 0090 / 0 prefixes, a three-digit area code that
// ends a group (or one compact run), then subscriber groups.
#include "scan_stream.h"

namespace saklavar::mask::scan {

void find_phone(const Stream& s, const Number& n, NumberSink& sink);

} // namespace saklavar::mask::scan
