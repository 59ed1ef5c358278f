#pragma once
// The mapping between masked values and their placeholders ("[KISI_3]").
// Numbers are handed out per type in order of first sight and never reused, so a
// value keeps its placeholder across requests and, once saved, across restarts.
// Not thread-safe: its owner serialises access (the core holds one lock per request).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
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
    // The writing a placeholder stands for, if the store knows it (valid until the next change).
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
    // Compact on purpose: a vault may hold hundreds of thousands of values. All bytes live in
    // one arena; the index is open addressing over entry numbers.
    struct Entry {
        std::uint32_t offset; // into arena_: key (type byte + normalised), then original
        std::uint32_t key_size;
        std::uint32_t original_size;
        std::uint32_t number;
        EntityType type;
    };
    std::string_view key_of(const Entry& e) const { return { arena_.data() + e.offset, e.key_size }; }
    std::size_t find_slot(std::string_view key) const;
    void rebuild_index();

    std::string arena_;
    std::vector<Entry> entries_;
    std::vector<std::uint32_t> slots_; // entry position + 1; 0 is empty
    std::vector<std::uint32_t> by_type_[kEntityTypeCount]; // number - 1 -> entry position
};

std::string placeholder_text(EntityType type, std::uint32_t number);

} // namespace saklavar::mask
