/*
 * Downloads a package into memory through HttpClient and reports progress as JSON events.
 * download_package checks the caller's headers, adds a default Accept header and passes a
 * PackageReceiver to client.get. The receiver sees the response head first and then appends each
 * body block to bytes. Events come in order: Started once before the first block, Progress for
 * each block, and Finished only after a success status.
 */
#include "update/package_download.h"

#include <algorithm>

#include "update/http_headers.h"

namespace saklavar::update {
namespace {

class PackageReceiver final : public HttpBodyReceiver {
public:
    PackageReceiver(const ProgressSink& on_event, std::uint64_t reserve_limit)
        : on_event_(on_event), reserve_limit_(reserve_limit)
    {
    }

    bool on_head(const HttpResponseHead& head) override
    {
        // A failure status is declined here, and download_package reports the status from the head
        // that client.get returns.
        if (!head.is_success())
            return false;
        // With the default 1 GiB cap, a length of 2 GiB reserves nothing; the blocks are still
        // appended as they arrive.
        if (auto value = head.header("Content-Length"))
            content_length_ = parse_content_length(*value);
        // A size hint only: a wrong length must not make us reserve more than the
        // package may be.
        if (content_length_ && *content_length_ <= reserve_limit_)
            bytes.reserve(static_cast<std::size_t>(*content_length_));
        return true;
    }

    Result<void> on_block(std::span<const std::uint8_t> block) override
    {
        if (!started_) {
            started_ = true;
            nlohmann::json length = content_length_ ? nlohmann::json(*content_length_) : nlohmann::json(nullptr);
            emit({{"event", "Started"}, {"data", {{"contentLength", length}}}});
        }
        bytes.insert(bytes.end(), block.begin(), block.end());
        emit({{"event", "Progress"}, {"data", {{"chunkLength", block.size()}}}});
        return {};
    }

    void finish() { emit({{"event", "Finished"}}); }

    std::vector<std::uint8_t> bytes;

private:
    void emit(const nlohmann::json& event)
    {
        if (on_event_)
            on_event_(event);
    }

    // A reference, so the sink given to download_package must outlive the receiver; it does,
    // because the receiver is a local there.
    const ProgressSink& on_event_;
    std::uint64_t reserve_limit_;
    std::optional<std::uint64_t> content_length_;
    bool started_ = false;
};

} // namespace

std::optional<std::uint64_t> parse_content_length(std::string_view value)
{
    // Only printable ASCII and tab pass, then one leading "+" is dropped and only digits remain:
    // "+42" gives 42, while "4 2" and "" give nothing.
    if (!std::all_of(value.begin(), value.end(), [](char c) { return (c >= 0x20 && c < 0x7F) || c == '\t'; }))
        return std::nullopt;
    if (!value.empty() && value.front() == '+')
        value.remove_prefix(1);
    if (value.empty())
        return std::nullopt;
    std::uint64_t number = 0;
    for (char c : value) {
        if (c < '0' || c > '9')
            return std::nullopt;
        auto digit = static_cast<std::uint64_t>(c - '0');
        // Checked before multiplying: 18446744073709551615 is accepted, and 18446744073709551616
        // is refused at its last digit.
        if (number > (UINT64_MAX - digit) / 10)
            return std::nullopt;
        number = number * 10 + digit;
    }
    return number;
}

Result<std::vector<std::uint8_t>> download_package(HttpClient& client, HttpRequest request,
                                                   const ProgressSink& on_event)
{
    for (const auto& [name, value] : request.headers)
        TRY_VOID(validate_header(name, value));
    if (!has_header(request.headers, "Accept"))
        request.headers.emplace_back("Accept", "application/octet-stream");

    // Without a cap from the caller, reserve no more than 1 GiB on a server's word.
    PackageReceiver receiver(on_event, request.max_body_bytes.value_or(1ull << 30));
    auto head = TRY(client.get(request, receiver));
    if (!head.is_success()) {
        auto status = std::to_string(head.status);
        if (!head.reason.empty())
            status += " " + head.reason;
        return make_error("`Download request failed with status: " + status + "`");
    }
    // Finished is emitted only here, after a success status, so a failed download ends without it.
    receiver.finish();
    return std::move(receiver.bytes);
}

} // namespace saklavar::update
