#pragma once
// Birth dates (DOGUM_TARIHI): a date after "doğum tarihi" / "D.T." or before "doğumlu".
#include "scan_stream.h"

namespace saklavar::mask::scan {

// "D.T." at this word arms the birth-date label; returns the end of the label or kNone.
std::size_t birth_label(Stream& s, const Word& w);
void find_birth_date(const Stream& s, const Number& n, NumberSink& sink);

} // namespace saklavar::mask::scan
