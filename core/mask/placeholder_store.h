#pragma once
// The mapping between masked values and their placeholders ("[KISI_3]").
// Numbers are handed out per type in order of first sight and never reused, so a
// value keeps its placeholder across requests and, once saved, across restarts.
// Every writing seen for a value ("AHMET YILMAZ", "Ahmet Yılmaz") is kept with how
// often it was seen, so unmasking can restore the one that fits the place.
// Not thread-safe: its owner serialises access (the core holds one lock per request).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "common/secure_allocator.h"
#include "entity_type.h"

namespace saklavar::mask {

// Where a placeholder stands, as far as choosing a writing goes.
enum class Surroundings { upper_case_line, other };

class PlaceholderStore {
public:
    PlaceholderStore() = default;
    PlaceholderStore(const PlaceholderStore&) = delete;
    PlaceholderStore& operator=(const PlaceholderStore&) = delete;
    PlaceholderStore(PlaceholderStore&&) = default;
    PlaceholderStore& operator=(PlaceholderStore&&) = default;

    // The placeholder number for a normalised value, adding it when it is new and
    // adding `original` to its writings when that writing is new.
    std::uint32_t assign(EntityType type, std::string_view normalised, std::string_view original);
    // The first writing seen for a placeholder, if the store knows it (valid until the next change).
    std::optional<std::string_view> original(EntityType type, std::uint32_t number) const;
    // The writing to restore: on an upper-case line the most frequent upper-case
    // writing, elsewhere the most frequent other one (ties go to the earlier).
    std::optional<std::string_view> writing(EntityType type, std::uint32_t number, Surroundings where) const;
    std::size_t size() const { return entries_.size(); }
    // How many numbers of a type were handed out (or skipped).
    std::uint32_t numbers_used(EntityType type) const
    {
        return static_cast<std::uint32_t>(by_type_[static_cast<std::size_t>(type)].size());
    }
    // Continues the type's numbering after `number`: numbers up to it are never handed
    // out (an older copy of the vault was put back after they had been).
    void skip_to(EntityType type, std::uint32_t number);

    // Overwrites every stored value before forgetting it (the table holds personal data).
    void wipe();

    // Values and writings are only ever appended, so a failed save can be undone.
    struct Checkpoint {
        std::size_t entries = 0;
        std::size_t writings = 0;
        std::size_t skips = 0;
        std::size_t arena = 0;
        bool operator==(const Checkpoint&) const = default;
    };
    Checkpoint checkpoint() const
    {
        return { entries_.size(), extra_writings_.size(), skips_.size(), arena_.size() };
    }
    void rollback(const Checkpoint& checkpoint);

    // Byte form kept inside the vault; the reverse rejects anything malformed.
    // The form is a header followed by records, so the records that
    // serialise_changes() returns can be appended to it as they are. (Skips are written
    // before new values: a skip is only ever made before any value of the window.)
    std::string serialise() const;
    std::string serialise_changes(const Checkpoint& since) const;
    static Result<PlaceholderStore> deserialise(std::string_view bytes);
    // Whether records can be appended to these bytes (false for the older form, to be rewritten whole).
    static bool appendable(std::string_view bytes);

private:
    // Compact on purpose: a vault may hold a million values. All bytes live in one
    // arena; the index is open addressing over entry numbers. A value's first
    // writing follows its key in the arena; further writings are chained.
    struct Entry {
        std::uint32_t offset; // into arena_: key (type byte + normalised), then first writing
        std::uint32_t key_size;
        std::uint32_t original_size;
        std::uint32_t number;
        std::uint32_t seen; // how often the first writing was seen
        std::uint32_t more; // extra_writings_ position + 1 of the latest further writing; 0 none
        EntityType type;
    };
    struct Writing {
        std::uint32_t entry;
        std::uint32_t offset;
        std::uint32_t size;
        std::uint32_t seen;
        std::uint32_t earlier; // position + 1 of the previous further writing of the entry; 0 none
    };
    std::string_view key_of(const Entry& e) const { return { arena_.data() + e.offset, e.key_size }; }
    std::size_t find_slot(std::string_view key) const;
    void rebuild_index();
    void fill_slot(std::size_t slot, std::string_view key, std::uint32_t entry);
    std::uint32_t add_writing(std::uint32_t entry, std::string_view writing, std::uint32_t seen);
    void note_writing(std::uint32_t entry, std::string_view writing, std::uint32_t seen);
    std::uint32_t add_entry(EntityType type, std::string_view normalised, std::string_view original,
        std::uint32_t seen, std::size_t slot);
    void put_entry(std::string& out, std::uint32_t entry) const;
    void put_writing(std::string& out, const Writing& w) const;
    const Entry* entry_of(EntityType type, std::uint32_t number) const;

    // All of it in locked pages that are wiped when freed: the table is client data.
    template <typename T> using Locked = std::vector<T, SecureAllocator<T>>;
    std::basic_string<char, std::char_traits<char>, SecureAllocator<char>> arena_;
    Locked<Entry> entries_;
    Locked<Writing> extra_writings_;
    // Open addressing: entry position + 1 (0 is empty) and 32 bits of the key's hash,
    // so that a probe past another key rarely has to look at the arena.
    struct Slot {
        std::uint32_t entry;
        std::uint32_t hash;
    };
    Locked<Slot> slots_;
    Locked<std::uint32_t> by_type_[kEntityTypeCount]; // number - 1 -> entry position (kSkipped: none)
    static constexpr std::uint32_t kSkipped = 0xFFFFFFFF;
    struct Skip {
        EntityType type;
        std::uint32_t from; // numbers used before the skip
        std::uint32_t to;
    };
    Locked<Skip> skips_;
    void put_skip(std::string& out, EntityType type, std::uint32_t to) const;
};

std::string placeholder_text(EntityType type, std::uint32_t number);

} // namespace saklavar::mask
