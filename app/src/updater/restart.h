#pragma once

// The program's new self after an installed update: the update replaces the program file in
// place and the program ends; its exit's very last step starts the new file with the same
// arguments, once the single-instance lock is gone, so the user is not left without it.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"

namespace vl::updater {

// Remembers that `program` was replaced by an update in this run.
void restart_after_exit(std::filesystem::path program);

// The program file to start at the exit, if an update was installed in this run.
std::optional<std::filesystem::path> pending_restart();

// Starts `program` with `args` (argv[1] on) as a process of its own, with this process's
// environment, default signal handling and no open files beyond standard input, output and
// error. Fails when it cannot be started.
Status<> start_program(const std::filesystem::path& program, const std::vector<std::string>& args);

// The exit's last step, called by main after the single-instance lock is released: starts
// the updated program with this run's arguments when an update was installed, and says on
// the console what came of it; nothing otherwise.
void start_updated_program(int argc, char** argv);

}  // namespace vl::updater
