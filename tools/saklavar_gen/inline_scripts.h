#pragma once
// Finds the inline scripts of an HTML page: the exact text between a script
// start tag without a src attribute and its end tag. That text is what a
// content policy's 'sha256-…' source is computed over.
#include <string_view>
#include <vector>

#include "common/result.h"

namespace saklavar::gen {

Result<std::vector<std::string_view>> find_inline_scripts(std::string_view html);

} // namespace saklavar::gen
