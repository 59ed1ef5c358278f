#pragma once
// Check-digit and shape validators for the identifiers the engine masks.
// Every function takes the identifier's digits (or characters) with separators removed.
#include <string_view>

namespace saklavar::mask {

// Turkish identity number: 11 digits, first not 0, both check digits.
bool is_valid_tckn(std::string_view digits);
// Turkish tax number: 10 digits, the last one a check digit.
bool is_valid_vkn(std::string_view digits);
// IBAN in compact upper-case form: known country, its length, ISO 7064 mod 97 = 1.
bool is_valid_iban(std::string_view compact);
// Expected IBAN length for a two-letter country code, 0 when unknown.
int iban_length(std::string_view country);
bool passes_luhn(std::string_view digits);
// Payment card: 12–19 digits, a known issuer prefix with a length it issues, Luhn.
bool is_valid_card(std::string_view digits);
// Turkish national number without trunk 0 (10 digits): a mobile (5xx) or geographic area code.
bool is_turkish_phone_number(std::string_view national_digits);

} // namespace saklavar::mask
