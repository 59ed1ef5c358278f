#pragma once
// An allocator for key material and client data: every block is libsodium's guarded
// allocation (whole pages of its own, locked against swapping where the system
// allows it, guard pages around it) and is wiped when it is freed. Whole pages
// matter: locking part of a page that another block shares would let that block's
// free unlock the page under this one.
#include <sodium.h>

#include <cstddef>
#include <new>

namespace saklavar {

template <typename T> struct SecureAllocator {
    using value_type = T;

    SecureAllocator() noexcept = default;
    template <typename U> SecureAllocator(const SecureAllocator<U>&) noexcept { }

    T* allocate(std::size_t count)
    {
        static const bool ready = sodium_init() >= 0;
        // Rounded up: a guarded block ends at a page boundary, so its start is only
        // aligned when its size is a multiple of the alignment.
        constexpr std::size_t align = alignof(std::max_align_t);
        const std::size_t bytes = (count * sizeof(T) + align - 1) / align * align;
        void* memory = ready ? sodium_malloc(bytes == 0 ? align : bytes) : nullptr;
        if (memory == nullptr)
            throw std::bad_alloc();
        return static_cast<T*>(memory);
    }

    void deallocate(T* memory, std::size_t) noexcept
    {
        sodium_free(memory); // wipes, unlocks and unmaps
    }

    template <typename U> bool operator==(const SecureAllocator<U>&) const noexcept { return true; }
};

} // namespace saklavar
