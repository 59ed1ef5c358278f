/*
 * Maps each entity type to its placeholder name and back by its position in the enum, and ranks
 * the types so that overlapping candidates of equal length can be settled.
 */
#include "entity_type.h"

#include <array>

namespace saklavar::mask {
namespace {
// The names must follow the enum's declaration order, because both lookups convert between a name
// and a type by array index.
constexpr std::array<std::string_view, kEntityTypeCount> kNames {
    "TCKN",
    "IBAN",
    "KART",
    "TELEFON",
    "EPOSTA",
    "VKN",
    "PLAKA",
    "MERSIS",
    "PASAPORT",
    "DOGUM_TARIHI",
    "KISI",
    "ADRES",
    "DOSYA_NO",
    "KURUM",
    "DIGER",
};
} // namespace

std::string_view type_name(EntityType type)
{
    return kNames[static_cast<std::size_t>(type)];
}

std::optional<EntityType> parse_type(std::string_view name)
{
    // A linear, case-sensitive search, so "tckn" yields nullopt.
    for (std::size_t i = 0; i < kNames.size(); ++i)
        if (kNames[i] == name)
            return static_cast<EntityType>(i);
    return std::nullopt;
}

int specificity(EntityType type)
{
    switch (type) {
    // A value next to its own label beats a bare pattern of the same length.
    case EntityType::VKN:
    case EntityType::MERSIS:
    case EntityType::PASAPORT:
        return 11;
    case EntityType::TCKN:
    case EntityType::IBAN:
    case EntityType::KART:
        return 10;
    case EntityType::EPOSTA:
        return 8;
    case EntityType::PLAKA:
    case EntityType::DOGUM_TARIHI:
        return 7;
    case EntityType::TELEFON:
        return 6;
    case EntityType::DOSYA_NO:
        return 5;
    case EntityType::ADRES:
        return 3;
    case EntityType::KURUM:
    case EntityType::DIGER:
    case EntityType::KISI:
        return 2;
    }
    // Only reached for a value outside the enum, which then ranks below every listed type.
    return 0;
}

} // namespace saklavar::mask
