// saklavar-gen: writes the generated sources of the configuration record and
// the page table. Run by the build whenever the configuration, a page or the
// icon changes; any problem stops the build with a message naming the cause.
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>
#include <sodium.h>

#include "saklavar_gen/config_source.h"
#include "saklavar_gen/file_io.h"
#include "saklavar_gen/page_table_source.h"
#include "saklavar_gen/png_icon.h"

namespace {

constexpr std::uint32_t kIconSize = 32;

struct Arguments {
    std::filesystem::path config, icon, config_out, pages_out;
};

saklavar::Result<Arguments> parse_arguments(int argc, char** argv)
{
    Arguments args;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string_view flag = argv[i];
        std::filesystem::path value = argv[i + 1];
        if (flag == "--config")
            args.config = value;
        else if (flag == "--icon")
            args.icon = value;
        else if (flag == "--config-out")
            args.config_out = value;
        else if (flag == "--pages-out")
            args.pages_out = value;
        else
            return saklavar::make_error("unknown option " + std::string(flag));
    }
    if (args.config.empty() || args.icon.empty() || args.config_out.empty() || args.pages_out.empty())
        return saklavar::make_error("usage: saklavar-gen --config app.json --icon icon.png --config-out "
                                    "file.cpp --pages-out file.cpp");
    return args;
}

saklavar::Result<void> generate(const Arguments& args)
{
    auto text = TRY(saklavar::gen::read_file(args.config));
    auto config = nlohmann::json::parse(text, nullptr, false);
    if (config.is_discarded())
        return saklavar::make_error(args.config.string() + " is not valid JSON");

    // The page folder is named in the configuration, relative to the file itself.
    std::string dist;
    if (auto build = config.find("build"); build != config.end() && build->is_object()) {
        if (auto it = build->find("frontendDist"); it != build->end() && it->is_string())
            dist = it->get<std::string>();
    }
    if (dist.empty())
        return saklavar::make_error(args.config.string() + ": build.frontendDist must name the page folder");
    auto page_folder = (args.config.parent_path() / dist).lexically_normal();

    auto icon = TRY(saklavar::gen::read_rgba_png(args.icon, kIconSize, kIconSize));
    auto config_source = TRY(saklavar::gen::make_config_source(config, icon));
    auto pages_source = TRY(saklavar::gen::make_page_table_source(page_folder));
    TRY_VOID(saklavar::gen::write_file_atomically(args.config_out, config_source));
    TRY_VOID(saklavar::gen::write_file_atomically(args.pages_out, pages_source));
    return {};
}

} // namespace

int main(int argc, char** argv)
{
    if (sodium_init() < 0) {
        std::fprintf(stderr, "saklavar-gen: libsodium could not be initialised\n");
        return 1;
    }
    auto args = parse_arguments(argc, argv);
    if (!args) {
        std::fprintf(stderr, "saklavar-gen: %s\n", args.error().c_str());
        return 2;
    }
    auto done = generate(*args);
    if (!done) {
        std::fprintf(stderr, "saklavar-gen: error: %s\n", done.error().c_str());
        // Leave no stale output behind that a later build could take as current.
        std::error_code ec;
        std::filesystem::remove(args->config_out, ec);
        std::filesystem::remove(args->pages_out, ec);
        return 1;
    }
    return 0;
}
