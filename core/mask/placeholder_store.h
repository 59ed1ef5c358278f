#pragma once
// The mapping between masked values and their placeholders ("[KISI_3]").
// Numbers are handed out per type in order of first sight and never reused, so a
// value keeps its placeholder across requests and, once saved, across restarts.
// Not thread-safe: its owner serialises access (the core holds one lock per request).
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/result.h"
#include "entity_type.h"

namespace saklavar::mask {

class PlaceholderStore {
public:
    PlaceholderStore() = default;
    PlaceholderStore(const PlaceholderStore&) = delete;
    PlaceholderStore& operator=(const PlaceholderStore&) = delete;
    PlaceholderStore(PlaceholderStore&&) = default;
    PlaceholderStore& operator=(PlaceholderStore&&) = default;

    // The placeholder number for a normalised value, adding it (with the writing to
    // restore) when it is new.
    std::uint32_t assign(EntityType type, std::string_view normalised, std::string_view original);
    // The writing a placeholder stands for, if the store knows it.
    std::optional<std::string_view> original(EntityType type, std::uint32_t number) const;
    std::size_t size() const { return entries_.size(); }

    // Overwrites every stored value before forgetting it (the table holds personal data).
    void wipe();

    // Entries are only ever appended, so a failed save can be undone by size.
    std::size_t checkpoint() const { return entries_.size(); }
    void rollback(std::size_t checkpoint);

    // Byte form kept inside the vault; the reverse rejects anything malformed.
    std::string serialise() const;
    static Result<PlaceholderStore> deserialise(std::string_view bytes);

private:
    struct Entry {
        EntityType type;
        std::string key; // type byte + normalised value
        std::string original;
    };
    std::deque<Entry> entries_; // stable addresses: the index keys view into them
    std::unordered_map<std::string_view, std::uint32_t> index_;
    std::vector<std::uint32_t> by_type_[kEntityTypeCount]; // number - 1 -> entry position
};

std::string placeholder_text(EntityType type, std::uint32_t number);

} // namespace saklavar::mask
