#pragma once
// Addresses (ADRES): a street word ("Mah.", "Sokak", "Caddesi" …) opens one, with up to
// three words or numbers before it; door numbers, floors, capitalised words and the
// province extend it.
#include <array>
#include <cstddef>
#include <string_view>
#include <utility>

#include "scan_stream.h"

namespace saklavar::mask::scan {

class AddressRecogniser {
public:
    explicit AddressRecogniser(Stream& s)
        : s_(s)
    { }

    bool open() const { return in_address_; }
    // A street word: opens an address or goes on with the current one. False when the
    // word does not count here (lower case and not abbreviated).
    bool on_street_word(const Word& w);
    // "No", "Kat", "Daire": extend an open address. False when none is open, except for a
    // housing estate with its block or door after it ("Sanayi Sitesi 4. Blok"), which opens one.
    bool on_detail_word(const Word& w);
    // "OSB", "Organize Sanayi Bölgesi": an industrial zone opens an address like a street
    // word. False for any other word.
    bool on_zone_word(const Word& w)
    {
        return (w.skel_len == 3 || w.skel_len == 7) && zone_word(w); // the hot path ends here
    }
    // A title or "Bey"/"Paşa" inside a street's name ("Dr. Sadık Ahmet Cad.", "Hüseyin Bey
    // Sok."): true when it was taken as part of the address.
    bool on_title_word(const Word& w);
    // Two or more spaces in the middle of a line: the next column of a table.
    void on_column_gap(std::size_t pos);
    // Any other word while an address is open.
    void on_word(const Word& w);
    // A plain number while an address is open.
    void on_number(std::size_t begin, std::size_t end, std::size_t digits)
    {
        if (in_address_)
            on_number_in_address(begin, end, digits);
    }
    // Punctuation or a line end. after_number: the mark follows a number right away.
    void on_mark(std::size_t pos, char c, bool after_number)
    {
        if (in_address_ || c == '\n' || c == '\r') {
            on_mark_in_address_or_line_end(pos, c, after_number);
            return;
        }
        forget_before_mark(pos, c, after_number);
    }
    void close();
    // "Adres: Moda, Kadıköy/İstanbul": the label opens an address at the next word even
    // without a street word; it counts only if a street, district or province comes.
    void open_after_label(std::size_t begin);

    // Words that may start a street's name before its street word ("19 Mayıs Caddesi").
    void note_before(std::size_t begin, bool counts)
    {
        if (!counts) {
            reset_before();
            return;
        }
        // "Bahçeşehir 2-3. Kısım Mah.": numbers joined by dashes are one part of the name.
        if (begin >= 2 && before_count_ > 0 && s_[begin - 1] == '-' && ascii_digit(s_[begin - 2]))
            return;
        if (before_count_ == before_.size()) {
            before_[0] = before_[1];
            before_[1] = before_[2];
            before_[2] = begin;
        } else {
            before_[before_count_++] = begin;
        }
    }
    void reset_before() { before_count_ = 0; }

    // A street word within reach words after pos.
    bool street_word_ahead(std::size_t pos, int reach = 3) const;

private:
    void on_number_in_address(std::size_t begin, std::size_t end, std::size_t digits);
    void on_mark_in_address_or_line_end(std::size_t pos, char c, bool after_number);
    // "100. Yıl Mahallesi": the dot after a number belongs to the street's name, and so does
    // a dash between numbers ("2-3. Kısım"); any other mark ends the words before a street word.
    void forget_before_mark(std::size_t pos, char c, bool after_number)
    {
        const bool joins_numbers = c == '-' && after_number && pos + 1 < s_.size() && ascii_digit(s_[pos + 1]);
        if (!(c == '.' && after_number) && !joins_numbers)
            reset_before();
    }
    bool numbered_part_ahead(std::size_t pos) const;
    bool estate_detail_follows(std::size_t pos) const;
    bool comma_before(std::size_t pos) const;
    bool zone_word(const Word& w);
    bool drops_as_mention() const;
    std::size_t lower_name_before(std::size_t pos) const;
    std::size_t administrative_prefix(std::size_t begin) const;
    bool detail_follows(std::size_t pos) const;
    bool indented_line_follows(std::size_t pos) const;
    bool place_line_follows(std::size_t pos) const;

    Stream& s_;
    bool in_address_ = false;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    int tokens_ = 0;
    bool last_keyword_ = false;
    bool province_seen_ = false;
    bool by_label_ = false;
    bool street_seen_ = false;
    bool place_seen_ = false;
    bool detail_seen_ = false; // a number or a door word: a postal address, not a street's name
    bool street_suffixed_ = false; // ended at a street word with a case ending ("Caddesi'nde")
    std::pair<std::size_t, std::size_t> opening_ {}; // the street word that opened the address
    bool zone_ = false;
    bool lower_ = false; // opened by a street word in lower case: an informal address // opened by an industrial zone ("OSB")
    bool foreign_ = false; // opened by a foreign street word: the city comes after the postcode
    std::array<std::size_t, 3> before_ {};
    std::size_t before_count_ = 0;
};

} // namespace saklavar::mask::scan
