/*
 * Runs download_package through CurlHttpClient against the Python HTTPS test server, using the
 * suite's own CA certificate. One HttpsPeer and one package file are shared by all tests. Each
 * test sets routes on that server and downloads, then checks the bytes, the JSON progress events
 * the callback collected, or the request headers the server logged.
 */
#include <gtest/gtest.h>

#include "test_support.h"
#include "update/curl_http_client.h"
#include "update/package_download.h"

namespace saklavar::update {
namespace {

using namespace testing;
using nlohmann::json;

class PackageDownloadOverHttps : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        peer_ = new HttpsPeer();
        package_ = peer_->dir.path() / "package.exe";
        std::string content = "MZ";
        // "MZ" plus 300,000 bytes cycling through 0 to 252, so the file is 300,002 bytes in all.
        for (int i = 0; i < 300000; ++i)
            content += static_cast<char>(i % 253);
        write_file(package_, content);
    }
    static void TearDownTestSuite()
    {
        delete peer_;
    }

    Result<std::vector<std::uint8_t>> download(const std::string& path, std::vector<json>& events,
                                               HeaderList headers = {})
    {
        // A fresh client for each download, given the test CA's certificate so it can accept the
        // server's loopback certificate.
        CurlHttpClient client(peer_->ca.cert());
        HttpRequest request;
        request.url = peer_->server.url(path);
        request.headers = std::move(headers);
        return download_package(client, request, [&](const json& e) { events.push_back(e); });
    }

    static inline HttpsPeer* peer_ = nullptr;
    static inline fs::path package_;
};

// Started once first, a Progress for every block, Finished last; the block sizes add up.
void expect_event_order(const std::vector<json>& events, const json& content_length, std::size_t total)
{
    // Three is the least possible: Started, at least one Progress, and Finished. The loop visits
    // only the events between the first and the last.
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events.front(), (json{{"event", "Started"}, {"data", {{"contentLength", content_length}}}}));
    EXPECT_EQ(events.back(), (json{{"event", "Finished"}}));
    std::size_t sum = 0;
    for (std::size_t i = 1; i + 1 < events.size(); ++i) {
        EXPECT_EQ(events[i]["event"], "Progress") << i;
        sum += events[i]["data"]["chunkLength"].get<std::size_t>();
    }
    EXPECT_EQ(sum, total);
}

TEST_F(PackageDownloadOverHttps, reports_progress_with_and_without_a_length)
{
    auto size = fs::file_size(package_);
    // The server sends in 16,384-byte blocks, 19 of them for 300,002 bytes (18 × 16,384 = 294,912,
    // leaving 5,090). /without sets content_length false, so Started must carry a null
    // contentLength while the chunk lengths still add up to the file size.
    peer_->server.set_routes({
        {"/with", {{"body_file", package_.string()}, {"block", 16384}}},
        {"/without", {{"body_file", package_.string()}, {"block", 16384}, {"content_length", false}}},
    });
    std::vector<json> with_length;
    auto bytes = download("/with", with_length);
    ASSERT_TRUE(bytes.ok()) << bytes.error();
    EXPECT_EQ(bytes.value(), read_bytes(package_));
    expect_event_order(with_length, size, size);

    std::vector<json> without_length;
    auto again = download("/without", without_length);
    ASSERT_TRUE(again.ok()) << again.error();
    EXPECT_EQ(again.value(), read_bytes(package_));
    expect_event_order(without_length, nullptr, size);
}

TEST_F(PackageDownloadOverHttps, asks_for_octet_streams_unless_told_otherwise)
{
    peer_->server.set_routes({{"/p", {{"body", "MZ"}}}});
    std::vector<json> events;
    ASSERT_TRUE(download("/p", events).ok());
    ASSERT_TRUE(download("/p", events, {{"accept", "*/*"}, {"Authorization", "Bearer t"}}).ok());
    // The server log accumulates across the suite's tests, so the two requests just made are its
    // last two entries.
    auto requests = peer_->server.requests();
    ASSERT_GE(requests.size(), 2u);
    auto first = requests[requests.size() - 2]["headers"];
    auto second = requests.back()["headers"];
    EXPECT_EQ(first["Accept"], "application/octet-stream");
    EXPECT_EQ(first["User-Agent"], updater_user_agent());
    EXPECT_EQ(second["accept"], "*/*");
    EXPECT_FALSE(second.contains("Accept")) << "an Accept of any letter case is the caller's";
    EXPECT_EQ(second["Authorization"], "Bearer t");
}

TEST_F(PackageDownloadOverHttps, names_the_status_of_a_failed_download)
{
    peer_->server.set_routes({{"/forbidden", {{"status", 403}, {"body", "no"}}}});
    struct Case {
        const char* path;
        const char* message;
    } cases[] = {
        {"/missing", "`Download request failed with status: 404 Not Found`"},
        {"/forbidden", "`Download request failed with status: 403 Forbidden`"},
    };
    // /missing has no route, and the expected text shows it answers 404. Events must stay empty,
    // so a failed status ends the download before Started is sent.
    for (const auto& c : cases) {
        std::vector<json> events;
        auto result = download(c.path, events);
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error(), c.message);
        EXPECT_TRUE(events.empty());
    }
}

} // namespace
} // namespace saklavar::update
