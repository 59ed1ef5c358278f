/*
 * Masks a .docx package by rewriting the XML parts that `[Content_Types].xml` marks as Word text,
 * people or document properties, and copying every other entry as it is. `part_roles` picks the
 * parts. `rewrite_docx` parses each one and dispatches on its role. Text parts go paragraph by
 * paragraph through `rewrite_paragraph`, which joins the runs' texts, asks the `TextRewriter`
 * once, and writes the result back run by run. The scrub helpers empty author and company values.
 * Only parts that changed are serialised and swapped into the zip by entry index, so an untouched
 * document comes back byte for byte.
 */
#include "core/documents/docx_document.h"

#include "core/documents/document_package.h"
#include "core/documents/xml_part.h"
#include "core/documents/xml_walk.h"

#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

namespace saklavar::documents {
namespace {

// Compared with each `xmlns` declaration's value to learn which prefix the part uses for Word
// elements.
constexpr std::string_view kWordNamespace = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
constexpr std::string_view kBadPackage = "Dosya bir Word belgesi (.docx) değil ya da bozuk.";

// `other` parts are dropped by `part_roles`, so only the first four roles ever reach
// `rewrite_docx`'s switch.
enum class PartRole { text, people, core_properties, app_properties, other };

// Parts are told apart by content type, not by name: writers other than Word name them freely.
PartRole role_of(std::string_view type)
{
    if (type == "application/vnd.openxmlformats-package.core-properties+xml")
        return PartRole::core_properties;
    if (type == "application/vnd.openxmlformats-officedocument.extended-properties+xml")
        return PartRole::app_properties;
    // A type that names neither WordprocessingML nor ms-word, such as an image's, can never be a
    // text or people part.
    if (type.find("wordprocessingml") == std::string_view::npos && type.find("ms-word") == std::string_view::npos)
        return PartRole::other;
    // "main+xml" has no leading dot, so any Word type ending in main+xml is read as text.
    for (std::string_view text_part : { "main+xml", ".header+xml", ".footer+xml", ".footnotes+xml",
             ".endnotes+xml", ".comments+xml", ".glossary+xml" })
        if (type.ends_with(text_part))
            return PartRole::text;
    if (type.ends_with(".people+xml"))
        return PartRole::people;
    return PartRole::other;
}

// The names WordprocessingML elements have in this part: "w:p" with the usual prefix.
struct WordNames {
    std::string p, t, del_text, instr_text, tab, ptab, br, cr, no_break_hyphen;

    // Finds the namespace declaration whose value is the Word namespace and builds every name from
    // its prefix. `xmlns:w` gives "w:p", "w:t" and so on, and a bare `xmlns` gives "p", "t". Only
    // the root element's own declarations are looked at.
    static std::optional<WordNames> of(pugi::xml_node root)
    {
        for (auto attribute : root.attributes()) {
            const std::string_view name = attribute.name();
            if (attribute.value() != kWordNamespace || !name.starts_with("xmlns"))
                continue;
            std::string prefix;
            // "xmlns:w" has size 7 and ':' at index 5, so the prefix is "w:". A name such as
            // "xmlnsX" is neither this nor the bare default, so it is skipped.
            if (name.size() > 6 && name[5] == ':')
                prefix = std::string(name.substr(6)) + ":";
            else if (name.size() != 5)
                continue;
            return WordNames { prefix + "p", prefix + "t", prefix + "delText", prefix + "instrText",
                prefix + "tab", prefix + "ptab", prefix + "br", prefix + "cr", prefix + "noBreakHyphen" };
        }
        // A root that never declares the Word namespace leaves the whole part unrewritten (see
        // `rewrite_text_part`).
        return std::nullopt;
    }
};

// Replaces the element's text. A value with a space at either end also gets
// `xml:space="preserve"`, unless some `xml:space` is already there.
void set_text(pugi::xml_node node, const std::string& value)
{
    node.text().set(value.c_str());
    // Word drops leading and trailing spaces unless told to keep them.
    const bool edge_space = !value.empty() && (value.front() == ' ' || value.back() == ' ');
    if (edge_space && !node.attribute("xml:space"))
        node.append_attribute("xml:space").set_value("preserve");
}

// One paragraph: its runs' texts joined, rewritten together, written back run by run.
bool rewrite_paragraph(pugi::xml_node paragraph, const WordNames& names, TextRewriter& rewriter)
{
    std::string text;
    // `segments[i]` is the byte range of `nodes[i]`'s text inside `text`. The two vectors stay
    // parallel, and `rewrite_segments` returns one string per segment in the same order.
    std::vector<Segment> segments;
    std::vector<pugi::xml_node> nodes;
    walk_elements(paragraph, [&](pugi::xml_node node) {
        const char* name = node.name();
        if (names.p == name || names.instr_text == name)
            return false; // a text box's paragraph is rewritten on its own; field codes too
        if (names.t == name || names.del_text == name) {
            const char* value = node.text().get();
            const std::size_t size = std::strlen(value);
            segments.push_back({ text.size(), text.size() + size });
            nodes.push_back(node);
            text.append(value, size);
            return false;
        }
        // Tabs, breaks and non-breaking hyphens add a character to the joined text but no segment.
        // They keep neighbouring words apart for the rewriter, yet they are never written back.
        // For runs "Ali", tab, "Veli", the text is "Ali\tVeli" with segments [0,3) and [4,8).
        if (names.tab == name || names.ptab == name)
            text += '\t';
        else if (names.br == name || names.cr == name)
            text += '\n';
        else if (names.no_break_hyphen == name)
            text += '-';
        return true;
    });
    // A paragraph with no `t` or `delText` has nothing that could be written back, so the rewriter
    // is not called.
    if (segments.empty())
        return false;
    const auto changes = rewriter.changes_for(text);
    if (changes.empty())
        return false;
    const auto rewritten = rewrite_segments(text, segments, changes);
    // Only runs whose text actually differs are rewritten. The size test comes first, so `compare`
    // is only reached when the new text is as long as the old range.
    for (std::size_t i = 0; i < nodes.size(); ++i)
        if (rewritten[i].size() != segments[i].end - segments[i].begin
            || text.compare(segments[i].begin, rewritten[i].size(), rewritten[i]) != 0)
            set_text(nodes[i], rewritten[i]);
    return true;
}

// A field's code ("HYPERLINK mailto:…") on its own.
bool rewrite_field_code(pugi::xml_node node, TextRewriter& rewriter)
{
    // Field codes are kept out of the paragraph text, so a value inside them (a mailto address,
    // for instance) is rewritten here as a whole string.
    const std::string_view text = node.text().get();
    const auto changes = rewriter.changes_for(text);
    if (changes.empty())
        return false;
    set_text(node, apply_changes(text, changes));
    return true;
}

// Empties, but does not remove, every attribute whose local name is listed, on `root` and below.
// An attribute that is already empty does not count as a change, so a part that was scrubbed
// before is not rewritten again.
bool scrub_attributes(pugi::xml_node root, std::initializer_list<std::string_view> local_names)
{
    bool changed = false;
    walk_elements(root, [&](pugi::xml_node node) {
        for (auto attribute : node.attributes())
            for (auto wanted : local_names)
                if (local_name(attribute.name()) == wanted && *attribute.value()) {
                    attribute.set_value("");
                    changed = true;
                }
        return true;
    });
    return changed;
}

// Removes all children of every element whose local name is listed (`dc:creator` becomes an empty
// element). The element itself stays, and one with no children does not count as a change.
bool scrub_elements(pugi::xml_node root, std::initializer_list<std::string_view> local_names)
{
    bool changed = false;
    walk_elements(root, [&](pugi::xml_node node) {
        for (auto wanted : local_names)
            if (local_name(node.name()) == wanted && node.first_child()) {
                while (node.first_child())
                    node.remove_child(node.first_child());
                changed = true;
            }
        return true;
    });
    return changed;
}

bool rewrite_text_part(pugi::xml_document& document, TextRewriter& rewriter, Metadata metadata)
{
    const auto root = document.document_element();
    const auto names = WordNames::of(root);
    if (!names)
        return false;
    // Paragraphs and field codes are collected before any text is changed, so the walk never runs
    // over nodes being edited. A text box's nested paragraph is collected separately and rewritten
    // on its own.
    std::vector<pugi::xml_node> paragraphs, field_codes;
    walk_elements(document, [&](pugi::xml_node node) {
        if (names->p == node.name())
            paragraphs.push_back(node);
        else if (names->instr_text == node.name())
            field_codes.push_back(node);
        return true;
    });
    bool changed = false;
    for (auto paragraph : paragraphs)
        changed |= rewrite_paragraph(paragraph, *names, rewriter);
    for (auto code : field_codes)
        changed |= rewrite_field_code(code, rewriter);
    // In text parts, the `author` and `initials` attributes carry the names on revisions and
    // comments.
    if (metadata == Metadata::scrub)
        changed |= scrub_attributes(root, { "author", "initials" });
    return changed;
}

// The content type of every part named in [Content_Types].xml's overrides.
Result<std::vector<std::pair<std::string, PartRole>>> part_roles(DocumentPackage& package)
{
    // Without the content types entry no part can be classified, so the file is not treated as a
    // Word package at all.
    const auto* types_entry = package.archive().find("[Content_Types].xml");
    if (!types_entry)
        return make_error(std::string(kBadPackage));
    auto xml = TRY(package.read(*types_entry));
    auto types = XmlPart::parse(xml);
    if (!types)
        return make_error(std::string(kBadPackage) + " (" + types.error() + ")");
    std::vector<std::pair<std::string, PartRole>> roles;
    // Only `Override` entries name single parts. `Default` entries map whole file extensions and
    // are ignored.
    for (auto node : types->document().document_element().children()) {
        if (local_name(node.name()) != "Override")
            continue;
        // Part names in the manifest start with '/', archive entry names do not:
        // "/word/document.xml" is looked up as "word/document.xml".
        std::string_view part = node.attribute("PartName").value();
        if (part.starts_with('/'))
            part.remove_prefix(1);
        const auto role = role_of(node.attribute("ContentType").value());
        if (role != PartRole::other)
            roles.emplace_back(std::string(part), role);
    }
    return roles;
}

} // namespace

Result<std::string> rewrite_docx(std::span<const std::uint8_t> bytes, TextRewriter& rewriter, Metadata metadata)
{
    auto package = TRY(DocumentPackage::open(bytes, ".docx"));
    const auto roles = TRY(part_roles(package));
    bool has_text = false;
    std::vector<zip::Replacement> replacements;
    // A part listed in the manifest but missing from the archive is skipped rather than treated as
    // an error.
    for (const auto& [name, role] : roles) {
        const auto* entry = package.archive().find(name);
        if (!entry)
            continue;
        // With `Metadata::keep`, people and properties parts are not even parsed.
        if (role != PartRole::text && metadata == Metadata::keep)
            continue;
        // Set only for text parts that exist in the archive, so a manifest that merely names a
        // body still ends in the error below.
        has_text |= role == PartRole::text;
        auto part = XmlPart::parse(TRY(package.read(*entry)));
        if (!part)
            return make_error(std::string(kBadPackage) + " (" + name + ": " + part.error() + ")");
        auto& document = part->document();
        bool changed = false;
        switch (role) {
        case PartRole::text:
            changed = rewrite_text_part(document, rewriter, metadata);
            break;
        case PartRole::people:
            changed = scrub_attributes(document, { "author", "userId" });
            break;
        case PartRole::core_properties:
            changed = scrub_elements(document, { "creator", "lastModifiedBy" });
            break;
        case PartRole::app_properties:
            changed = scrub_elements(document, { "Company", "Manager" });
            break;
        case PartRole::other:
            break;
        }
        // The zip entry index ties each new part to the entry it replaces.
        if (changed)
            replacements.push_back({ entry->index, part->serialise() });
    }
    if (!has_text)
        return make_error(std::string(kBadPackage) + " (belgenin gövdesi bulunamadı)");
    // Nothing changed, so the input bytes come back unchanged instead of being re-zipped.
    if (replacements.empty())
        return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    auto written = zip::replace_entries(bytes, replacements);
    if (!written)
        return make_error("Maskeli belge yazılamadı: " + written.error());
    return written;
}

} // namespace saklavar::documents
