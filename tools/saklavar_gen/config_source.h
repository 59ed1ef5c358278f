#pragma once
// Generates the C++ source of make_app_config() from the configuration file.
// Every value is checked here, so the generated constructor cannot fail at run time.
#include <string>

#include <nlohmann/json.hpp>

#include "common/result.h"
#include "saklavar_gen/png_icon.h"

namespace saklavar::gen {

Result<std::string> make_config_source(const nlohmann::json& config, const RgbaImage& default_icon);

} // namespace saklavar::gen
