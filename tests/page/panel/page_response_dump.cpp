// Prints what page delivery answers for one path, as JSON, so a page test can
// serve that exact response (or a changed body under the same policy) itself.
#include <cstdio>
#include <iostream>

#include <nlohmann/json.hpp>

#include "config/page_delivery.h"

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s PATH WINDOW_ORIGIN\n", argv[0]);
        return 2;
    }
    const auto response = saklavar::config::respond_to_asset_request(argv[1], argv[2]);
    nlohmann::json out;
    out["status"] = response.status;
    out["mime_type"] = response.mime_type;
    out["headers"] = nlohmann::json::array();
    for (const auto& [name, value] : response.headers)
        out["headers"].push_back({name, value});
    out["body"] = response.body;
    std::cout << out.dump() << '\n';
    return 0;
}
