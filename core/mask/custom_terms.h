#pragma once
// The user's own dictionary: terms always to mask (a client's company, a nickname),
// each with its type, and terms never to mask (a court or the lawyer's own firm that
// the scanner takes for a name). Matching ignores Turkish case ("İSTANBUL" =
// "istanbul") and how the spaces inside a term are written, and only whole words
// count: "Acme" matches "Acme'nin" but not "Acmeler".
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "detector.h"
#include "entity_type.h"

namespace saklavar::mask {

enum class TermList : std::uint8_t { always_mask = 0, never_mask = 1 };

struct CustomTerm {
    std::string text; // as the user wrote it, with single spaces
    TermList list;
    EntityType type; // KISI, KURUM or DIGER; KISI (unused) on the never-mask list
};

class CustomTerms {
public:
    static constexpr std::size_t kMaxTerms = 2000;
    static constexpr std::size_t kMaxTermCharacters = 200;

    CustomTerms() = default;
    CustomTerms(CustomTerms&&) = default;
    CustomTerms& operator=(CustomTerms&&) = default;
    CustomTerms(const CustomTerms&) = delete;
    CustomTerms& operator=(const CustomTerms&) = delete;
    ~CustomTerms() { wipe(); }

    // A term as it will be kept: trimmed, inner white space as single spaces; refused
    // (with a Turkish reason) when empty, too long, without a letter or digit, or
    // holding control characters or invalid UTF-8.
    static Result<std::string> clean(std::string_view term);
    // Whether a type may stand on the always-mask list.
    static bool is_term_type(EntityType type);

    // Adds a cleaned term, or moves it (with its new type) when the same term is
    // already on either list: a term stands on one list only. Fails when full.
    Result<void> put(TermList list, std::string_view cleaned, EntityType type);
    // False when the list held no such term.
    bool remove(TermList list, std::string_view term);
    const std::vector<CustomTerm>& terms() const { return terms_; }

    // The scanner's spans with the user's terms applied: never-mask occurrences drop
    // every span inside them; always-mask occurrences of a requested type are added.
    // A term that overlaps a found span merges with it, so no part of either is left
    // in the clear; the longer one gives the type (the term on a tie). `found` must be
    // ordered and free of overlaps, as find_entities gives it; so is the result.
    std::vector<Span> apply(std::string_view text, std::vector<Span> found, TypeSet types) const;

    // Byte form kept inside the vault; the reverse rejects anything malformed.
    std::string serialise() const;
    static Result<CustomTerms> deserialise(std::string_view bytes);

    // Overwrites every term before forgetting it (terms name clients).
    void wipe();

private:
    std::vector<CustomTerm> terms_;
};

} // namespace saklavar::mask
