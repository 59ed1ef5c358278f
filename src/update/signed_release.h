#pragma once
// What a release's signature vouches for beyond its bytes: the version. The
// manifest is not signed, so the version it names is only believed when the
// signed trusted comment names the same one.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "common/result.h"
#include "update/minisign.h"
#include "update/semver.h"

namespace saklavar::update {

// The trusted comment's fields are separated by tabs; exactly one of them is
// "version:" followed by the semantic version, e.g. "timestamp:1765800000\tversion:1.4.2".
inline constexpr std::string_view kSignedVersionField = "version:";

Result<SemVer> signed_version(std::string_view trusted_comment);

struct ReleaseExpectation {
    std::string version;         // the offered (manifest) version
    std::string current_version; // the running program's
    bool allow_downgrades = false;
};

// The minisign check of the package, then its signed version: the offered one in
// every part, and newer than the running one unless downgrades were allowed.
Result<void> verify_release(std::span<const std::uint8_t> package, const MinisignPublicKey& key,
                            std::string_view signature_base64, const ReleaseExpectation& expected);

} // namespace saklavar::update
