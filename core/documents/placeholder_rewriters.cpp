/*
 * Adapts the masking engine to `TextRewriter`. `MaskRewriter` calls `mask_text` and converts each
 * entity's code point range into a byte range, counting entities by type. `UnmaskRewriter` calls
 * `unmask_text` and turns each restored span into a change, collecting unknown placeholders. Both
 * rewriters keep their tallies across calls, so one instance serves a whole document.
 */
#include "core/documents/placeholder_rewriters.h"

#include "masker.h"
#include "text.h"

#include <algorithm>

namespace saklavar::documents {

MaskRewriter::MaskRewriter(mask::TypeSet types, mask::PlaceholderStore& store, const mask::CustomTerms* terms)
    : types_(types)
    , store_(store)
    , terms_(terms)
{ }

std::vector<TextChange> MaskRewriter::changes_for(std::string_view text)
{
    // A failed masking and one that found nothing both yield no changes, which leaves the text as
    // it is.
    auto masked = mask::mask_text(text, types_, store_, terms_);
    if (!masked || masked->entities.empty())
        return {};
    // The engine reports code points (what the page counts in); documents need bytes.
    std::vector<TextChange> changes;
    changes.reserve(masked->entities.size());
    // One forward pass over the text serves every entity, which relies on entities arriving in
    // ascending order. For "Çağ 5", code point 4 (the "5") is byte 6, because Ç and ğ each take
    // two bytes.
    std::size_t byte = 0, code_point = 0;
    auto advance_to = [&](std::size_t target) {
        while (code_point < target && byte < text.size()) {
            byte += mask::decode_at(text, byte).size;
            ++code_point;
        }
        return byte;
    };
    for (auto& entity : masked->entities) {
        const std::size_t begin = advance_to(entity.start);
        const std::size_t end = advance_to(entity.end);
        changes.push_back({ begin, end, std::move(entity.placeholder) });
        // `counts_` is indexed by the entity type's numeric value and grows across every paragraph
        // of a document.
        ++counts_[static_cast<std::size_t>(entity.type)];
    }
    return changes;
}

UnmaskRewriter::UnmaskRewriter(const mask::PlaceholderStore& store)
    : store_(store)
{ }

std::vector<TextChange> UnmaskRewriter::changes_for(std::string_view text)
{
    auto result = mask::unmask_text(text, store_);
    // A linear search keeps each unknown placeholder once, in the order it was first seen.
    for (auto& placeholder : result.unknown)
        if (std::find(unknown_.begin(), unknown_.end(), placeholder) == unknown_.end())
            unknown_.push_back(std::move(placeholder));
    std::vector<TextChange> changes;
    changes.reserve(result.restored.size());
    for (const auto& span : result.restored)
        changes.push_back({ span.input_begin, span.input_end,
            result.text.substr(span.text_begin, span.text_end - span.text_begin) });
    restored_ += changes.size();
    return changes;
}

} // namespace saklavar::documents
