#include "placeholder_store.h"

#include <cstring>

namespace saklavar::mask {
namespace {

constexpr std::string_view kMagic = "NRVMASK1";

void put_u32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

class Reader {
public:
    explicit Reader(std::string_view bytes) : bytes_(bytes) {}
    bool u32(std::uint32_t& v) {
        if (bytes_.size() - pos_ < 4) return false;
        v = 0;
        for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes_[pos_ + i])) << (8 * i);
        pos_ += 4;
        return true;
    }
    bool u8(std::uint8_t& v) {
        if (pos_ >= bytes_.size()) return false;
        v = static_cast<std::uint8_t>(bytes_[pos_++]);
        return true;
    }
    bool text(std::string& out) {
        std::uint32_t len = 0;
        if (!u32(len) || bytes_.size() - pos_ < len) return false;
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

std::string placeholder_text(EntityType type, std::uint32_t number) {
    std::string out = "[";
    out += type_name(type);
    out += '_';
    out += std::to_string(number);
    out += ']';
    return out;
}

std::uint32_t PlaceholderStore::assign(EntityType type, std::string_view normalised, std::string_view original) {
    std::string key;
    key.reserve(normalised.size() + 1);
    key += static_cast<char>(type);
    key += normalised;
    if (const auto it = index_.find(key); it != index_.end()) return it->second;

    auto& numbers = by_type_[static_cast<std::size_t>(type)];
    const auto number = static_cast<std::uint32_t>(numbers.size() + 1);
    numbers.push_back(static_cast<std::uint32_t>(entries_.size()));
    entries_.push_back({type, std::move(key), std::string(original)});
    index_.emplace(entries_.back().key, number);
    return number;
}

std::optional<std::string_view> PlaceholderStore::original(EntityType type, std::uint32_t number) const {
    const auto& numbers = by_type_[static_cast<std::size_t>(type)];
    if (number == 0 || number > numbers.size()) return std::nullopt;
    return std::string_view(entries_[numbers[number - 1]].original);
}

namespace {
void overwrite(std::string& s) {
    volatile char* p = s.data();
    for (std::size_t i = 0; i < s.size(); ++i) p[i] = 0;
}
} // namespace

void PlaceholderStore::wipe() {
    index_.clear();
    for (Entry& e : entries_) {
        overwrite(e.key);
        overwrite(e.original);
    }
    entries_.clear();
    for (auto& numbers : by_type_) numbers.clear();
}

void PlaceholderStore::rollback(std::size_t checkpoint) {
    while (entries_.size() > checkpoint) {
        const Entry& e = entries_.back();
        index_.erase(e.key);
        by_type_[static_cast<std::size_t>(e.type)].pop_back();
        entries_.pop_back();
    }
}

std::string PlaceholderStore::serialise() const {
    std::size_t total = kMagic.size() + 4;
    for (const Entry& e : entries_) total += 1 + 8 + e.key.size() - 1 + e.original.size();
    std::string out;
    out.reserve(total);
    out += kMagic;
    put_u32(out, static_cast<std::uint32_t>(entries_.size()));
    for (const Entry& e : entries_) {
        out += static_cast<char>(e.type);
        put_u32(out, static_cast<std::uint32_t>(e.key.size() - 1));
        out.append(e.key, 1);
        put_u32(out, static_cast<std::uint32_t>(e.original.size()));
        out += e.original;
    }
    return out;
}

Result<PlaceholderStore> PlaceholderStore::deserialise(std::string_view bytes) {
    PlaceholderStore store;
    if (bytes.empty()) return store;
    if (bytes.substr(0, kMagic.size()) != kMagic) return make_error("maskeleme kayıtları tanınmayan biçimde");
    Reader reader(bytes.substr(kMagic.size()));
    std::uint32_t count = 0;
    if (!reader.u32(count)) return make_error("maskeleme kayıtları eksik");
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint8_t type = 0;
        std::string normalised, original;
        if (!reader.u8(type) || !reader.text(normalised) || !reader.text(original))
            return make_error("maskeleme kayıtları eksik");
        if (type >= kEntityTypeCount) return make_error("maskeleme kayıtlarında bilinmeyen tür");
        const std::size_t before = store.size();
        store.assign(static_cast<EntityType>(type), normalised, original);
        if (store.size() == before) return make_error("maskeleme kayıtlarında yinelenen değer");
    }
    if (!reader.done()) return make_error("maskeleme kayıtlarının sonunda fazladan veri");
    return store;
}

} // namespace saklavar::mask
