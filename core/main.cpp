#include "core/run_core.h"

#if __has_include(<malloc.h>)
#include <malloc.h>
#endif

int main()
{
#if defined(M_ARENA_MAX)
    // Every server thread would otherwise keep its own malloc arena full of
    // freed request and vault buffers: with a large placeholder table that
    // doubles the resident size for nothing.
    mallopt(M_ARENA_MAX, 2);
#endif
    return saklavar::core::run_core();
}
