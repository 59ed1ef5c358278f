#pragma once
// What the updater's plugin tests share on both platforms: a host with one
// configuration and the program's arguments, and base64 as minisign writes it.
#include <sodium.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/plugin.h"

namespace saklavar::update::testing {

inline std::string base64(const std::string& bytes)
{
    std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    out.resize(out.size() - 1);
    return out;
}

// "Nirvel Saklavar" 1.0.0 with the given updater section; the pre-exit clean-up
// is counted and clears `table` when one is set.
class FakeHost final : public shell::PluginHost {
public:
    explicit FakeHost(nlohmann::json updater_section, std::vector<std::string> arguments = {})
        : arguments_(std::move(arguments))
    {
        config_.product_name = "Nirvel Saklavar";
        config_.version = "1.0.0";
        config_.plugins["updater"] = std::move(updater_section);
    }
    const config::AppConfig& config() const override { return config_; }
    std::vector<std::string> process_arguments() const override { return arguments_; }
    void cleanup_before_exit() override
    {
        ++cleanups;
        if (table)
            table->clear();
    }

    int cleanups = 0;
    shell::ResourceTable* table = nullptr;

private:
    config::AppConfig config_;
    std::vector<std::string> arguments_;
};

} // namespace saklavar::update::testing
