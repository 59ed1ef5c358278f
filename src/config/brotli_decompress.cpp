#include "config/brotli_decompress.h"

#include <memory>

#include <brotli/decode.h>

namespace saklavar::config {
namespace {

struct DecoderDeleter {
    void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
};

// Pages are text and compress about three to one; start there and grow if needed.
constexpr std::size_t kInitialRatio = 4;
constexpr std::size_t kMinimumBuffer = 4096;

} // namespace

std::optional<std::string> brotli_decompress(std::span<const std::uint8_t> compressed)
{
    std::unique_ptr<BrotliDecoderState, DecoderDeleter> decoder(
        BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
    if (!decoder)
        return std::nullopt;

    std::string out;
    out.resize(std::max(compressed.size() * kInitialRatio, kMinimumBuffer));
    std::size_t available_in = compressed.size();
    const std::uint8_t* next_in = compressed.data();
    std::size_t written = 0;
    for (;;) {
        std::size_t available_out = out.size() - written;
        auto* next_out = reinterpret_cast<std::uint8_t*>(out.data()) + written;
        auto result = BrotliDecoderDecompressStream(
            decoder.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
        written = out.size() - available_out;
        if (result == BROTLI_DECODER_RESULT_SUCCESS) {
            if (available_in != 0)
                return std::nullopt; // bytes after the end of the stream
            out.resize(written);
            return out;
        }
        if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
            out.resize(out.size() * 2);
            continue;
        }
        // NEEDS_MORE_INPUT with all input given means a truncated stream.
        return std::nullopt;
    }
}

} // namespace saklavar::config
