#pragma once
// How long update requests may take when the page sets no timeout, and how slow
// they may get: a server that trickles or stalls cannot hold a check or a
// download open for ever.
#include <chrono>

#include "update/http_client.h"

namespace saklavar::update {

struct TransferLimits {
    std::chrono::milliseconds check_deadline = std::chrono::minutes(2);
    std::chrono::milliseconds download_deadline = std::chrono::hours(2);
    // Below 1 KiB/s for a whole minute a transfer has stalled.
    LowSpeedLimit low_speed{1024, std::chrono::seconds(60)};
};

} // namespace saklavar::update
