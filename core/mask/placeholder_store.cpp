#include "placeholder_store.h"

#include <algorithm>
#include <cstring>

namespace saklavar::mask {
namespace {

constexpr std::string_view kMagic = "NRVMASK1";

void put_u32(std::string& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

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
    bool text(std::string& out)
    {
        std::uint32_t len = 0;
        if (!u32(len) || bytes_.size() - pos_ < len)
            return false;
        out.assign(bytes_.substr(pos_, len));
        pos_ += len;
        return true;
    }
    bool done() const { return pos_ == bytes_.size(); }

private:
    std::string_view bytes_;
    std::size_t pos_ = 0;
};

} // namespace

std::string placeholder_text(EntityType type, std::uint32_t number)
{
    std::string out = "[";
    out += type_name(type);
    out += '_';
    out += std::to_string(number);
    out += ']';
    return out;
}

namespace {
std::uint64_t hash_of(std::string_view s)
{
    std::uint64_t h = 1469598103934665603ull;
    for (const char c : s)
        h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    return h;
}

void overwrite(char* p, std::size_t n)
{
    volatile char* v = p;
    for (std::size_t i = 0; i < n; ++i)
        v[i] = 0;
}
} // namespace

std::size_t PlaceholderStore::find_slot(std::string_view key) const
{
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = hash_of(key) & mask;; i = (i + 1) & mask) {
        const std::uint32_t at = slots_[i];
        if (at == 0 || key_of(entries_[at - 1]) == key)
            return i;
    }
}

void PlaceholderStore::rebuild_index()
{
    std::size_t size = 64;
    while (size < entries_.size() * 2)
        size *= 2;
    slots_.assign(size, 0);
    for (std::size_t k = 0; k < entries_.size(); ++k)
        slots_[find_slot(key_of(entries_[k]))] = static_cast<std::uint32_t>(k + 1);
}

std::uint32_t PlaceholderStore::assign(
    EntityType type, std::string_view normalised, std::string_view original)
{
    std::string key;
    key.reserve(normalised.size() + 1);
    key += static_cast<char>(type);
    key += normalised;
    if (slots_.empty())
        rebuild_index();
    const std::size_t slot = find_slot(key);
    if (slots_[slot] != 0) {
        overwrite(key.data(), key.size());
        return entries_[slots_[slot] - 1].number;
    }
    auto& numbers = by_type_[static_cast<std::size_t>(type)];
    const auto number = static_cast<std::uint32_t>(numbers.size() + 1);
    const auto position = static_cast<std::uint32_t>(entries_.size());
    numbers.push_back(position);
    entries_.push_back({ static_cast<std::uint32_t>(arena_.size()), static_cast<std::uint32_t>(key.size()),
        static_cast<std::uint32_t>(original.size()), number, type });
    arena_ += key;
    arena_ += original;
    overwrite(key.data(), key.size());
    slots_[slot] = position + 1;
    if (entries_.size() * 2 > slots_.size())
        rebuild_index();
    return number;
}

std::optional<std::string_view> PlaceholderStore::original(EntityType type, std::uint32_t number) const
{
    const auto& numbers = by_type_[static_cast<std::size_t>(type)];
    if (number == 0 || number > numbers.size())
        return std::nullopt;
    const Entry& e = entries_[numbers[number - 1]];
    return std::string_view(arena_.data() + e.offset + e.key_size, e.original_size);
}

void PlaceholderStore::wipe()
{
    overwrite(arena_.data(), arena_.size());
    arena_.clear();
    arena_.shrink_to_fit();
    entries_.clear();
    slots_.clear();
    for (auto& numbers : by_type_)
        numbers.clear();
}

void PlaceholderStore::rollback(std::size_t checkpoint)
{
    if (checkpoint >= entries_.size())
        return;
    const std::size_t keep = entries_[checkpoint].offset;
    overwrite(arena_.data() + keep, arena_.size() - keep);
    arena_.resize(keep);
    while (entries_.size() > checkpoint) {
        by_type_[static_cast<std::size_t>(entries_.back().type)].pop_back();
        entries_.pop_back();
    }
    rebuild_index();
}

std::string PlaceholderStore::serialise() const
{
    std::string out;
    out.reserve(kMagic.size() + 4 + entries_.size() * 9 + arena_.size());
    out += kMagic;
    put_u32(out, static_cast<std::uint32_t>(entries_.size()));
    for (const Entry& e : entries_) {
        out += static_cast<char>(e.type);
        put_u32(out, e.key_size - 1);
        out.append(arena_, e.offset + 1, e.key_size - 1);
        put_u32(out, e.original_size);
        out.append(arena_, e.offset + e.key_size, e.original_size);
    }
    return out;
}

Result<PlaceholderStore> PlaceholderStore::deserialise(std::string_view bytes)
{
    PlaceholderStore store;
    if (bytes.empty())
        return store;
    if (bytes.substr(0, kMagic.size()) != kMagic)
        return make_error("maskeleme kayıtları tanınmayan biçimde");
    Reader reader(bytes.substr(kMagic.size()));
    std::uint32_t count = 0;
    if (!reader.u32(count))
        return make_error("maskeleme kayıtları eksik");
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint8_t type = 0;
        std::string normalised, original;
        if (!reader.u8(type) || !reader.text(normalised) || !reader.text(original))
            return make_error("maskeleme kayıtları eksik");
        if (type >= kEntityTypeCount)
            return make_error("maskeleme kayıtlarında bilinmeyen tür");
        const std::size_t before = store.size();
        store.assign(static_cast<EntityType>(type), normalised, original);
        if (store.size() == before)
            return make_error("maskeleme kayıtlarında yinelenen değer");
    }
    if (!reader.done())
        return make_error("maskeleme kayıtlarının sonunda fazladan veri");
    return store;
}

} // namespace saklavar::mask
