#include "shell/single_instance.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <glib.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <system_error>

#include "json/value.h"
#include "platform/console.h"
#include "platform/env.h"

namespace vl::shell {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// The longest hand-over read; a command line is far shorter.
constexpr std::size_t kMaxHandOver = 1u << 20;
constexpr auto kIoLimit = 2s;
constexpr std::string_view kAccepted = "ok\n";

std::string os_error(int err) { return std::system_category().message(err); }

struct Fd {
  int fd = -1;
  explicit Fd(int f = -1) : fd(f) {}
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int release() { return std::exchange(fd, -1); }
};

Result<sockaddr_un> socket_address(const fs::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string text = path.string();
  if (text.size() >= sizeof address.sun_path) {
    return Err{fmt::format("the instance socket path is too long: {}", text)};
  }
  std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
  return address;
}

// The socket beside the lock; when that path is too long for a socket address, a name for
// the folder in the user's runtime folder.
fs::path instance_socket_path(const fs::path& folder) {
  fs::path beside = folder / SingleInstance::kSocketFile;
  if (beside.string().size() < sizeof(sockaddr_un::sun_path)) return beside;
  auto runtime = platform::env().get("XDG_RUNTIME_DIR");
  if (!runtime || !fs::path(*runtime).is_absolute()) return beside;
  return fs::path(*runtime) /
         fmt::format("vantrell-{:016x}.sock", std::hash<std::string>{}(folder.string()));
}

void set_io_limit(int fd) {
  const timeval limit{.tv_sec = std::chrono::seconds(kIoLimit).count(), .tv_usec = 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
}

bool write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Everything the peer sends until it closes its side; nothing when it sends more than
// `limit` bytes or stalls.
std::optional<std::string> read_all(int fd, std::size_t limit) {
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) return text;
    if (text.size() + static_cast<std::size_t>(n) > limit) return std::nullopt;
    text.append(buffer, static_cast<std::size_t>(n));
  }
}

std::string hand_over_text(const SecondStart& start) {
  json::Value::Array args;
  for (const std::string& arg : start.args) args.emplace_back(arg);
  return json::dump(json::Value(json::Value::Object{{"args", json::Value(std::move(args))},
                                                    {"cwd", json::Value(start.cwd)}}));
}

std::optional<SecondStart> read_hand_over(std::string_view text) {
  auto parsed = json::parse(text);
  if (!parsed) return std::nullopt;
  const json::Value* args = parsed->find("args");
  const json::Value* cwd = parsed->find("cwd");
  if (!args || !args->is_array() || !cwd || cwd->type() != json::Value::Type::String) {
    return std::nullopt;
  }
  SecondStart start{.args = {}, .cwd = cwd->as_string()};
  for (const json::Value& arg : args->as_array()) {
    if (arg.type() != json::Value::Type::String) return std::nullopt;
    start.args.push_back(arg.as_string());
  }
  return start;
}

// Hands `start` to the process listening at `socket_path`; true when it took it.
bool hand_over(const fs::path& socket_path, const SecondStart& start) {
  auto address = socket_address(socket_path);
  if (!address) return false;
  Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (fd.fd < 0) return false;
  set_io_limit(fd.fd);
  if (::connect(fd.fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0) {
    return false;
  }
  if (!write_all(fd.fd, hand_over_text(start))) return false;
  ::shutdown(fd.fd, SHUT_WR);
  auto reply = read_all(fd.fd, 64);
  return reply && *reply == kAccepted;
}

}  // namespace

struct SingleInstance::State {
  std::mutex mutex;
  SecondInstanceCallback callback;
};

namespace {

// Runs the callback with `start` on the default main context's thread.
void deliver(std::shared_ptr<SingleInstance::State> state, SecondStart start) {
  struct Job {
    std::shared_ptr<SingleInstance::State> state;
    SecondStart start;
  };
  // An idle source, never a direct call: this thread could acquire the context itself.
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        auto* job = static_cast<Job*>(data);
        SecondInstanceCallback callback;
        {
          std::lock_guard lock(job->state->mutex);
          callback = job->state->callback;
        }
        if (callback) callback(job->start);
        return G_SOURCE_REMOVE;
      },
      new Job{std::move(state), std::move(start)},
      [](gpointer data) { delete static_cast<Job*>(data); });
}

}  // namespace

SecondStart this_start(int argc, char** argv) {
  SecondStart start;
  for (int i = 0; i < argc; ++i) start.args.emplace_back(argv[i]);
  std::error_code ec;
  start.cwd = fs::current_path(ec).string();
  return start;
}

Result<std::unique_ptr<SingleInstance>> SingleInstance::claim(const fs::path& folder,
                                                              const SecondStart& start,
                                                              std::chrono::milliseconds patience) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return Err{fmt::format("cannot create {}: {}", folder.string(), ec.message())};
  const fs::path lock_path = folder / kLockFile;
  const fs::path socket_path = instance_socket_path(folder);
  auto address = socket_address(socket_path);
  if (!address) return Err{address.error()};

  Fd lock(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (lock.fd < 0)
    return Err{fmt::format("cannot open {}: {}", lock_path.string(), os_error(errno))};

  const auto deadline = std::chrono::steady_clock::now() + patience;
  for (;;) {
    if (::flock(lock.fd, LOCK_EX | LOCK_NB) == 0) break;
    if (errno != EWOULDBLOCK && errno != EINTR) {
      return Err{fmt::format("cannot lock {}: {}", lock_path.string(), os_error(errno))};
    }
    if (hand_over(socket_path, start)) return std::unique_ptr<SingleInstance>();
    if (std::chrono::steady_clock::now() >= deadline) {
      return Err{std::string("another instance is running but does not answer")};
    }
    std::this_thread::sleep_for(100ms);
  }

  // The lock is ours: a socket left by an instance that died goes.
  ::unlink(socket_path.c_str());
  Fd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (listener.fd < 0) return Err{fmt::format("cannot create a socket: {}", os_error(errno))};
  const mode_t mask = ::umask(0177);
  const int bound =
      ::bind(listener.fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address);
  const int bind_error = errno;
  ::umask(mask);
  if (bound != 0 || ::listen(listener.fd, 8) != 0) {
    return Err{fmt::format("cannot listen on {}: {}", socket_path.string(),
                           os_error(bound != 0 ? bind_error : errno))};
  }
  Fd wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (wake.fd < 0) return Err{fmt::format("cannot create an event: {}", os_error(errno))};
  return std::unique_ptr<SingleInstance>(
      new SingleInstance(socket_path, lock.release(), listener.release(), wake.release()));
}

SingleInstance::SingleInstance(fs::path socket_path, int lock_fd, int listen_fd, int wake_fd)
    : socket_path_(std::move(socket_path)),
      lock_fd_(lock_fd),
      listen_fd_(listen_fd),
      wake_fd_(wake_fd),
      state_(std::make_shared<State>()),
      listener_([this](std::stop_token stop) { listen_loop(stop); }) {}

SingleInstance::~SingleInstance() {
  listener_.request_stop();
  const std::uint64_t one = 1;
  [[maybe_unused]] ssize_t n = ::write(wake_fd_, &one, sizeof one);
  listener_.join();
  // Still under the lock: no later instance has bound the name yet.
  ::unlink(socket_path_.c_str());
  ::close(listen_fd_);
  ::close(wake_fd_);
  ::close(lock_fd_);
}

void SingleInstance::set_callback(SecondInstanceCallback callback) {
  std::lock_guard lock(state_->mutex);
  state_->callback = std::move(callback);
}

void SingleInstance::listen_loop(std::stop_token stop) {
  while (!stop.stop_requested()) {
    pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {wake_fd_, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      console::errf("⚠️ Single instance: {}", os_error(errno));
      return;
    }
    if (fds[1].revents != 0 || stop.stop_requested()) return;
    if (!(fds[0].revents & POLLIN)) continue;
    Fd peer(::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC));
    if (peer.fd < 0) continue;
    set_io_limit(peer.fd);
    // Only a process of the same user may hand over a start.
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (::getsockopt(peer.fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 ||
        credentials.uid != ::geteuid()) {
      continue;
    }
    auto text = read_all(peer.fd, kMaxHandOver);
    auto start = text ? read_hand_over(*text) : std::nullopt;
    if (!start) continue;
    write_all(peer.fd, kAccepted);
    deliver(state_, std::move(*start));
  }
}

}  // namespace vl::shell
