#pragma once
// Memory for key material and vault contents: locked against swapping where the
// system allows it, and wiped before it goes back to the allocator.
#include "common/secure_allocator.h"

#include <sodium.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace saklavar::core {

using saklavar::SecureAllocator;

using SecureBytes = std::vector<std::uint8_t, SecureAllocator<std::uint8_t>>;

// Wipes a secret that arrived in an ordinary string (a password from a request body).
inline void wipe(std::string& secret) noexcept
{
    // The whole capacity: an earlier, longer value may still sit behind the end.
    sodium_memzero(secret.data(), secret.capacity());
    secret.clear();
}

// Zeroes the stack below the caller, where the frames of the functions it called
// (and their copies of short values, kept inside string objects) are left behind.
// Call it at the end of a request handler that carried secrets.
inline void wipe_dead_stack() noexcept
{
    sodium_stackzero(128 * 1024);
}

// wipe_dead_stack() on every way out of a handler.
struct WipeDeadStackOnExit {
    WipeDeadStackOnExit() = default;
    WipeDeadStackOnExit(const WipeDeadStackOnExit&) = delete;
    WipeDeadStackOnExit& operator=(const WipeDeadStackOnExit&) = delete;
    ~WipeDeadStackOnExit() { wipe_dead_stack(); }
};

} // namespace saklavar::core
