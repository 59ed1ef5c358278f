#include "core/run_core.h"

int main()
{
    return saklavar::core::run_core();
}
