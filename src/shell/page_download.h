#pragma once
// Which downloads the page may start, and how the page hears where one went:
// the same on every platform, whatever the web view's download API looks like.
#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace saklavar::shell {

// True when the page at `page_uri`, served from `origin`, hands over a file it
// made itself: a blob: of that origin or a data: URL. Anything else (a link to
// the network, a page of another origin) is not saved.
bool is_page_download(std::string_view origin, std::string_view page_uri, std::string_view download_uri);

// The event name the page listens for.
inline constexpr std::string_view DOWNLOAD_EVENT = "saklavar-download";

// The script that tells the page how a download ended: a "saklavar-download"
// CustomEvent on window with `detail` ({state: "saved", path, file} or
// {state: "failed", detail}).
std::string download_event_script(const nlohmann::json& detail);

} // namespace saklavar::shell
