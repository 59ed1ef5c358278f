#pragma once
// The words an endpoint URL may carry ({{current_version}}, {{target}}, {{arch}},
// {{bundle_type}}), in plain and percent-encoded form.
#include <string>
#include <string_view>

namespace saklavar::update {

struct TemplateWords {
    std::string current_version; // already percent-encoded
    std::string target; // already percent-encoded
    std::string arch;
    std::string bundle_type;
};

// Encodes control characters, "+" and every non-ASCII byte, so 1.0.0+5 reads 1.0.0%2B5.
std::string encode_version_for_url(std::string_view version);

// Encodes every byte but letters, digits and "-._~", so a word given by the page
// stays one path segment or query value ("a/b?c" reads a%2Fb%3Fc).
std::string encode_word_for_url(std::string_view word);

// Replaces every occurrence of a word, encoded or plain, in one pass: the values
// put in are not searched for words again.
std::string fill_endpoint_template(std::string_view endpoint, const TemplateWords& words);

} // namespace saklavar::update
