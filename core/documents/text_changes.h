#pragma once
// Changes the masking engine makes to one piece of text, and how a document puts
// them back where the text came from: into the runs a paragraph is made of, or
// into the offsets of elements that point into one text.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace saklavar::documents {

// Bytes [begin, end) of the text become `text`. Lists are sorted and never overlap.
struct TextChange {
    std::size_t begin;
    std::size_t end;
    std::string text;
};

// What a document asks of the engine, one paragraph (or one whole text) at a time.
class TextRewriter {
public:
    virtual ~TextRewriter() = default;
    // Empty when nothing changes. Fails only for text that is not UTF-8.
    virtual std::vector<TextChange> changes_for(std::string_view text) = 0;
};

// A run's share of a paragraph's text: bytes [begin, end).
struct Segment {
    std::size_t begin;
    std::size_t end;
};

// The new text of every segment. A change's new text goes into the first segment
// its range touches (so a value split over several runs is written whole, with the
// first run's formatting); the range's characters leave the other segments.
std::vector<std::string> rewrite_segments(
    std::string_view text, const std::vector<Segment>& segments, const std::vector<TextChange>& changes);

// The text with the changes made.
std::string apply_changes(std::string_view text, const std::vector<TextChange>& changes);

// Where a byte position of the old text lies in the new one. A position inside a
// changed range moves to the end of the new text, so an element whose range ends
// inside a value takes the whole placeholder and one that starts inside it gives it up.
class PositionMap {
public:
    explicit PositionMap(const std::vector<TextChange>& changes);
    std::size_t operator()(std::size_t old_position) const;

private:
    struct Shift {
        std::size_t old_begin;
        std::size_t old_end;
        std::size_t new_begin; // where the change's text starts in the new text
        std::size_t new_end;
    };
    std::vector<Shift> shifts_;
};

} // namespace saklavar::documents
