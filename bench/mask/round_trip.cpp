// How often a document comes back byte for byte after masking and unmasking with no
// edits in between, all documents of a corpus sharing one placeholder table (as in a
// vault), every document masked before any is unmasked. Prints the figure for /unmask
// (the writing remembered for each place, else the one that fits the line) and, for
// comparison, for restoring the first writing seen everywhere; and what the table holds.
// Usage: mask_round_trip <corpus.jsonl> [--show]   (one JSON object with "text" per line;
// --show prints the first differing line of each document that does not come back)
#include "masker.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

using namespace saklavar::mask;

namespace {

// The masked text with every placeholder replaced by the first writing of its value.
std::string restore_first_writing(const MaskResult& masked, const PlaceholderStore& store)
{
    std::string out;
    std::size_t copied = 0;
    for (const auto& entity : masked.entities) {
        const std::size_t at = masked.masked.find(entity.placeholder, copied);
        if (at == std::string::npos)
            break;
        out.append(masked.masked, copied, at - copied);
        const auto number = static_cast<std::uint32_t>(
            std::stoul(entity.placeholder.substr(entity.placeholder.rfind('_') + 1)));
        out += store.original(entity.type, number).value_or(entity.placeholder);
        copied = at + entity.placeholder.size();
    }
    out.append(masked.masked, copied);
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3 || (argc == 3 && std::string(argv[2]) != "--show")) {
        std::fprintf(stderr, "usage: %s <corpus.jsonl> [--show]\n", argv[0]);
        return 2;
    }
    const bool show = argc == 3;
    std::ifstream in(argv[1]);
    std::vector<std::string> documents;
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            documents.push_back(nlohmann::json::parse(line).at("text").get<std::string>());
    if (documents.empty()) {
        std::fprintf(stderr, "no documents in %s\n", argv[1]);
        return 1;
    }
    PlaceholderStore store;
    std::vector<MaskResult> masked;
    for (const auto& document : documents) {
        auto result = mask_text(document, TypeSet::defaults(), store);
        if (!result) {
            std::fprintf(stderr, "a document is not UTF-8\n");
            return 1;
        }
        masked.push_back(std::move(*result));
    }
    std::size_t fitting = 0, first = 0;
    for (std::size_t i = 0; i < documents.size(); ++i) {
        const std::string back = unmask_text(masked[i].masked, store).text;
        fitting += back == documents[i] ? 1 : 0;
        if (show && back != documents[i]) {
            std::size_t at = 0;
            while (at < back.size() && at < documents[i].size() && back[at] == documents[i][at])
                ++at;
            const std::size_t line
                = documents[i].rfind('\n', at) == std::string::npos ? 0 : documents[i].rfind('\n', at) + 1;
            std::printf("document %zu\n  was: %s\n  now: %s\n", i + 1,
                documents[i].substr(line, documents[i].find('\n', at) - line).c_str(),
                back.substr(line, back.find('\n', at) - line).c_str());
        }
        first += restore_first_writing(masked[i], store) == documents[i] ? 1 : 0;
    }
    const auto percent = [&](std::size_t n) { return 100.0 * static_cast<double>(n) / documents.size(); };
    std::printf("documents: %zu, values in the table: %zu, remembered places: %zu, table bytes: %zu\n",
        documents.size(), store.size(), store.places(), store.serialise().size());
    std::printf(
        "byte-for-byte round trip, as /unmask restores:       %zu (%.1f %%)\n", fitting, percent(fitting));
    std::printf(
        "byte-for-byte round trip, first writing everywhere:   %zu (%.1f %%)\n", first, percent(first));
    return 0;
}
