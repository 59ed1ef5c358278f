#pragma once
// The release description the update server answers with.
#include <map>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "common/result.h"
#include "update/rfc3339.h"
#include "update/semver.h"

namespace saklavar::update {

struct TargetEntry {
    std::string url;
    std::string signature;
};

struct UpdateManifest {
    SemVer version;
    std::optional<std::string> notes;
    std::optional<DateTime> pub_date;
    // Target form when present; the top-level pair is then ignored.
    std::optional<std::map<std::string, TargetEntry>> platforms;
    std::optional<TargetEntry> flat; // set when platforms is absent

    static Result<UpdateManifest> from_json(const nlohmann::ordered_json& value);
};

} // namespace saklavar::update
