/*
 * Keeps the table that gives each masked value a numbered placeholder per entity type and
 * remembers how the value was written, so a placeholder can be turned back into text. All text
 * lives in one arena string, and each entry holds offsets to its type byte, normalised form and
 * first writing. Later writings and remembered places hang off an entry as newest-first linked
 * lists kept in vectors with 1-based indices, and an open-addressing index keyed on type plus
 * normalised text finds entries. assign adds or counts values, writing picks the spelling to give
 * back, rollback undoes a run, and serialise, serialise_changes and deserialise move the table to
 * and from bytes. wipe, rollback and the temporary keys zero their bytes before discarding them.
 */
#include "placeholder_store.h"

#include "text.h"

#include <algorithm>
#include <cstring>

namespace saklavar::mask {
namespace {

// NRVMASK1 (oldest): u32 count, then per value type, normalised, first writing.
// NRVMASK3: records until the end, so new records can be appended as they are:
//   1 | type u8 | u32 size, normalised | u32 size, writing | u32 seen   a new value
//   2 | type u8 | u32 number | u32 size, writing | u32 seen             a further writing
//   3 | type u8 | u32 number                                          numbers up to it skipped
//   4 | type u8 | u32 number | u32 writing | u32 context               a remembered place
// NRVMASK2 is the same without places; it is read and rewritten whole as NRVMASK3, so
// that a core that does not know places refuses the table instead of calling it damaged.
constexpr std::string_view kOldestMagic = "NRVMASK1";
constexpr std::string_view kOlderMagic = "NRVMASK2";
constexpr std::string_view kMagic = "NRVMASK3";
// Record kinds, the first byte of each record after the magic in the later forms; the oldest form
// has no kind byte, and every one of its records is a new value.
constexpr char kNewValue = 1;
constexpr char kFurtherWriting = 2;
constexpr char kSkip = 3;
constexpr char kPlace = 4;

// Little-endian, lowest byte first, which is the order Reader::u32 reassembles.
void put_u32(std::string& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// A length prefix and then the bytes, with no terminator, so a text may hold any byte.
void put_text(std::string& out, std::string_view text)
{
    put_u32(out, static_cast<std::uint32_t>(text.size()));
    out += text;
}

// Walks a byte view for deserialise. Each read returns false when too few bytes remain, and pos_
// never passes the end, so size minus pos never wraps.
class Reader {
public:
    explicit Reader(std::string_view bytes)
        : bytes_(bytes)
    { }
    bool u32(std::uint32_t& v)
    {
        if (bytes_.size() - pos_ < 4)
            return false;
        v = 0;
        for (int i = 0; i < 4; ++i)
            v |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes_[pos_ + i])) << (8 * i);
        pos_ += 4;
        return true;
    }
    bool u8(std::uint8_t& v)
    {
        if (pos_ >= bytes_.size())
            return false;
        v = static_cast<std::uint8_t>(bytes_[pos_++]);
        return true;
    }
    // A view into the bytes: nothing personal is copied while loading.
    bool text(std::string_view& out)
    {
        // A length larger than what is left, as a damaged size would give, fails here rather than
        // reading past the end.
        std::uint32_t len = 0;
        if (!u32(len) || bytes_.size() - pos_ < len)
            return false;
        // The view stays valid only while the loaded bytes do; add_entry copies the text into the
        // arena.
        out = bytes_.substr(pos_, len);
        pos_ += len;
        return true;
    }
    bool done() const { return pos_ == bytes_.size(); }

private:
    std::string_view bytes_;
    std::size_t pos_ = 0;
};

// Xors each byte in and then multiplies, over 64 bits; find_slot takes the low bits as the start
// slot and the high 32 bits as a tag.
std::uint64_t hash_of(std::string_view s)
{
    std::uint64_t h = 1469598103934665603ull;
    for (const char c : s)
        h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    return h;
}

// Writes through a volatile pointer so the zeroing is not dropped as a dead store before the
// memory is freed or reused.
void overwrite(char* p, std::size_t n)
{
    volatile char* v = p;
    for (std::size_t i = 0; i < n; ++i)
        v[i] = 0;
}

// How a writing is cased: capitals only, lower case only, both, or no cased letter (a number).
enum class WritingCase { upper, lower, mixed, uncased };

// Decodes code points and stops once both cases have been seen: "Kerem" gives mixed after its
// second letter, "KEREM" upper, and "123" uncased, since digits are neither.
WritingCase writing_case(std::string_view text)
{
    bool upper = false, lower = false;
    for (std::size_t pos = 0; pos < text.size() && !(upper && lower);) {
        const auto d = decode_at(text, pos);
        upper = upper || is_upper(d.cp);
        lower = lower || is_lower(d.cp);
        pos += d.size;
    }
    return upper && lower ? WritingCase::mixed
        : upper           ? WritingCase::upper
        : lower           ? WritingCase::lower
                          : WritingCase::uncased;
}

bool all_upper(std::string_view text) { return writing_case(text) == WritingCase::upper; }
bool all_lower(std::string_view text) { return writing_case(text) == WritingCase::lower; }

} // namespace

// Builds "[", the type's name, "_", the decimal number and "]"; number 12 makes the text end in
// "_12]".
std::string placeholder_text(EntityType type, std::uint32_t number)
{
    std::string out = "[";
    out += type_name(type);
    out += '_';
    out += std::to_string(number);
    out += ']';
    return out;
}

// Linear probing from the hash's low bits returns the slot that holds this key, or else the first
// empty slot, where the key belongs. The loop ends only because the table is never full: add_entry
// and rebuild_index keep it at most half used. slots_ must be non-empty and a power of two in size
// for the mask to work. The 32-bit tag turns away most other keys before the text compare.
std::size_t PlaceholderStore::find_slot(std::string_view key) const
{
    const std::size_t mask = slots_.size() - 1;
    const std::uint64_t hash = hash_of(key);
    const auto tag = static_cast<std::uint32_t>(hash >> 32);
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        const Slot& slot = slots_[i];
        // entry is stored plus one, so 0 marks an empty slot.
        if (slot.entry == 0 || (slot.hash == tag && key_of(entries_[slot.entry - 1]) == key))
            return i;
    }
}

// The slot must come from find_slot for the same key, with no insert in between.
void PlaceholderStore::fill_slot(std::size_t slot, std::string_view key, std::uint32_t entry)
{
    slots_[slot] = { entry + 1, static_cast<std::uint32_t>(hash_of(key) >> 32) };
}

// Sizes the table to the smallest power of two, starting at 64, that is at least twice the entry
// count, then reinserts every entry; 20 entries give 64 slots and 40 give 128. It is called when
// the table is empty, after growth and after rollback.
void PlaceholderStore::rebuild_index()
{
    std::size_t size = 64;
    while (size < entries_.size() * 2)
        size *= 2;
    slots_.assign(size, Slot { 0, 0 });
    for (std::size_t k = 0; k < entries_.size(); ++k)
        fill_slot(find_slot(key_of(entries_[k])), key_of(entries_[k]), static_cast<std::uint32_t>(k));
}

// Pushes the writing onto the entry's newest-first list. The new record keeps the old head in
// earlier and becomes the head, as a 1-based index, so 0 ends the list. The text goes at the end
// of the arena.
std::uint32_t PlaceholderStore::add_writing(std::uint32_t entry, std::string_view writing, std::uint32_t seen)
{
    Entry& e = entries_[entry];
    extra_writings_.push_back({ entry, static_cast<std::uint32_t>(arena_.size()),
        static_cast<std::uint32_t>(writing.size()), seen, e.more });
    arena_ += writing;
    e.more = static_cast<std::uint32_t>(extra_writings_.size());
    return e.more;
}

// Counts `seen` more sightings of a writing of an entry, adding it when new.
void PlaceholderStore::note_writing(std::uint32_t entry, std::string_view writing, std::uint32_t seen)
{
    Entry& e = entries_[entry];
    // The first writing sits in the arena right after the key.
    if (std::string_view(arena_.data() + e.offset + e.key_size, e.original_size) == writing) {
        e.seen += seen;
        return;
    }
    for (std::uint32_t at = e.more; at != 0; at = extra_writings_[at - 1].earlier) {
        Writing& w = extra_writings_[at - 1];
        if (std::string_view(arena_.data() + w.offset, w.size) == writing) {
            w.seen += seen;
            return;
        }
    }
    // Reached only when neither the first writing nor any further one matches.
    add_writing(entry, writing, seen);
}

// The number is one past every number of the type so far, skipped ones included, and slot must be
// the empty slot find_slot gave for this key. The arena gets the type byte, the normalised text
// and the writing back to back, which is why key_size is the normalised size plus one. The index
// grows once more than half its slots are used, after this slot was filled.
std::uint32_t PlaceholderStore::add_entry(EntityType type, std::string_view normalised,
    std::string_view original, std::uint32_t seen, std::size_t slot)
{
    auto& numbers = by_type_[static_cast<std::size_t>(type)];
    const auto number = static_cast<std::uint32_t>(numbers.size() + 1);
    const auto position = static_cast<std::uint32_t>(entries_.size());
    numbers.push_back(position);
    entries_.push_back(
        { static_cast<std::uint32_t>(arena_.size()), static_cast<std::uint32_t>(normalised.size() + 1),
            static_cast<std::uint32_t>(original.size()), number, seen, 0, 0, type });
    arena_ += static_cast<char>(type);
    arena_ += normalised;
    arena_ += original;
    fill_slot(slot, key_of(entries_.back()), position);
    if (entries_.size() * 2 > slots_.size())
        rebuild_index();
    return number;
}

std::uint32_t PlaceholderStore::assign(
    EntityType type, std::string_view normalised, std::string_view original)
{
    // The key is the type byte and then the normalised text, the same bytes add_entry puts at an
    // entry's offset.
    std::string key;
    key.reserve(normalised.size() + 1);
    key += static_cast<char>(type);
    key += normalised;
    // A new or wiped store has no slots, and find_slot needs some.
    if (slots_.empty())
        rebuild_index();
    const std::size_t slot = find_slot(key);
    // The key copy holds personal text. It is zeroed as soon as it has been looked up, because
    // only the slot is needed from here on.
    overwrite(key.data(), key.size());
    // A known value keeps its number and only counts this writing; a new value gets the next
    // number.
    if (slots_[slot].entry != 0) {
        const std::uint32_t entry = slots_[slot].entry - 1;
        note_writing(entry, original, 1);
        return entries_[entry].number;
    }
    return add_entry(type, normalised, original, 1, slot);
}

// Null for number 0, for a number past the type's count, and for one that skip_to reserved without
// a value.
const PlaceholderStore::Entry* PlaceholderStore::entry_of(EntityType type, std::uint32_t number) const
{
    const auto& numbers = by_type_[static_cast<std::size_t>(type)];
    if (number == 0 || number > numbers.size() || numbers[number - 1] == kSkipped)
        return nullptr;
    return &entries_[numbers[number - 1]];
}

std::optional<std::string_view> PlaceholderStore::original(EntityType type, std::uint32_t number) const
{
    const Entry* e = entry_of(type, number);
    if (e == nullptr)
        return std::nullopt;
    return std::string_view(arena_.data() + e->offset + e->key_size, e->original_size);
}

// Puts the first writing at index 0 and then the further ones in order of first sight. The list
// runs newest first, and inserting each at position 1 reverses it: with writings A, B, C, the walk
// meets C and then B, building [A, C] and then [A, B, C]. Places store indices into this order,
// which stays stable because new writings only join at the end.
std::vector<std::pair<std::string_view, std::uint32_t>> PlaceholderStore::writings_of(const Entry& e) const
{
    std::vector<std::pair<std::string_view, std::uint32_t>> all {
        { std::string_view(arena_.data() + e.offset + e.key_size, e.original_size), e.seen }
    };
    for (std::uint32_t at = e.more; at != 0; at = extra_writings_[at - 1].earlier) {
        const Writing& w = extra_writings_[at - 1];
        all.insert(all.begin() + 1, { std::string_view(arena_.data() + w.offset, w.size), w.seen });
    }
    return all;
}

// Picks the writing to give back: a remembered place for this context wins, and otherwise the most
// seen writing that suits the line. With "Kerem" seen 3 times, "KEREM" 5 times and "kerem" twice,
// an upper-case line gets "KEREM", a lower-case line "kerem" and any other line "Kerem". When no
// writing of the line's kind exists, it falls back to the most seen writing that is not all
// capitals, and then to any writing.
std::optional<std::string_view> PlaceholderStore::writing(
    EntityType type, std::uint32_t number, Surroundings where, std::optional<std::uint32_t> context) const
{
    const Entry* e = entry_of(type, number);
    if (e == nullptr)
        return std::nullopt;
    const std::string_view first(arena_.data() + e->offset + e->key_size, e->original_size);
    // With only one writing there is nothing to choose.
    if (e->more == 0)
        return first;
    // Writings in order of first sight, so that ties go to the earlier one.
    const auto all = writings_of(*e);
    // Only the newest kPlacesPerValue places are consulted, newest first, so the latest place for
    // a context decides; an index beyond the writings is passed over.
    if (context) {
        std::size_t looked = 0;
        for (std::uint32_t at = e->places; at != 0 && looked < kPlacesPerValue; at = places_[at - 1].earlier, ++looked)
            if (places_[at - 1].context == *context && places_[at - 1].writing < all.size())
                return all[places_[at - 1].writing].first;
    }
    // Only a strictly greater count replaces the best, so among equal counts the earlier writing
    // stays.
    auto most_seen = [&](auto fits) -> std::optional<std::string_view> {
        std::optional<std::pair<std::string_view, std::uint32_t>> best;
        for (const auto& candidate : all)
            if (fits(candidate.first) && (!best || candidate.second > best->second))
                best = candidate;
        return best ? std::optional(best->first) : std::nullopt;
    };
    if (where == Surroundings::upper_case_line)
        if (auto upper = most_seen(all_upper))
            return upper;
    // A lower-case line (a chat, a quick note) gets the lower-case writing; any other
    // line one with capitals in it ("Kerem", not "kerem" from a message).
    if (where == Surroundings::lower_case_line)
        if (auto lower = most_seen(all_lower))
            return lower;
    if (where == Surroundings::other)
        if (auto mixed = most_seen([](std::string_view w) {
                const WritingCase c = writing_case(w);
                return c == WritingCase::mixed || c == WritingCase::uncased;
            }))
            return mixed;
    // No writing of the line's kind: prefer one that is not in capitals only, then take anything.
    if (auto other = most_seen([](std::string_view w) { return !all_upper(w); }))
        return other;
    return most_seen([](std::string_view) { return true; });
}

namespace {
// Whether a writing is of the line's case; one without letters (a number) is of any.
bool of_line_case(std::string_view writing, Surroundings where)
{
    const WritingCase c = writing_case(writing);
    switch (where) {
    case Surroundings::upper_case_line:
        return c == WritingCase::upper || c == WritingCase::uncased;
    case Surroundings::lower_case_line:
        return c == WritingCase::lower || c == WritingCase::uncased;
    case Surroundings::other:
        return c == WritingCase::mixed || c == WritingCase::uncased;
    }
    // Reached only for a value outside the listed enumerators.
    return false;
}
} // namespace

// Tells whether a place must be recorded so that this writing comes back for this context. It is
// true when writing would now return something else, and otherwise only when a later sighting
// could change the answer. For a type cased by the line, that happens when this writing is not of
// the line's case, or when more than one writing is. For other types it happens whenever there is
// more than one writing. Unknown placeholders need no place.
bool PlaceholderStore::place_needed(EntityType type, std::uint32_t number, Surroundings where,
    std::uint32_t context, std::string_view writing) const
{
    const Entry* e = entry_of(type, number);
    if (e == nullptr)
        return false;
    if (this->writing(type, number, where, context) != writing)
        return true;
    // It comes back today, but a writing seen later could take its place: one of the
    // line's own case (this one stands here for want of it), or a more frequent one
    // beside it. Identifiers and e-mail addresses keep their own case on any line.
    const bool cased_by_line = type == EntityType::KISI || type == EntityType::ADRES
        || type == EntityType::KURUM || type == EntityType::DIGER || type == EntityType::DOGUM_TARIHI;
    // For types outside the list every writing competes, so any second writing makes a place
    // needed.
    const auto competes = [&](std::string_view w) { return !cased_by_line || of_line_case(w, where); };
    if (!competes(writing))
        return true;
    if (e->more == 0)
        return false;
    const auto all = writings_of(*e);
    return std::count_if(all.begin(), all.end(), [&](const auto& w) { return competes(w.first); }) > 1;
}

// Counts only the places that writing and serialise still reach, at most kPlacesPerValue per
// entry, rather than places_.size().
std::size_t PlaceholderStore::places() const
{
    std::size_t count = 0;
    for (const Entry& e : entries_)
        for (std::size_t n = 0, at = e.places; at != 0 && n < kPlacesPerValue; at = places_[at - 1].earlier, ++n)
            ++count;
    return count;
}

// Prepends to the entry's place list; places_ only grows, and rollback pops it from the back.
void PlaceholderStore::add_place(std::uint32_t entry, std::uint32_t context, std::uint32_t writing)
{
    places_.push_back({ entry, context, writing, entries_[entry].places });
    entries_[entry].places = static_cast<std::uint32_t>(places_.size());
}

// Records that this context should bring back this writing, stored as its index in writings_of. A
// writing the value never had, or an unknown placeholder, records nothing.
void PlaceholderStore::remember_place(
    EntityType type, std::uint32_t number, std::uint32_t context, std::string_view writing)
{
    const Entry* e = entry_of(type, number);
    if (e == nullptr)
        return;
    const auto all = writings_of(*e);
    const auto found = std::find_if(all.begin(), all.end(), [&](const auto& w) { return w.first == writing; });
    if (found == all.end())
        return;
    const auto index = static_cast<std::uint32_t>(found - all.begin());
    // The newest place for this context decides, so a place already saying the same needs no record.
    std::size_t looked = 0;
    for (std::uint32_t at = e->places; at != 0 && looked < kPlacesPerValue; at = places_[at - 1].earlier, ++looked)
        if (places_[at - 1].context == context) {
            if (places_[at - 1].writing == index)
                return;
            // An older place for the context is shadowed by this newer one, so its value does not
            // matter.
            break;
        }
    add_place(static_cast<std::uint32_t>(e - entries_.data()), context, index);
}

// Reserves numbers up to `number` without values, so the next new value of the type gets number
// plus one. If the type has 3 numbers, skip_to(7) marks 4 to 7 as skipped and the next value gets
// 8. Numbers already reached are left alone. The record keeps the old size so that rollback can
// shrink back to it.
void PlaceholderStore::skip_to(EntityType type, std::uint32_t number)
{
    auto& numbers = by_type_[static_cast<std::size_t>(type)];
    if (numbers.size() >= number)
        return;
    skips_.push_back({ type, static_cast<std::uint32_t>(numbers.size()), number });
    numbers.resize(number, kSkipped);
}

// Zeroes the arena before clearing and shrinking it. slots_ ends empty, so the next assign
// rebuilds the index.
void PlaceholderStore::wipe()
{
    overwrite(arena_.data(), arena_.size());
    arena_.clear();
    arena_.shrink_to_fit();
    entries_.clear();
    extra_writings_.clear();
    places_.clear();
    skips_.clear();
    slots_.clear();
    for (auto& numbers : by_type_)
        numbers.clear();
}

// Undoes everything added since the checkpoint, newest first. Each popped place or writing hands
// its entry's list head back to the record it had replaced, removed entries drop their number from
// their type's list, and skips shrink that list to its old size. The arena tail is zeroed before
// it is cut, and the index is rebuilt because slots can point at removed entries.
void PlaceholderStore::rollback(const Checkpoint& checkpoint)
{
    if (checkpoint == this->checkpoint())
        return;
    while (places_.size() > checkpoint.places) {
        const Place& p = places_.back();
        if (p.entry < entries_.size())
            entries_[p.entry].places = p.earlier;
        places_.pop_back();
    }
    while (extra_writings_.size() > checkpoint.writings) {
        const Writing& w = extra_writings_.back();
        if (w.entry < entries_.size())
            entries_[w.entry].more = w.earlier;
        extra_writings_.pop_back();
    }
    while (entries_.size() > checkpoint.entries) {
        by_type_[static_cast<std::size_t>(entries_.back().type)].pop_back();
        entries_.pop_back();
    }
    while (skips_.size() > checkpoint.skips) {
        by_type_[static_cast<std::size_t>(skips_.back().type)].resize(skips_.back().from);
        skips_.pop_back();
    }
    overwrite(arena_.data() + checkpoint.arena, arena_.size() - checkpoint.arena);
    arena_.resize(checkpoint.arena);
    rebuild_index();
}

// A kind-1 record holds the type, the normalised text without the type byte at its start, the
// first writing and the count.
void PlaceholderStore::put_entry(std::string& out, std::uint32_t entry) const
{
    const Entry& e = entries_[entry];
    out += kNewValue;
    out += static_cast<char>(e.type);
    put_text(out, std::string_view(arena_.data() + e.offset + 1, e.key_size - 1));
    put_text(out, std::string_view(arena_.data() + e.offset + e.key_size, e.original_size));
    put_u32(out, e.seen);
}

// Further writings name their value by type and number rather than by position, so they can be
// matched once the numbers are assigned on reading.
void PlaceholderStore::put_writing(std::string& out, const Writing& w) const
{
    const Entry& e = entries_[w.entry];
    out += kFurtherWriting;
    out += static_cast<char>(e.type);
    put_u32(out, e.number);
    put_text(out, std::string_view(arena_.data() + w.offset, w.size));
    put_u32(out, w.seen);
}

// The writing is stored as its index in writings_of order.
void PlaceholderStore::put_place(std::string& out, const Place& p) const
{
    const Entry& e = entries_[p.entry];
    out += kPlace;
    out += static_cast<char>(e.type);
    put_u32(out, e.number);
    put_u32(out, p.writing);
    put_u32(out, p.context);
}

void PlaceholderStore::put_skip(std::string& out, EntityType type, std::uint32_t to) const
{
    out += kSkip;
    out += static_cast<char>(type);
    put_u32(out, to);
}

// Writes the whole table in the newest form, where every record starts with kind and type.
std::string PlaceholderStore::serialise() const
{
    std::string out;
    // Each value or further writing adds 14 fixed bytes (kind 1, type 1, three u32 fields) besides
    // its text, which the arena size covers.
    out.reserve(kMagic.size() + entries_.size() * 14 + extra_writings_.size() * 14 + arena_.size());
    out += kMagic;
    // Every value before any further writing, so each writing's number already exists
    // when read; each type in number order, with its skipped runs.
    for (std::size_t t = 0; t < kEntityTypeCount; ++t) {
        const auto& numbers = by_type_[t];
        for (std::size_t n = 0; n < numbers.size(); ++n) {
            if (numbers[n] != kSkipped) {
                put_entry(out, numbers[n]);
                continue;
            }
            // A run of skipped numbers becomes one skip record up to the run's last number.
            // [value, skipped, skipped, value] writes a value, a skip to 3 and a value; on
            // reading, skip_to(3) makes the last value number 4 again.
            while (n + 1 < numbers.size() && numbers[n + 1] == kSkipped)
                ++n;
            put_skip(out, static_cast<EntityType>(t), static_cast<std::uint32_t>(n + 1));
        }
    }
    // Written in creation order, so note_writing rebuilds each list with the same indices that
    // places refer to.
    for (const Writing& w : extra_writings_)
        put_writing(out, w);
    // Only the places that still count, oldest first, so that reading them back in
    // order leaves the same newest one for each context.
    std::vector<std::uint32_t> newest;
    for (const Entry& e : entries_) {
        newest.clear();
        // Collects the newest kPlacesPerValue places, which are then written in reverse.
        for (std::uint32_t at = e.places; at != 0 && newest.size() < kPlacesPerValue; at = places_[at - 1].earlier)
            newest.push_back(at - 1);
        for (auto p = newest.rbegin(); p != newest.rend(); ++p)
            put_place(out, places_[*p]);
    }
    return out;
}

// Writes only the records made since the checkpoint, with no magic, for appending to bytes that
// start with the current magic.
std::string PlaceholderStore::serialise_changes(const Checkpoint& since) const
{
    std::string out;
    for (std::size_t k = since.skips; k < skips_.size(); ++k)
        put_skip(out, skips_[k].type, skips_[k].to);
    for (std::size_t k = since.entries; k < entries_.size(); ++k)
        put_entry(out, static_cast<std::uint32_t>(k));
    for (std::size_t k = since.writings; k < extra_writings_.size(); ++k)
        put_writing(out, extra_writings_[k]);
    for (std::size_t k = since.places; k < places_.size(); ++k)
        put_place(out, places_[k]);
    return out;
}

// Only the newest form takes appended records; the older forms must be rewritten whole.
bool PlaceholderStore::appendable(std::string_view bytes)
{
    return bytes.substr(0, kMagic.size()) == kMagic;
}

// Reads any of the three forms, and empty bytes give an empty store. Every record must name a
// known type, further writings and places must refer to a value read before them, a repeated value
// is refused, and trailing bytes are an error.
Result<PlaceholderStore> PlaceholderStore::deserialise(std::string_view bytes)
{
    PlaceholderStore store;
    if (bytes.empty())
        return store;
    // The oldest form counts its values; the later ones are records until the end.
    const bool older = bytes.substr(0, kOldestMagic.size()) == kOldestMagic;
    const bool without_places = bytes.substr(0, kOlderMagic.size()) == kOlderMagic;
    if (!older && !without_places && !appendable(bytes))
        return make_error("maskeleme kayıtları tanınmayan biçimde");
    const auto damaged = make_error("maskeleme kayıtları eksik ya da bozuk");
    // Two passes: the first only checks the layout and counts, so that the table is
    // sized once (a million values would otherwise be copied and re-hashed many times).
    std::size_t values = 0;
    for (int pass = 0; pass < 2; ++pass) {
        // All three magics have the same length, so skipping kMagic's size skips any of them.
        Reader reader(bytes.substr(kMagic.size()));
        std::uint32_t remaining = 0;
        // Only the oldest form starts with a count.
        if (older && !reader.u32(remaining))
            return damaged;
        std::string key;
        while (older ? remaining-- > 0 : !reader.done()) {
            // The oldest form has no kind byte and no seen count, so these defaults stand: each of
            // its records is a new value seen once.
            std::uint8_t kind = kNewValue;
            std::uint8_t type = 0;
            if ((!older && !reader.u8(kind)) || !reader.u8(type))
                return damaged;
            if (type >= kEntityTypeCount)
                return make_error("maskeleme kayıtlarında bilinmeyen tür");
            std::string_view writing;
            std::uint32_t seen = 1;
            if (kind == kNewValue) {
                std::string_view normalised;
                if (!reader.text(normalised) || !reader.text(writing) || (!older && !reader.u32(seen)))
                    return damaged;
                // The first pass only checks and counts, and leaves the store untouched.
                if (pass == 0) {
                    ++values;
                    continue;
                }
                key.assign(1, static_cast<char>(type));
                key += normalised;
                const std::size_t slot = store.find_slot(key);
                // A duplicate would leave two numbers for one value, and the second could never be
                // found.
                if (store.slots_[slot].entry != 0)
                    return make_error("maskeleme kayıtlarında yinelenen değer");
                store.add_entry(static_cast<EntityType>(type), normalised, writing, seen, slot);
            } else if (kind == kFurtherWriting) {
                std::uint32_t number = 0;
                if (!reader.u32(number) || !reader.text(writing) || !reader.u32(seen))
                    return damaged;
                if (pass == 0)
                    continue;
                const Entry* e = store.entry_of(static_cast<EntityType>(type), number);
                if (e == nullptr)
                    return make_error("maskeleme kayıtlarında bilinmeyen yer tutucuya yazım");
                store.note_writing(static_cast<std::uint32_t>(e - store.entries_.data()), writing, seen);
            } else if (kind == kPlace && !older && !without_places) {
                std::uint32_t number = 0, index = 0, context = 0;
                if (!reader.u32(number) || !reader.u32(index) || !reader.u32(context))
                    return damaged;
                if (pass == 0)
                    continue;
                const Entry* e = store.entry_of(static_cast<EntityType>(type), number);
                if (e == nullptr)
                    return make_error("maskeleme kayıtlarında bilinmeyen yer tutucuya ait konum");
                if (index >= store.writings_of(*e).size())
                    return make_error("maskeleme kayıtlarında bilinmeyen yazıma ait konum");
                store.add_place(static_cast<std::uint32_t>(e - store.entries_.data()), context, index);
            } else if (kind == kSkip && !older) {
                std::uint32_t number = 0;
                if (!reader.u32(number))
                    return damaged;
                // Skips change nothing in the first pass, which needs only the count of values.
                if (pass == 1)
                    store.skip_to(static_cast<EntityType>(type), number);
            } else {
                return damaged;
            }
        }
        // The last key still holds the last normalised text.
        overwrite(key.data(), key.size());
        if (!reader.done())
            return make_error("maskeleme kayıtlarının sonunda fazladan veri");
        if (pass == 0) {
            // The arena never needs more than the input size, because its texts are copies of
            // slices of the input.
            store.arena_.reserve(bytes.size());
            store.entries_.reserve(values);
            // The smallest power of two, starting at 64, that is at least twice the values plus
            // two: 100 values give 202 and so 256 slots. add_entry's growth check (entries times
            // two above the slot count) therefore never fires while loading.
            std::size_t slots = 64;
            while (slots < values * 2 + 2)
                slots *= 2;
            store.slots_.assign(slots, Slot { 0, 0 });
        }
    }
    return store;
}

} // namespace saklavar::mask
