#include "testing/fake_service.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace vl::testing {

namespace {

constexpr const char* kOriginalContentType = "X-Fake-Original-Content-Type";

bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

std::string unquote(std::string_view s) {
  s = trim(s);
  if (s.size() >= 2 && s.front() == '"' && s.back() == '"') s = s.substr(1, s.size() - 2);
  return std::string(s);
}

// The parameter of a header value such as `form-data; name="a"; filename="b"`.
std::string header_param(std::string_view value, std::string_view key) {
  size_t pos = 0;
  while (pos <= value.size()) {
    size_t end = value.find(';', pos);
    if (end == std::string_view::npos) end = value.size();
    std::string_view item = trim(value.substr(pos, end - pos));
    if (auto eq = item.find('=');
        eq != std::string_view::npos && iequals(trim(item.substr(0, eq)), key))
      return unquote(item.substr(eq + 1));
    pos = end + 1;
  }
  return {};
}

std::vector<RecordedPart> parse_multipart(std::string_view content_type, std::string_view body) {
  std::vector<RecordedPart> parts;
  const std::string boundary = header_param(content_type, "boundary");
  if (boundary.empty()) return parts;
  const std::string delimiter = "--" + boundary;
  size_t pos = body.find(delimiter);
  while (pos != std::string_view::npos) {
    pos += delimiter.size();
    if (body.substr(pos, 2) == "--") break;
    if (body.substr(pos, 2) == "\r\n") pos += 2;
    size_t head_end = body.find("\r\n\r\n", pos);
    if (head_end == std::string_view::npos) break;
    RecordedPart part;
    std::string_view head = body.substr(pos, head_end - pos);
    while (!head.empty()) {
      size_t eol = head.find("\r\n");
      std::string_view line = head.substr(0, eol);
      head = eol == std::string_view::npos ? std::string_view() : head.substr(eol + 2);
      auto colon = line.find(':');
      if (colon == std::string_view::npos) continue;
      std::string_view name = trim(line.substr(0, colon));
      std::string_view value = trim(line.substr(colon + 1));
      if (iequals(name, "Content-Disposition")) {
        part.name = header_param(value, "name");
        part.filename = header_param(value, "filename");
      } else if (iequals(name, "Content-Type")) {
        part.content_type = std::string(value);
      }
    }
    size_t content_start = head_end + 4;
    size_t next = body.find("\r\n" + delimiter, content_start);
    if (next == std::string_view::npos) break;
    part.content = std::string(body.substr(content_start, next - content_start));
    parts.push_back(std::move(part));
    pos = next + 2;
  }
  return parts;
}

std::string join_url(std::string_view host, int port, std::string_view path) {
  return "http://" + std::string(host) + ":" + std::to_string(port) + std::string(path);
}

}  // namespace

std::optional<std::string> RecordedRequest::header(std::string_view name) const {
  for (const auto& [n, v] : headers)
    if (iequals(n, name)) return v;
  return std::nullopt;
}

Reply redirect_to(std::string location, int status) {
  Reply r;
  r.status = status;
  r.headers.emplace_back("Location", std::move(location));
  return r;
}

struct FakeService::Impl {
  httplib::Server server;
  std::thread thread;
  std::atomic<bool> listen_returned{false};
  int port = 0;

  mutable std::mutex mu;
  std::condition_variable stopping_cv;
  bool stopping = false;
  std::map<std::pair<std::string, std::string>, Handler> routes;
  std::vector<RecordedRequest> log;
  std::string page_origin;

  RecordedRequest record(const httplib::Request& req) {
    RecordedRequest r;
    r.method = req.method;
    r.path = req.path;
    if (auto q = req.target.find('?'); q != std::string::npos) r.query = req.target.substr(q + 1);
    r.body = req.body;
    r.remote_port = req.remote_port;
    std::string original_type;
    for (const auto& [name, value] : req.headers) {
      if (iequals(name, kOriginalContentType)) original_type = value;
    }
    for (const auto& [name, value] : req.headers) {
      if (iequals(name, kOriginalContentType)) continue;
      if (iequals(name, "Content-Type") && !original_type.empty()) {
        r.headers.emplace_back(name, original_type);
      } else {
        r.headers.emplace_back(name, value);
      }
    }
    if (!original_type.empty()) r.parts = parse_multipart(original_type, r.body);
    return r;
  }

  void handle(const httplib::Request& req, httplib::Response& res) {
    RecordedRequest r = record(req);
    Handler handler;
    std::string origin;
    {
      std::lock_guard lock(mu);
      log.push_back(r);
      origin = page_origin;
      auto it = routes.find({r.method, r.path});
      if (it == routes.end() && r.method == "HEAD") it = routes.find({"GET", r.path});
      if (it == routes.end()) it = routes.find({"*", r.path});
      if (it != routes.end()) handler = it->second;
    }
    Reply reply;
    const bool preflight = !origin.empty() && r.method == "OPTIONS" &&
                           r.header("Access-Control-Request-Method").has_value();
    if (preflight) {
      reply.status = 204;
      reply.headers.emplace_back("Access-Control-Allow-Methods",
                                 r.header("Access-Control-Request-Method").value_or(""));
      reply.headers.emplace_back("Access-Control-Allow-Headers",
                                 r.header("Access-Control-Request-Headers").value_or(""));
    } else if (handler) {
      reply = handler(r);
    } else {
      reply.status = 404;
      reply.body = "no route";
    }
    if (reply.delay.count() > 0) {
      std::unique_lock lock(mu);
      stopping_cv.wait_for(lock, reply.delay, [&] { return stopping; });
    }
    res.status = reply.status;
    if (!origin.empty()) {
      res.set_header("Access-Control-Allow-Origin", origin);
      res.set_header("Access-Control-Allow-Credentials", "true");
    }
    for (const auto& [name, value] : reply.headers) res.set_header(name, value);
    if (reply.piece_size > 0 && !reply.body.empty()) {
      const std::size_t length = reply.body.size();  // before the body moves
      res.set_content_provider(length, reply.content_type,
                               [this, body = std::make_shared<std::string>(std::move(reply.body)),
                                piece = reply.piece_size, delay = reply.piece_delay](
                                   size_t offset, size_t length, httplib::DataSink& sink) {
                                 {
                                   std::unique_lock lock(mu);
                                   if (stopping_cv.wait_for(lock, delay, [&] { return stopping; }))
                                     return false;
                                 }
                                 return sink.write(body->data() + offset, std::min(piece, length));
                               });
    } else if (!reply.body.empty()) {
      res.set_content(reply.body, reply.content_type.c_str());
    }
  }
};

FakeService::FakeService() : FakeService(0) {}

FakeService::FakeService(int port) : impl_(std::make_unique<Impl>()) {
  auto& s = impl_->server;
  s.new_task_queue = [] { return new httplib::ThreadPool(32); };
  // The server would take a multipart body apart and drop the raw bytes; hide its type
  // until routing so the body arrives whole and is parsed here.
  s.set_pre_routing_handler([](const httplib::Request& req, httplib::Response&) {
    auto& r = const_cast<httplib::Request&>(req);
    auto it = r.headers.find("Content-Type");
    if (it != r.headers.end() && it->second.rfind("multipart/form-data", 0) == 0) {
      std::string original = it->second;
      it->second = "application/octet-stream";
      r.headers.emplace(kOriginalContentType, original);
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });
  auto handler = [this](const httplib::Request& req, httplib::Response& res) {
    impl_->handle(req, res);
  };
  s.Get(".*", handler);
  s.Post(".*", handler);
  s.Put(".*", handler);
  s.Patch(".*", handler);
  s.Delete(".*", handler);
  s.Options(".*", handler);
  // The library's default shares the port (SO_REUSEPORT): two fakes on one port would each get
  // part of a client's requests. Only the address is reused, so a taken port is refused.
  s.set_socket_options([](socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
  });
  if (port == 0) {
    impl_->port = s.bind_to_any_port("127.0.0.1");
  } else if (s.bind_to_port("127.0.0.1", port)) {
    impl_->port = port;
  }
  if (impl_->port <= 0) {
    throw std::runtime_error(port == 0 ? std::string("fake service: cannot bind 127.0.0.1")
                                       : "fake service: port " + std::to_string(port) +
                                             " of 127.0.0.1 is taken");
  }
  impl_->thread = std::thread([this] {
    impl_->server.listen_after_bind();
    impl_->listen_returned = true;
  });
}

FakeService::~FakeService() {
  {
    std::lock_guard lock(impl_->mu);
    impl_->stopping = true;
  }
  impl_->stopping_cv.notify_all();
  // stop() does nothing until the listening loop has started.
  while (!impl_->server.is_running() && !impl_->listen_returned)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  impl_->server.stop();
  impl_->thread.join();
}

int FakeService::port() const { return impl_->port; }

void FakeService::allow_origin(std::string origin) {
  std::lock_guard lock(impl_->mu);
  impl_->page_origin = std::move(origin);
}

std::string FakeService::url(std::string_view path) const {
  return join_url("127.0.0.1", impl_->port, path);
}

std::string FakeService::localhost_url(std::string_view path) const {
  return join_url("localhost", impl_->port, path);
}

void FakeService::on(std::string_view method, std::string_view path, Reply reply) {
  on(method, path, [reply = std::move(reply)](const RecordedRequest&) { return reply; });
}

void FakeService::on(std::string_view method, std::string_view path, Handler handler) {
  std::lock_guard lock(impl_->mu);
  impl_->routes[{std::string(method), std::string(path)}] = std::move(handler);
}

std::vector<RecordedRequest> FakeService::requests() const {
  std::lock_guard lock(impl_->mu);
  return impl_->log;
}

std::vector<RecordedRequest> FakeService::requests_to(std::string_view path) const {
  std::vector<RecordedRequest> out;
  for (auto& r : requests())
    if (r.path == path) out.push_back(std::move(r));
  return out;
}

void FakeService::clear_requests() {
  std::lock_guard lock(impl_->mu);
  impl_->log.clear();
}

namespace {

struct Fd {
  int fd = -1;
  explicit Fd(int f = -1) : fd(f) {}
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
  Fd(Fd&& o) noexcept : fd(std::exchange(o.fd, -1)) {}
  Fd(const Fd&) = delete;
  Fd& operator=(Fd&& o) noexcept {
    std::swap(fd, o.fd);
    return *this;
  }
};

// A socket bound to 127.0.0.1 at a free port.
Fd bound_loopback_socket(int& port) {
  Fd s(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (s.fd < 0) throw std::runtime_error("socket failed");
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  if (::bind(s.fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
    throw std::runtime_error("bind 127.0.0.1 failed");
  socklen_t len = sizeof addr;
  ::getsockname(s.fd, reinterpret_cast<sockaddr*>(&addr), &len);
  port = ntohs(addr.sin_port);
  return s;
}

}  // namespace

struct BlackHole::State {
  Fd listener;
  Fd wake{::eventfd(0, EFD_CLOEXEC)};
  std::vector<Fd> held;
  mutable std::mutex mu;
  std::thread thread;
};

BlackHole::BlackHole() : state_(std::make_unique<State>()) {
  state_->listener = bound_loopback_socket(port_);
  if (::listen(state_->listener.fd, 64) != 0) throw std::runtime_error("listen failed");
  state_->thread = std::thread([s = state_.get()] {
    for (;;) {
      pollfd fds[2] = {{s->listener.fd, POLLIN, 0}, {s->wake.fd, POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) continue;
      if (fds[1].revents) return;
      if (fds[0].revents & POLLIN) {
        int c = ::accept4(s->listener.fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (c >= 0) {
          std::lock_guard lock(s->mu);
          s->held.emplace_back(c);
        }
      }
    }
  });
}

BlackHole::~BlackHole() {
  std::uint64_t one = 1;
  [[maybe_unused]] auto n = ::write(state_->wake.fd, &one, sizeof one);
  state_->thread.join();
}

std::string BlackHole::url(std::string_view path) const {
  return join_url("127.0.0.1", port_, path);
}

int BlackHole::accepted() const {
  std::lock_guard lock(state_->mu);
  return static_cast<int>(state_->held.size());
}

int closed_port() {
  int port = 0;
  bound_loopback_socket(port);  // closed again at once
  return port;
}

std::string closed_url(std::string_view path) { return join_url("127.0.0.1", closed_port(), path); }

}  // namespace vl::testing
