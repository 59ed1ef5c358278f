#pragma once
// Birth dates (DOGUM_TARIHI): a date after "doğum tarihi" / "D.T." or before "doğumlu".
#include "scan_stream.h"

namespace saklavar::mask::scan {

void find_birth_date(const Stream& s, const Number& n, NumberSink& sink);

} // namespace saklavar::mask::scan
