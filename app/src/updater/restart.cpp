#include "updater/restart.h"

#include <fmt/format.h>
#include <signal.h>
#include <spawn.h>
#include <sys/types.h>

#include <cstring>
#include <mutex>
#include <utility>

#include "platform/console.h"

extern char** environ;

namespace vl::updater {
namespace {

std::mutex restart_mutex;
std::optional<std::filesystem::path> restart_program;

// posix_spawn's attributes and file actions, released however the start ends.
struct SpawnSetup {
  posix_spawnattr_t attr{};
  posix_spawn_file_actions_t actions{};
  SpawnSetup() {
    posix_spawnattr_init(&attr);
    posix_spawn_file_actions_init(&actions);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
};

}  // namespace

void restart_after_exit(std::filesystem::path program) {
  std::lock_guard lock(restart_mutex);
  restart_program = std::move(program);
}

std::optional<std::filesystem::path> pending_restart() {
  std::lock_guard lock(restart_mutex);
  return restart_program;
}

Status<> start_program(const std::filesystem::path& program, const std::vector<std::string>& args) {
  SpawnSetup setup;
  // The new process starts clean: signals as by default and unblocked, and only the
  // standard streams of this one.
  sigset_t all, none;
  sigfillset(&all);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&setup.attr, &all);
  posix_spawnattr_setsigmask(&setup.attr, &none);
  posix_spawnattr_setflags(&setup.attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  posix_spawn_file_actions_addclosefrom_np(&setup.actions, 3);

  std::string path = program.string();
  std::vector<char*> argv;
  argv.push_back(path.data());
  std::vector<std::string> copies = args;
  for (std::string& arg : copies) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int failed =
      ::posix_spawn(&pid, path.c_str(), &setup.actions, &setup.attr, argv.data(), environ);
  if (failed != 0) return Err{fmt::format("cannot start {}: {}", path, std::strerror(failed))};
  return ok_unit;
}

void start_updated_program(int argc, char** argv) {
  const auto program = pending_restart();
  if (!program) return;
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  if (auto started = start_program(*program, args); !started) {
    console::errf("❌ The updated program did not start: {}. Please restart the app manually.",
                  started.error());
    return;
  }
  console::outf("🔄 Started the updated program: {}", program->string());
}

}  // namespace vl::updater
