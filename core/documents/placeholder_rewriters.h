#pragma once
// The masking engine seen as a TextRewriter: mask_text and unmask_text with the
// vault's placeholder table, so a value gets the same placeholder in a file as in
// pasted text. Each keeps the summary the answer reports.
#include "core/documents/text_changes.h"
#include "entity_type.h"
#include "placeholder_store.h"

#include <array>
#include <cstddef>
#include <string>
#include <vector>

namespace saklavar::mask {
class CustomTerms;
}

namespace saklavar::documents {

class MaskRewriter final : public TextRewriter {
public:
    // `terms`: the user's own always-mask and never-mask terms, as for /mask (may be null).
    MaskRewriter(mask::TypeSet types, mask::PlaceholderStore& store, const mask::CustomTerms* terms = nullptr);
    std::vector<TextChange> changes_for(std::string_view text) override;

    // How many values of each type were replaced.
    const std::array<std::size_t, mask::kEntityTypeCount>& counts() const { return counts_; }

private:
    mask::TypeSet types_;
    mask::PlaceholderStore& store_;
    const mask::CustomTerms* terms_;
    std::array<std::size_t, mask::kEntityTypeCount> counts_ {};
};

class UnmaskRewriter final : public TextRewriter {
public:
    explicit UnmaskRewriter(const mask::PlaceholderStore& store);
    std::vector<TextChange> changes_for(std::string_view text) override;

    std::size_t restored() const { return restored_; }
    // Placeholders the table does not know, each once, in order of first sight.
    const std::vector<std::string>& unknown() const { return unknown_; }

private:
    const mask::PlaceholderStore& store_;
    std::size_t restored_ = 0;
    std::vector<std::string> unknown_;
};

} // namespace saklavar::documents
