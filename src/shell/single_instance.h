#pragma once
// The single-instance guard: the first start of the program owns a per-user lock
// and an endpoint; a later start hands its working directory and arguments to
// the first, waits until the first has handled them, and ends with status 0.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/app.h"

namespace saklavar::shell {

std::unique_ptr<Plugin> make_single_instance_plugin(SecondInstanceHandler on_second_instance);

struct Handover {
    std::string cwd;
    std::vector<std::string> args;
};

// Wire form: a sequence of (32-bit little-endian length, bytes) texts, the
// working directory first. Bounded so a peer cannot make us allocate freely.
inline constexpr std::size_t MAX_HANDOVER_BYTES = 1u << 20;
std::string encode_handover(const Handover& handover);
std::optional<Handover> decode_handover(std::string_view bytes);

} // namespace saklavar::shell
