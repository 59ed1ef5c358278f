/*
 * Runs check_for_update end to end over real HTTPS against a loopback test server, with a
 * CurlHttpClient that trusts the test CA. One HttpsPeer serves the whole suite. Each test swaps in
 * its own routes with set_routes. The fixture notes how long the server's request log is at SetUp,
 * so new_requests returns only the requests made since then. The check helper builds
 * UpdateSettings from the given endpoints and checks as a Windows x86_64 NSIS build, so cases
 * differ only in endpoints, options and current version. The tests cover the endpoint walk,
 * version comparison, platform lookup, request shaping, header checks, redirects, timeouts, size
 * limits, certificates and proxies.
 */
#include <gtest/gtest.h>

#include "test_support.h"
#include "update/curl_http_client.h"
#include "update/update_check.h"

namespace saklavar::update {
namespace {

using namespace testing;
using nlohmann::json;

// Platform words for every check in this file. The platforms test shows they become the lookup
// keys "windows-x86_64-nsis" and then "windows-x86_64", in that order.
const PlatformWords kWindowsNsis{"windows", "x86_64", "nsis"};

// Smallest manifest the check accepts: version, url and signature at top level. The "/wrong" route
// shows that leaving out url turns the answer into a manifest error.
json manifest(const char* version)
{
    // The signature text is only sent back by the server here; these tests never verify it.
    return {{"version", version}, {"url", "https://dl.example/p.exe"}, {"signature", "c2ln"}};
}

// Builds a route entry for the test server. A string body is served as is; any other JSON is sent
// as its dump(). So answer(500, "broken") serves the bare text broken, not a quoted JSON string.
json answer(int status, const json& body)
{
    // is_string() picks the case, so a manifest object and a plain message can go through the same
    // helper.
    return {{"status", status}, {"body", body.is_string() ? body.get<std::string>() : body.dump()}};
}

class UpdateCheckOverHttps : public ::testing::Test {
protected:
    // Built once per suite so the server starts only once. Routes left by one test stay until the
    // next test calls set_routes.
    static void SetUpTestSuite()
    {
        peer_ = new HttpsPeer();
    }
    static void TearDownTestSuite()
    {
        delete peer_;
    }
    // The server's log grows across the whole suite. Saving its length here lets new_requests drop
    // every earlier test's requests.
    void SetUp() override { log_start_ = peer_->server.requests().size(); }

    std::vector<json> new_requests() const
    {
        auto all = peer_->server.requests();
        // Copies the whole log, then keeps the part after log_start_. The cast turns the size_t
        // into a signed iterator offset.
        return {all.begin() + static_cast<long>(log_start_), all.end()};
    }

    // A new client per call, rooted at the peer CA, so no connection state carries between checks.
    // The default current version 1.0.0 makes a "1.1.0" manifest newer.
    Result<std::optional<OfferedUpdate>> check(std::vector<std::string> endpoints, CheckOptions options = {},
                                               const std::string& current = "1.0.0")
    {
        UpdateSettings settings;
        settings.endpoints = std::move(endpoints);
        // Only the test CA is trusted, so the certificate test's stranger CA fails unless the
        // dangerous flags are set.
        CurlHttpClient client(peer_->ca.cert());
        return check_for_update(client, settings, current, options, kWindowsNsis);
    }

    // Null until SetUpTestSuite runs; inline lets the static be defined inside the class.
    static inline HttpsPeer* peer_ = nullptr;
    std::size_t log_start_ = 0;
};

TEST_F(UpdateCheckOverHttps, walks_the_endpoints_as_the_table_says)
{
    // closed_port() gives a port nobody listens on. This endpoint fails to connect, never reaches
    // the server log, and so is missing from the paths in "asked".
    auto refused = "https://127.0.0.1:" + std::to_string(closed_port()) + "/latest.json";
    peer_->server.set_routes({
        {"/none", {{"status", 204}}},
        {"/offer", answer(200, manifest("1.1.0"))},
        {"/error", answer(500, "broken")},
        {"/text", answer(200, "this is not json")},
        {"/wrong", answer(200, json{{"version", "1.1.0"}})},
        {"/gone", answer(404, "")},
    });
    // Each case gives the endpoints to walk, the expected outcome, and the request paths the
    // server should log, in order. Those paths show where the walk stopped.
    struct Case {
        const char* what;
        std::vector<std::string> endpoints;
        bool offered;
        // When the case expects success, offered is compared with whether an update came back.
        std::string message_start; // empty: no failure
        std::vector<std::string> asked;
    } cases[] = {
        {"204 first ends the walk with no update", {peer_->server.url("/none"), peer_->server.url("/offer")}, false, "", {"/none"}},
        {"a connection failure is remembered over a later 500", {refused, peer_->server.url("/error")}, false,
         "request to " + refused + " failed: ", {"/error"}},
        {"a 500 is skipped", {peer_->server.url("/error"), peer_->server.url("/offer")}, true, "", {"/error", "/offer"}},
        {"a body that is not JSON ends the walk", {peer_->server.url("/text"), peer_->server.url("/offer")}, false,
         "error decoding the update server's answer", {"/text"}},
        {"a manifest error is remembered", {peer_->server.url("/wrong"), peer_->server.url("/gone")}, false,
         "the `url` field was not set on the updater response", {"/wrong", "/gone"}},
        {"a later manifest clears the remembered error", {peer_->server.url("/wrong"), peer_->server.url("/offer")}, true, "",
         {"/wrong", "/offer"}},
        {"statuses alone are no error", {peer_->server.url("/gone"), peer_->server.url("/error")}, false,
         "Could not fetch a valid release JSON from the remote", {"/gone", "/error"}},
        {"no endpoints", {}, false, "Updater does not have any endpoints set.", {}},
    };
    for (const auto& c : cases) {
        // Called again for every case, so new_requests() covers only this case. The fixture
        // already ran SetUp once before the body.
        SetUp();
        auto result = check(c.endpoints);
        if (c.message_start.empty()) {
            // ASSERT stops the whole test at the first case that fails to check at all, so later
            // cases are not run against a broken state.
            ASSERT_TRUE(result.ok()) << c.what << ": " << result.error();
            EXPECT_EQ(result->has_value(), c.offered) << c.what;
        } else {
            ASSERT_FALSE(result.ok()) << c.what;
            // Only the start of the message is compared, because connection failures end with text
            // from curl that varies by system.
            EXPECT_EQ(result.error().substr(0, c.message_start.size()), c.message_start) << c.what << ": " << result.error();
        }
        // Paths come from the server's log. A refused connection never reaches it, so it adds
        // nothing here.
        std::vector<std::string> asked;
        for (const auto& request : new_requests())
            asked.push_back(request["path"]);
        EXPECT_EQ(asked, c.asked) << c.what;
    }
}

TEST_F(UpdateCheckOverHttps, offers_by_version_and_keeps_the_manifest_as_received)
{
    // The manifest is written with extra fields, keys in no sorted order, and version "vv1.2.0".
    // The asserts below expect the leading v's stripped from version, while raw_json must dump
    // back exactly as received.
    const char* raw = R"({"version":"vv1.2.0","zeta":1,"notes":"Yeni sürüm","pub_date":"2026-12-01T08:00:00Z",)"
                      R"("url":"https://dl.example/p.exe","signature":"c2ln","alpha":[1,2]})";
    peer_->server.set_routes({{"/m", {{"status", 200}, {"body", raw}}},
                         {"/build", answer(200, manifest("1.0.0+2"))},
                         {"/beta", answer(200, manifest("1.0.0-beta"))}});
    auto offered = check({peer_->server.url("/m")});
    ASSERT_TRUE(offered.ok()) << offered.error();
    ASSERT_TRUE(offered->has_value());
    EXPECT_EQ((*offered)->version.to_string(), "1.2.0");
    EXPECT_EQ((*offered)->notes, "Yeni sürüm");
    EXPECT_EQ((*offered)->download_url, "https://dl.example/p.exe");
    // Shows raw_json keeps key order and unknown fields such as "zeta" and "alpha", not just the
    // fields the check reads.
    EXPECT_EQ((*offered)->raw_json.dump(), raw);

    // "1.0.0+2" against current "1.0.0" is offered, so this build suffix counts as newer.
    auto build = check({peer_->server.url("/build")});
    ASSERT_TRUE(build.ok());
    EXPECT_TRUE(build->has_value());

    // "1.0.0-beta" ranks below 1.0.0 and is not offered. allow_downgrades accepts it, because it
    // lets versions other than newer ones through.
    auto beta = check({peer_->server.url("/beta")});
    ASSERT_TRUE(beta.ok());
    EXPECT_FALSE(beta->has_value());
    CheckOptions downgrades;
    downgrades.allow_downgrades = true;
    auto beta_allowed = check({peer_->server.url("/beta")}, downgrades);
    ASSERT_TRUE(beta_allowed.ok());
    EXPECT_TRUE(beta_allowed->has_value());
}

TEST_F(UpdateCheckOverHttps, refuses_platforms_without_our_keys_even_with_a_top_level_pair)
{
    json body = manifest("2.0.0");
    // The manifest keeps a valid top-level url and signature but adds a platforms object with only
    // a Linux key. The exact error below shows that once platforms is present, failing to find a
    // key fails the check; it never falls back to the top-level pair.
    body["platforms"] = {{"linux-x86_64", {{"url", "https://dl.example/l"}, {"signature", "s"}}}};
    peer_->server.set_routes({{"/m", answer(200, body)}});
    auto result = check({peer_->server.url("/m")});
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), "None of the fallback platforms `[\"windows-x86_64-nsis\", \"windows-x86_64\"]` were "
                              "found in the response `platforms` object");
}

TEST_F(UpdateCheckOverHttps, sends_the_expected_request)
{
    // The server must see the "+" in the current version percent-encoded as %2B. The first
    // endpoint writes the bundle_type placeholder with percent-encoded braces, and it must still
    // be replaced.
    peer_->server.set_routes({{"/u/windows/x86_64/1.0.0%2B5/nsis", {{"status", 204}}},
                         {"/u/beta/x86_64/1.0.0%2B5/nsis", {{"status", 204}}}});
    // With no options, {{target}} becomes the platform's OS word "windows" and {{bundle_type}}
    // becomes "nsis".
    auto plain = check({peer_->server.url("/u/{{target}}/{{arch}}/{{current_version}}/%7B%7Bbundle_type%7D%7D")}, {},
                       "1.0.0+5");
    ASSERT_TRUE(plain.ok()) << plain.error();
    CheckOptions options;
    // target replaces only the {{target}} word; arch, version and bundle type are filled in as
    // before.
    options.target = "beta";
    options.headers = {{"Accept", "application/vnd.release+json"}, {"X-Kanal", "kararli"}};
    auto custom = check({peer_->server.url("/u/{{target}}/{{arch}}/{{current_version}}/{{bundle_type}}")}, options,
                        "1.0.0+5");
    ASSERT_TRUE(custom.ok()) << custom.error();

    auto requests = new_requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0]["path"], "/u/windows/x86_64/1.0.0%2B5/nsis");
    // By default the check sends Accept: application/json and updater_user_agent(). Custom headers
    // in the second request replace Accept and add their own.
    EXPECT_EQ(requests[0]["headers"]["Accept"], "application/json");
    EXPECT_EQ(requests[0]["headers"]["User-Agent"], updater_user_agent());
    EXPECT_EQ(requests[1]["path"], "/u/beta/x86_64/1.0.0%2B5/nsis");
    EXPECT_EQ(requests[1]["headers"]["Accept"], "application/vnd.release+json");
    EXPECT_EQ(requests[1]["headers"]["X-Kanal"], "kararli");
}

TEST_F(UpdateCheckOverHttps, refuses_bad_headers_before_asking)
{
    CheckOptions options;
    // CR LF in a value is rejected while options are checked, before any connection. The empty
    // request log below proves nothing was sent.
    options.headers = {{"X-Bad", "a\r\nInjected: 1"}};
    auto result = check({peer_->server.url("/never")}, options);
    ASSERT_FALSE(result.ok());
    EXPECT_NE(result.error().find("invalid HTTP header value"), std::string::npos);
    EXPECT_TRUE(new_requests().empty());
}

TEST_F(UpdateCheckOverHttps, follows_up_to_ten_redirects)
{
    json routes = {{"/final", answer(200, manifest("1.1.0"))}};
    // The loop wires /r0→/r1 through /r10→/r11, and /r11 goes to /final. From /r2 that is
    // /r2…/r11, ten redirects, and the check succeeds. From /r1 it is eleven, and the check fails
    // with a redirects error.
    for (int i = 0; i < 11; ++i)
        routes["/r" + std::to_string(i)] = {{"status", 302}, {"headers", {{"Location", "/r" + std::to_string(i + 1)}}}};
    routes["/r11"] = {{"status", 302}, {"headers", {{"Location", "/final"}}}};
    peer_->server.set_routes(routes);
    auto ten = check({peer_->server.url("/r2")}); // r2 → … → r11 → final: ten redirects
    ASSERT_TRUE(ten.ok()) << ten.error();
    EXPECT_TRUE(ten->has_value());
    auto eleven = check({peer_->server.url("/r1")});
    ASSERT_FALSE(eleven.ok());
    EXPECT_NE(eleven.error().find("redirects"), std::string::npos) << eleven.error();
}

TEST_F(UpdateCheckOverHttps, ends_a_request_at_its_timeout)
{
    // The route waits 3 before answering. The 300 ms timeout must end the check, and the time
    // bound below requires it to return in under three seconds.
    peer_->server.set_routes({{"/slow", {{"status", 200}, {"delay", 3}, {"body", manifest("1.1.0").dump()}}}});
    CheckOptions options;
    options.timeout = std::chrono::milliseconds(300);
    auto started = std::chrono::steady_clock::now();
    auto result = check({peer_->server.url("/slow")}, options);
    ASSERT_FALSE(result.ok());
    // The search text leaves out the first letter, so "Timed out" and "timed out" both match.
    EXPECT_NE(result.error().find("imed out"), std::string::npos) << result.error();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
}

TEST_F(UpdateCheckOverHttps, stops_reading_an_answer_without_end)
{
    // The body never ends, so only the size cap can stop the read. The error names a 4194304-byte
    // limit. The second endpoint is listed, but the result still reports that limit.
    peer_->server.set_routes({{"/endless", {{"status", 200}, {"stream_forever", true}}}});
    auto result = check({peer_->server.url("/endless"), peer_->server.url("/never")});
    ASSERT_FALSE(result.ok());
    EXPECT_NE(result.error().find("larger than the limit of 4194304 bytes"), std::string::npos) << result.error();
}

TEST_F(UpdateCheckOverHttps, fails_on_an_untrusted_or_misnamed_certificate_unless_allowed)
{
    // unknown_ca has a certificate from an unrelated CA, valid for 127.0.0.1. other_host has a
    // certificate from the trusted CA, but for another DNS name. The table shows each dangerous
    // flag relaxes only its own check.
    TestCa stranger(peer_->dir.path(), "stranger");
    HttpsServer unknown_ca(peer_->dir.path(), stranger.issue("stranger-loopback", "IP:127.0.0.1"));
    HttpsServer other_host(peer_->dir.path(), peer_->ca.issue("elsewhere", "DNS:updates.elsewhere.example"));
    json routes = {{"/m", answer(200, manifest("1.1.0"))}};
    unknown_ca.set_routes(routes);
    other_host.set_routes(routes);

    struct Case {
        const char* what;
        // A reference is fine here because both servers outlive the loop over the cases.
        const HttpsServer& server;
        bool accept_certs;
        bool accept_hostnames;
        bool succeeds;
    } cases[] = {
        {"unknown CA", unknown_ca, false, false, false},
        {"unknown CA, certificates not checked", unknown_ca, true, false, true},
        {"another host's certificate", other_host, false, false, false},
        {"another host's certificate, host names not checked", other_host, false, true, true},
    };
    for (const auto& c : cases) {
        UpdateSettings settings;
        settings.endpoints = {c.server.url("/m")};
        settings.dangerous_accept_invalid_certs = c.accept_certs;
        settings.dangerous_accept_invalid_hostnames = c.accept_hostnames;
        // The client always trusts only the peer CA, so any success against unknown_ca must come
        // from dangerous_accept_invalid_certs.
        CurlHttpClient client(peer_->ca.cert());
        auto result = check_for_update(client, settings, "1.0.0", {}, kWindowsNsis);
        EXPECT_EQ(result.ok(), c.succeeds) << c.what << ": " << (result.ok() ? "ok" : result.error());
    }
}

TEST_F(UpdateCheckOverHttps, sends_the_request_through_the_given_proxy)
{
    // Nothing listens on the proxy port, so only a request that went there fails this way.
    CheckOptions options;
    options.proxy = "http://127.0.0.1:" + std::to_string(closed_port());
    peer_->server.set_routes({{"/m", answer(200, manifest("1.1.0"))}});
    auto result = check({peer_->server.url("/m")}, options);
    ASSERT_FALSE(result.ok());
    EXPECT_TRUE(new_requests().empty());

    // A proxy string that is not a URL fails with an "invalid URL" error.
    options.proxy = "not a proxy url";
    auto bad = check({peer_->server.url("/m")}, options);
    ASSERT_FALSE(bad.ok());
    EXPECT_NE(bad.error().find("invalid URL"), std::string::npos) << bad.error();
}

} // namespace
} // namespace saklavar::update
