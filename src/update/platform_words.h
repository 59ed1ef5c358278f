#pragma once
// The words this build puts into update URLs and manifest target keys.
#include <string_view>

#include <saklavar/app_identity.h>

namespace saklavar::update {

#if defined(_WIN32)
inline constexpr std::string_view kOsWord = "windows";
#elif defined(__APPLE__)
inline constexpr std::string_view kOsWord = "darwin";
#else
inline constexpr std::string_view kOsWord = "linux";
#endif

#if defined(__x86_64__) || defined(_M_X64)
inline constexpr std::string_view kArchWord = "x86_64";
#elif defined(__aarch64__) || defined(_M_ARM64)
inline constexpr std::string_view kArchWord = "aarch64";
#elif defined(__i386__) || defined(_M_IX86)
inline constexpr std::string_view kArchWord = "i686";
#elif defined(__arm__)
inline constexpr std::string_view kArchWord = "armv7";
#else
#error "no update target word for this architecture"
#endif

// What packaged this executable, recorded at build time; "unknown" when nothing did.
inline constexpr std::string_view kPackageKindWord = identity::kPackageKind;

struct PlatformWords {
    std::string_view os = kOsWord;
    std::string_view arch = kArchWord;
    std::string_view package_kind = kPackageKindWord;
};

} // namespace saklavar::update
