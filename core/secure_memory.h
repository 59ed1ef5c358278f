#pragma once
// Memory for key material and vault contents: locked against swapping where the
// system allows it, and wiped before it goes back to the allocator.
#include <sodium.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace saklavar::core {

template <typename T> struct SecureAllocator {
    using value_type = T;

    SecureAllocator() noexcept = default;
    template <typename U> SecureAllocator(const SecureAllocator<U>&) noexcept { }

    T* allocate(std::size_t count)
    {
        T* memory = std::allocator<T> {}.allocate(count);
        // Best effort: RLIMIT_MEMLOCK may forbid it, and the data is still wiped.
        (void)sodium_mlock(memory, count * sizeof(T));
        return memory;
    }

    void deallocate(T* memory, std::size_t count) noexcept
    {
        // sodium_munlock wipes the range before unlocking it.
        sodium_munlock(memory, count * sizeof(T));
        std::allocator<T> {}.deallocate(memory, count);
    }

    template <typename U> bool operator==(const SecureAllocator<U>&) const noexcept { return true; }
};

using SecureBytes = std::vector<std::uint8_t, SecureAllocator<std::uint8_t>>;

// Wipes a secret that arrived in an ordinary string (a password from a request body).
inline void wipe(std::string& secret) noexcept
{
    // The whole capacity: an earlier, longer value may still sit behind the end.
    sodium_memzero(secret.data(), secret.capacity());
    secret.clear();
}

} // namespace saklavar::core
