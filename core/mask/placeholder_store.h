#pragma once
// The mapping between masked values and their placeholders ("[KISI_3]").
// Numbers are handed out per type in order of first sight and never reused, so a
// value keeps its placeholder across requests and, once saved, across restarts.
// Every writing seen for a value ("AHMET YILMAZ", "Ahmet Yılmaz") is kept with how
// often it was seen, so unmasking can restore the one that fits the place. Where the
// case of the line would pick another writing than the one that stood there, the
// place's surroundings are remembered too (a few per value, the newest kept), so an
// unedited text comes back as it was.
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
enum class Surroundings { upper_case_line, lower_case_line, other };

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
    // The writing to restore: the one remembered for `context` (a hash of the words
    // around the placeholder) if any; else the most frequent writing of the line's case
    // (upper case, lower case, or mixed on any other line), then the most frequent one
    // that is not all capitals (ties go to the earlier).
    std::optional<std::string_view> writing(EntityType type, std::uint32_t number, Surroundings where,
        std::optional<std::uint32_t> context = std::nullopt) const;
    // Remembers that `writing` (one of the value's writings) stood in `context`. Only
    // the newest kPlacesPerValue places of a value count, so what the vault keeps per
    // value stays bounded however often it is masked.
    void remember_place(EntityType type, std::uint32_t number, std::uint32_t context, std::string_view writing);
    // Whether `writing`, standing in `context` on such a line, needs remembering to come
    // back: unmasking would now choose another, or could once more writings are seen.
    bool place_needed(EntityType type, std::uint32_t number, Surroundings where, std::uint32_t context,
        std::string_view writing) const;
    static constexpr std::size_t kPlacesPerValue = 16;
    std::size_t size() const { return entries_.size(); }
    // How many remembered places count (the newest of each value).
    std::size_t places() const;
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
        std::size_t places = 0;
        std::size_t arena = 0;
        bool operator==(const Checkpoint&) const = default;
    };
    Checkpoint checkpoint() const
    {
        return { entries_.size(), extra_writings_.size(), skips_.size(), places_.size(), arena_.size() };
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
        std::uint32_t places; // places_ position + 1 of the newest remembered place; 0 none
        EntityType type;
    };
    struct Writing {
        std::uint32_t entry;
        std::uint32_t offset;
        std::uint32_t size;
        std::uint32_t seen;
        std::uint32_t earlier; // position + 1 of the previous further writing of the entry; 0 none
    };
    // A place where a writing stood that the line's case would not have chosen.
    struct Place {
        std::uint32_t entry;
        std::uint32_t context;
        std::uint32_t writing; // 0 the first writing, k the k-th further one in order of sight
        std::uint32_t earlier; // position + 1 of the entry's previous place; 0 none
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
    void put_place(std::string& out, const Place& p) const;
    void add_place(std::uint32_t entry, std::uint32_t context, std::uint32_t writing);
    // Writings of an entry in order of first sight, with how often each was seen.
    std::vector<std::pair<std::string_view, std::uint32_t>> writings_of(const Entry& e) const;
    const Entry* entry_of(EntityType type, std::uint32_t number) const;

    // All of it in locked pages that are wiped when freed: the table is client data.
    template <typename T> using Locked = std::vector<T, SecureAllocator<T>>;
    std::basic_string<char, std::char_traits<char>, SecureAllocator<char>> arena_;
    Locked<Entry> entries_;
    Locked<Writing> extra_writings_;
    Locked<Place> places_; // newest kPlacesPerValue per entry count; older ones wait for the next load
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
