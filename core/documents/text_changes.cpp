/*
 * Turns the rewriter's sorted, non-overlapping byte changes into new text. `rewrite_segments`
 * spreads one text's changes over the runs it was joined from. `apply_changes` applies them to a
 * single string. `PositionMap` moves old offsets into the changed text, and it is built once so
 * lookups can share it.
 */
#include "core/documents/text_changes.h"

#include <algorithm>

namespace saklavar::documents {

std::vector<std::string> rewrite_segments(
    std::string_view text, const std::vector<Segment>& segments, const std::vector<TextChange>& changes)
{
    // Which segment receives each change's text: the first one its range touches.
    std::vector<std::size_t> owner(changes.size(), segments.size());
    for (std::size_t c = 0, s = 0; c < changes.size(); ++c) {
        // Changes are sorted, so a segment that ends before one change also ends before every
        // later one, and `s` never moves back.
        while (s < segments.size() && segments[s].end <= changes[c].begin)
            ++s;
        for (std::size_t t = s; t < segments.size() && segments[t].begin < changes[c].end; ++t)
            if (segments[t].end > changes[c].begin) {
                owner[c] = t;
                break;
            }
    }

    // Example: runs "Ali V" [0,5) and "eli" [5,8), with a change [4,8) to "X". Segment 0 gives
    // "Ali " plus "X", since it owns the change. Segment 1 loses bytes 5 to 8 and becomes "".
    std::vector<std::string> out(segments.size());
    std::size_t first = 0; // first change that may still touch the current segment
    for (std::size_t s = 0; s < segments.size(); ++s) {
        const Segment& segment = segments[s];
        while (first < changes.size() && changes[first].end <= segment.begin)
            ++first;
        std::string& result = out[s];
        std::size_t at = segment.begin;
        for (std::size_t c = first; c < changes.size() && changes[c].begin < segment.end; ++c) {
            const std::size_t cut_begin = std::max(changes[c].begin, segment.begin);
            const std::size_t cut_end = std::min(changes[c].end, segment.end);
            result.append(text.substr(at, cut_begin - at));
            if (owner[c] == s)
                result += changes[c].text;
            at = cut_end;
        }
        result.append(text.substr(at, segment.end - at));
    }
    return out;
}

// Copies the gap before each change, then the change's text, then the tail. This needs the changes
// sorted and non-overlapping, as `TextChange` requires.
std::string apply_changes(std::string_view text, const std::vector<TextChange>& changes)
{
    std::string out;
    out.reserve(text.size() + changes.size() * 8);
    std::size_t at = 0;
    for (const auto& change : changes) {
        out.append(text.substr(at, change.begin - at));
        out += change.text;
        at = change.end;
    }
    out.append(text.substr(at));
    return out;
}

PositionMap::PositionMap(const std::vector<TextChange>& changes)
{
    shifts_.reserve(changes.size());
    std::size_t moved = 0; // new minus old, before the current change
    for (const auto& change : changes) {
        const std::size_t new_begin = change.begin + moved;
        shifts_.push_back({ change.begin, change.end, new_begin, new_begin + change.text.size() });
        // When a change shrinks the text, `moved` wraps around as an unsigned value. Unsigned
        // arithmetic still makes `change.begin + moved` exact: [2,5) to "X" gives a `moved` of -2,
        // so a later [7,9) starts at 5.
        moved = new_begin + change.text.size() - change.end;
    }
}

std::size_t PositionMap::operator()(std::size_t old_position) const
{
    // The last change that begins before the position decides where it goes.
    auto after = std::upper_bound(shifts_.begin(), shifts_.end(), old_position,
        [](std::size_t position, const Shift& shift) { return position <= shift.old_begin; });
    if (after == shifts_.begin())
        return old_position;
    const Shift& shift = *(after - 1);
    if (old_position < shift.old_end)
        return shift.new_end;
    // With [2,5) to "X", old 3 maps to 3 (inside, so `new_end`), old 5 maps to 3, and old 7 maps
    // to 5.
    return old_position - shift.old_end + shift.new_end;
}

} // namespace saklavar::documents
