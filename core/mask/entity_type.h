#pragma once
// The kinds of personal data the engine finds, and which of them a request asks for.
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace saklavar::mask {

enum class EntityType : std::uint8_t {
    TCKN,
    IBAN,
    KART,
    TELEFON,
    EPOSTA,
    VKN,
    PLAKA,
    MERSIS,
    PASAPORT,
    DOGUM_TARIHI,
    KISI,
    ADRES,
    DOSYA_NO,
    // Only the user's own terms carry these two: the scanner never finds them.
    KURUM, // an organisation (a client's company)
    DIGER, // anything else the user always wants masked (a project name)
};
inline constexpr std::size_t kEntityTypeCount = 15;

// "TCKN", "DOGUM_TARIHI" …: the name used in placeholders and in the HTTP API.
std::string_view type_name(EntityType type);
// Exact, upper-case ASCII name.
std::optional<EntityType> parse_type(std::string_view name);

class TypeSet {
public:
    static TypeSet none() { return TypeSet {}; }
    static TypeSet all()
    {
        TypeSet set;
        set.bits_.set();
        return set;
    }
    // Everything except case-file numbers, which lawyers usually want to keep.
    static TypeSet defaults()
    {
        TypeSet set = all();
        set.remove(EntityType::DOSYA_NO);
        return set;
    }
    TypeSet& add(EntityType t)
    {
        bits_.set(static_cast<std::size_t>(t));
        return *this;
    }
    TypeSet& remove(EntityType t)
    {
        bits_.reset(static_cast<std::size_t>(t));
        return *this;
    }
    bool contains(EntityType t) const { return bits_.test(static_cast<std::size_t>(t)); }

private:
    std::bitset<kEntityTypeCount> bits_;
};

// Higher wins when two candidate spans of equal length overlap.
int specificity(EntityType type);

} // namespace saklavar::mask
