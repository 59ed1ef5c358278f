#pragma once
// Starting a shipped helper executable with piped standard streams. Its output
// is read to the end on a thread of its own and discarded, so the child never
// blocks on a full pipe; its standard input stays open, unwritten, for as long
// as the handle lives.
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/result.h"

namespace saklavar::shell {

// The directory of the running program, from the executable's real path
// (never the working directory).
Result<std::filesystem::path> current_executable_dir();

// The file `name` (".exe" added on Windows) beside the running program.
Result<std::filesystem::path> sidecar_path(std::string_view name);

class Child;

class Command {
public:
    explicit Command(std::filesystem::path program) : program_(std::move(program)) {}
    // Added to (or replacing in) the program's own environment.
    Command& env(std::string key, std::string value);
    // Starts the program with no arguments and all three standard streams piped.
    Result<Child> spawn() const;

    const std::filesystem::path& program() const { return program_; }

private:
    std::filesystem::path program_;
    std::vector<std::pair<std::string, std::string>> env_;
};

// A started child. Destroying the handle closes the child's standard input and
// stops reading its output but does not end the child.
class Child {
public:
    Child(Child&&) noexcept;
    Child& operator=(Child&&) noexcept;
    ~Child();

    int pid() const;
    // Forced termination: SIGKILL, then reaps the child so no zombie stays.
    // A child that already ended counts as success.
    Result<void> kill();

    struct State;

private:
    friend class Command;
    explicit Child(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

} // namespace saklavar::shell
