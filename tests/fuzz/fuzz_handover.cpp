// The second start's message to the running host: decode, encode, decode again.
#include "fuzz_check.h"
#include "shell/single_instance.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace saklavar::shell;
    const auto handover = decode_handover(fuzz_text(data, size));
    if (!handover)
        return 0;
    const auto again = decode_handover(encode_handover(*handover));
    FUZZ_CHECK(again && again->cwd == handover->cwd && again->args == handover->args);
    return 0;
}
