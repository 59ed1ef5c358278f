#include "shell/page_download.h"

namespace saklavar::shell {

bool is_page_download(std::string_view origin, std::string_view page_uri, std::string_view download_uri)
{
    // With the slash, "nirvel://localhost.example/" is not taken for our origin.
    const std::string local = std::string(origin) + "/";
    if (origin.empty() || !page_uri.starts_with(local))
        return false;
    return download_uri.starts_with("blob:" + local) || download_uri.starts_with("data:");
}

std::string download_event_script(const nlohmann::json& detail)
{
    // ensure_ascii: the page's script text never depends on how the view decodes it.
    return "window.dispatchEvent(new CustomEvent(\"" + std::string(DOWNLOAD_EVENT) + "\",{detail:"
        + detail.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace) + "}));";
}

} // namespace saklavar::shell
