#pragma once
// What the WebView2 page view lets through and what it sends, kept apart from
// the view so it builds and is tested without the WebView2 SDK.
#include <string>
#include <string_view>

#include "config/page_delivery.h"

namespace saklavar::shell::win32 {

// True when the main view may navigate to `uri`: only our own origin, since
// the bridge and the resource filter exist there alone.
bool is_local_page_address(std::string_view uri);

// The response's header block for WebView2 ("Name: value\r\n" lines): the
// composed headers, and the MIME type as Content-Type only when they carry none.
std::string response_header_block(const config::AssetResponse& asset);

// `script` made to run in the top frame only: WebView2 runs document-created
// scripts in every frame, and the bridge's script carries the invoke key.
std::string top_frame_only(std::string_view script);

} // namespace saklavar::shell::win32
