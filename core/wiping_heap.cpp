// Every block the core's C++ code frees is wiped first. Client data passes through
// many ordinary strings on its way (request bodies, parsed JSON, masked and unmasked
// texts, answers the HTTP server sends and then drops); wiping at the one place they
// all end means none of them lingers in freed memory after the vault is locked.
// Linked into the core program only; the cost is a memset per free. Both C
// libraries tell a block's size: glibc its usable size, the Windows C runtime the
// size asked for (the whole of what a caller could have written).
#include <malloc.h>

#include <cstdlib>
#include <new>

#include <sodium.h>

namespace {

std::size_t block_size(void* memory) noexcept
{
#ifdef _WIN32
    return ::_msize(memory);
#else
    return ::malloc_usable_size(memory);
#endif
}

void wipe_and_free(void* memory) noexcept
{
    if (memory == nullptr)
        return;
    sodium_memzero(memory, block_size(memory));
    std::free(memory);
}

void* allocate(std::size_t size)
{
    for (;;) {
        if (void* memory = std::malloc(size == 0 ? 1 : size))
            return memory;
        std::new_handler handler = std::get_new_handler();
        if (handler == nullptr)
            throw std::bad_alloc();
        handler();
    }
}

} // namespace

// The allocating forms are replaced too, so that every block freed here came from malloc.
void* operator new(std::size_t size)
{
    return allocate(size);
}
void* operator new[](std::size_t size)
{
    return allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return std::malloc(size == 0 ? 1 : size);
}
void operator delete(void* memory) noexcept
{
    wipe_and_free(memory);
}
void operator delete[](void* memory) noexcept
{
    wipe_and_free(memory);
}
void operator delete(void* memory, std::size_t) noexcept
{
    wipe_and_free(memory);
}
void operator delete[](void* memory, std::size_t) noexcept
{
    wipe_and_free(memory);
}
void operator delete(void* memory, const std::nothrow_t&) noexcept
{
    wipe_and_free(memory);
}
void operator delete[](void* memory, const std::nothrow_t&) noexcept
{
    wipe_and_free(memory);
}
