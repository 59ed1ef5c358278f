// Scores the masking engine on a labelled corpus (JSON lines from eval/generate_corpus.mjs):
// precision, recall and F2 per type, counting a hit only for the exact span and type.
// Usage: mask_eval <corpus.jsonl> [--check] [--targets FILE] [--show N] [--dump]
//   --check         exit 1 when a type falls below its quality target
//   --targets FILE  targets per type instead of the built-in ones: lines "TYPE precision recall",
//                   "#" starts a comment; types not listed have no target
//   --show N        print up to N misses and false finds per type
//   --dump          print only what the engine finds (default types, then all), one "document type start end" line per span
//                   (code points), to compare two versions of the engine byte for byte
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "detector.h"
#include "text.h"

using namespace saklavar::mask;

namespace {

struct Tally {
    int tp = 0, fp = 0, fn = 0;
    std::vector<std::string> misses, false_finds;
};

struct Target {
    double precision;
    double recall;
};

std::map<EntityType, Target> targets()
{
    std::map<EntityType, Target> t;
    for (auto type :
        { EntityType::TCKN, EntityType::IBAN, EntityType::KART, EntityType::TELEFON, EntityType::EPOSTA })
        t[type] = { 0.99, 0.99 };
    for (auto type : { EntityType::VKN, EntityType::PLAKA, EntityType::MERSIS, EntityType::PASAPORT,
             EntityType::DOGUM_TARIHI })
        t[type] = { 0.95, 0.95 };
    t[EntityType::KISI] = { 0.90, 0.90 };
    t[EntityType::ADRES] = { 0.0, 0.85 };
    return t;
}

// Reads "KISI 0.95 0.97" lines; nullopt (with a message) for anything malformed.
std::optional<std::map<EntityType, Target>> read_targets(const char* path)
{
    std::ifstream in(path);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", path);
        return std::nullopt;
    }
    std::map<EntityType, Target> t;
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (const auto hash = line.find('#'); hash != std::string::npos)
            line.erase(hash);
        std::istringstream fields(line);
        std::string name;
        Target target {};
        if (!(fields >> name))
            continue;
        const auto type = parse_type(name);
        if (!type || !(fields >> target.precision >> target.recall)) {
            std::fprintf(stderr, "%s:%d: expected \"TYPE precision recall\"\n", path, number);
            return std::nullopt;
        }
        t[*type] = target;
    }
    return t;
}

std::string excerpt(
    const std::vector<std::size_t>& byte_of_cp, const std::string& text, std::size_t s, std::size_t e)
{
    const std::size_t b = byte_of_cp[s], eb = byte_of_cp[e];
    const std::size_t cb = byte_of_cp[s >= 12 ? s - 12 : 0],
                      ce = byte_of_cp[std::min(e + 12, byte_of_cp.size() - 1)];
    std::string out = text.substr(cb, b - cb) + "⟦" + text.substr(b, eb - b) + "⟧" + text.substr(eb, ce - eb);
    for (char& c : out)
        if (c == '\n' || c == '\t')
            c = ' ';
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: mask_eval <corpus.jsonl> [--check] [--targets FILE] [--show N] [--dump]\n");
        return 2;
    }
    bool check = false;
    bool dump = false;
    std::size_t show = 0;
    auto goals = targets();
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--check") == 0)
            check = true;
        else if (std::strcmp(argv[i], "--targets") == 0 && i + 1 < argc) {
            auto read = read_targets(argv[++i]);
            if (!read)
                return 2;
            goals = std::move(*read);
        }
        else if (std::strcmp(argv[i], "--show") == 0 && i + 1 < argc)
            show = std::stoul(argv[++i]);
        else if (std::strcmp(argv[i], "--dump") == 0)
            dump = true;
    }
    std::ifstream in(argv[1]);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 2;
    }

    std::map<EntityType, Tally> tally;
    std::string line;
    int documents = 0;
    while (std::getline(in, line)) {
        if (line.empty())
            continue;
        const auto doc = nlohmann::json::parse(line);
        const std::string text = doc.at("text").get<std::string>();
        ++documents;

        std::vector<std::size_t> byte_of_cp; // code point index -> byte offset
        std::vector<std::size_t> cp_of_byte(text.size() + 1, 0);
        for (std::size_t pos = 0; pos < text.size();) {
            cp_of_byte[pos] = byte_of_cp.size();
            byte_of_cp.push_back(pos);
            pos += decode_at(text, pos).size;
        }
        cp_of_byte[text.size()] = byte_of_cp.size();
        byte_of_cp.push_back(text.size());

        using Key = std::tuple<EntityType, std::size_t, std::size_t>;
        std::set<Key> gold, found;
        for (const auto& s : doc.at("spans")) {
            const auto type = parse_type(s.at("type").get<std::string>());
            if (!type) {
                std::fprintf(stderr, "unknown type in corpus: %s\n", s.at("type").get<std::string>().c_str());
                return 2;
            }
            gold.insert({ *type, s.at("start").get<std::size_t>(), s.at("end").get<std::size_t>() });
        }
        if (dump) {
            // Every type as well as the default set: the optional types take part in the overlaps.
            for (const TypeSet types : { TypeSet::defaults(), TypeSet::all() })
                for (const Span& s : find_entities(text, types))
                    std::printf("%d %s %zu %zu\n", documents, std::string(type_name(s.type)).c_str(),
                        cp_of_byte[s.begin], cp_of_byte[s.end]);
            continue;
        }
        for (const Span& s : find_entities(text, TypeSet::defaults()))
            found.insert({ s.type, cp_of_byte[s.begin], cp_of_byte[s.end] });

        for (const Key& k : gold) {
            Tally& t = tally[std::get<0>(k)];
            if (found.contains(k)) {
                ++t.tp;
            } else {
                ++t.fn;
                if (t.misses.size() < show)
                    t.misses.push_back(excerpt(byte_of_cp, text, std::get<1>(k), std::get<2>(k)));
            }
        }
        for (const Key& k : found) {
            if (gold.contains(k))
                continue;
            Tally& t = tally[std::get<0>(k)];
            ++t.fp;
            if (t.false_finds.size() < show)
                t.false_finds.push_back(excerpt(byte_of_cp, text, std::get<1>(k), std::get<2>(k)));
        }
    }

    if (dump)
        return 0;
    bool below = false;
    std::printf("%d documents\n%-13s %6s %6s %6s %9s %7s %7s  %s\n", documents, "type", "tp", "fp", "fn",
        "precision", "recall", "F2", "target");
    for (const auto& [type, t] : tally) {
        const double p = t.tp + t.fp ? double(t.tp) / (t.tp + t.fp) : 1.0;
        const double r = t.tp + t.fn ? double(t.tp) / (t.tp + t.fn) : 1.0;
        const double f2 = p + r > 0 ? 5 * p * r / (4 * p + r) : 0.0;
        std::string verdict = "-";
        if (const auto g = goals.find(type); g != goals.end()) {
            const bool ok = p >= g->second.precision && r >= g->second.recall;
            char buf[64];
            std::snprintf(buf, sizeof buf, "P>=%.2f R>=%.2f %s", g->second.precision, g->second.recall,
                ok ? "ok" : "BELOW");
            verdict = buf;
            below = below || !ok;
        }
        std::printf("%-13s %6d %6d %6d %9.4f %7.4f %7.4f  %s\n", std::string(type_name(type)).c_str(), t.tp,
            t.fp, t.fn, p, r, f2, verdict.c_str());
        for (const auto& m : t.misses)
            std::printf("    missed: %s\n", m.c_str());
        for (const auto& f : t.false_finds)
            std::printf("    false:  %s\n", f.c_str());
    }
    if (check && below) {
        std::printf("quality below target\n");
        return 1;
    }
    return 0;
}
