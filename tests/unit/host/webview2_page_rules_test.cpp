/*
 * Tests the rules the Windows view applies to page traffic. is_local_page_address accepts only
 * addresses on the exact local host. response_header_block turns an asset's MIME type and headers
 * into a CRLF-terminated header block that carries Content-Type exactly once. The last test feeds
 * real answers from respond_to_asset_request through that block.
 */
#include <gtest/gtest.h>

#include "common/constants.h"
#include "config/page_delivery.h"
#include "shell/win32/webview2_page_rules.h"

using namespace saklavar;
using namespace saklavar::shell::win32;

TEST(WebView2PageRules, navigation_stays_on_the_local_origin)
{
    struct Case {
        const char* uri;
        bool allowed;
    } cases[] = {
        { "http://nirvel.localhost/index.html", true },
        { "http://nirvel.localhost/", true },
        { "http://nirvel.localhost", true },
        { "http://nirvel.localhost?x=1#y", true },
        { "http://nirvel.localhost.example.com/", false }, // same prefix, other host
        { "http://nirvel.localhost@example.com/", false }, // our name as user info
        { "http://nirvel.localhost:8080/", false },
        { "https://nirvel.localhost/", false },
        { "http://example.com/http://nirvel.localhost/", false },
        { "about:blank", false },
        { "javascript:alert(1)", false },
        { "file:///C:/Windows/win.ini", false },
        { "", false },
    };
    // An address passes only with the exact scheme and host, no port and no user info, followed by
    // the end, a slash, ? or #. A longer host, https, another port, the name inside another site's
    // path, and non-http schemes all fail.
    for (const auto& c : cases)
        EXPECT_EQ(is_local_page_address(c.uri), c.allowed) << c.uri;
}

TEST(WebView2PageRules, header_block_carries_content_type_once)
{
    using Headers = std::vector<std::pair<std::string, std::string>>;
    struct Case {
        const char* mime_type;
        Headers headers;
        const char* block;
    } cases[] = {
        { "text/html",
            { { "Content-Type", "text/html" }, { "Content-Security-Policy", "default-src 'self'" } },
            "Content-Type: text/html\r\nContent-Security-Policy: default-src 'self'\r\n" },
        { "text/css", { { "content-type", "text/css" } }, "content-type: text/css\r\n" },
        { "text/plain", {}, "Content-Type: text/plain\r\n" },
        { "text/plain", { { "Access-Control-Allow-Origin", "http://nirvel.localhost" } },
            "Content-Type: text/plain\r\nAccess-Control-Allow-Origin: http://nirvel.localhost\r\n" },
        { "", {}, "" },
    };
    // The MIME type adds a Content-Type line first, but only when no header already names it. The
    // check ignores case, so content-type counts. An empty MIME type with no headers gives an
    // empty block.
    for (const auto& c : cases) {
        config::AssetResponse asset;
        asset.mime_type = c.mime_type;
        asset.headers = c.headers;
        EXPECT_EQ(response_header_block(asset), c.block) << c.mime_type;
    }
}

TEST(WebView2PageRules, served_page_and_missing_page_have_one_content_type_each)
{
    // Both a served page and a missing one go through respond_to_asset_request, whose headers may
    // already carry Content-Type. The block must still hold that header only once.
    for (const char* path : { "/index.html", "/no-such-page.html" }) {
        auto block = response_header_block(config::respond_to_asset_request(path, LOCAL_ORIGIN_WINDOWS));
        std::size_t count = 0;
        // Each search resumes one past the previous hit, so every occurrence is counted once.
        for (auto at = block.find("Content-Type:"); at != std::string::npos;
             at = block.find("Content-Type:", at + 1))
            ++count;
        EXPECT_EQ(count, 1u) << path << "\n" << block;
    }
}
