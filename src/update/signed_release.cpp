/*
 * The package is checked against its minisign signature and then against the offer. The version in
 * the signature's trusted comment must equal the offered version exactly and, unless downgrades
 * are allowed, must be newer than the running one.
 */
#include "update/signed_release.h"

#include <optional>

namespace saklavar::update {

Result<SemVer> signed_version(std::string_view trusted_comment)
{
    std::optional<std::string_view> found;
    std::size_t start = 0;
    // Fields are split at tabs. Any field that begins with kSignedVersionField counts, and two
    // such fields are an error even if they agree.
    while (start <= trusted_comment.size()) {
        auto end = trusted_comment.find('\t', start);
        auto field = trusted_comment.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (field.substr(0, kSignedVersionField.size()) == kSignedVersionField) {
            if (found)
                return make_error("the signature's trusted comment names more than one version");
            found = field.substr(kSignedVersionField.size());
        }
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    if (!found)
        return make_error("the signature's trusted comment names no version: the release must be signed with a "
                          "trusted comment holding `version:<version>`");
    auto version = SemVer::parse(*found);
    if (!version.ok())
        return make_error("the signature's trusted comment names the version \"" + std::string(*found)
                          + "\", which is not a semantic version: " + version.error());
    return version;
}

Result<void> verify_release(std::span<const std::uint8_t> package, const MinisignPublicKey& key,
                            std::string_view signature_base64, const ReleaseExpectation& expected)
{
    // The signature is checked over the package bytes before any of the comment text is used.
    auto signature = TRY(MinisignSignature::parse(TRY(decode_base64_text(signature_base64))));
    TRY_VOID(verify_minisign(package, key, signature));

    auto signed_as = TRY(signed_version(signature.trusted_comment));
    auto offered = TRY(SemVer::parse(expected.version));
    // Build metadata counts here, so a package signed as 1.2.0 does not pass for an offered
    // 1.2.0+b.
    if (differs(signed_as, offered))
        return make_error("the package is signed as version " + signed_as.to_string() + ", not as the offered version "
                          + offered.to_string());
    auto current = TRY(SemVer::parse(expected.current_version));
    // With downgrades off, running 1.2.0+5 rejects 1.2.0+5 and 1.2.0+4 but accepts 1.2.0+6.
    if (!expected.allow_downgrades && compare_with_build(signed_as, current) <= 0)
        return make_error("the package is signed as version " + signed_as.to_string()
                          + ", which is not newer than the running version " + current.to_string());
    return {};
}

} // namespace saklavar::update
