#include "update/pending_update.h"

namespace saklavar::update {

// The date is formatted before the object is built, so a date that cannot be written returns an
// error and no partial object.
Result<nlohmann::ordered_json> update_info_json(std::uint32_t rid, const PendingUpdate& update)
{
    nlohmann::ordered_json date = nullptr;
    if (update.date) {
        auto text = update.date->format_rfc3339();
        if (!text.ok())
            return make_error("Failed to format date");
        date = text.value();
    }
    nlohmann::ordered_json info = nlohmann::ordered_json::object();
    info["rid"] = rid;
    info["currentVersion"] = update.current_version;
    info["version"] = update.version;
    info["date"] = date;
    // Missing notes, like a missing date, become JSON null rather than being left out, so every
    // key is always present.
    info["body"] = update.notes ? nlohmann::ordered_json(*update.notes) : nlohmann::ordered_json(nullptr);
    info["rawJson"] = update.raw_json;
    return info;
}

} // namespace saklavar::update
