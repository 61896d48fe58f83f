#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vl::testing {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// One part of a multipart/form-data body as it arrived.
struct RecordedPart {
  std::string name;
  std::string filename;      // "" when the part had none
  std::string content_type;  // "" when the part had none
  std::string content;
};

struct RecordedRequest {
  std::string method;
  std::string path;                 // decoded, without the query
  std::string query;                // raw, without the "?"
  HeaderList headers;               // sorted by name
  std::string body;                 // raw, as received
  std::vector<RecordedPart> parts;  // multipart/form-data parts, in order
  int remote_port = 0;              // tells connections apart

  std::optional<std::string> header(std::string_view name) const;
};

// A scripted answer. The delay passes before anything of the answer is sent. With a
// `piece_size` the head goes first (with the body's length) and the body follows in pieces
// of that many bytes, each after `piece_delay`: a long delay stalls the body after the head,
// a short one drips it.
struct Reply {
  int status = 200;
  std::string body{};
  std::string content_type = "text/plain";
  HeaderList headers{};
  std::chrono::milliseconds delay{0};
  std::size_t piece_size = 0;
  std::chrono::milliseconds piece_delay{0};
};

// A redirect answer to another address.
Reply redirect_to(std::string location, int status = 302);

// An HTTP server on 127.0.0.1 at a free port, answering what a test scripts per method and
// path (404 for the rest), recording every request. Stops when destroyed.
class FakeService {
 public:
  using Handler = std::function<Reply(const RecordedRequest&)>;

  FakeService();
  // At a given port, for a client whose address was fixed when it was built; throws when
  // the port is taken.
  explicit FakeService(int port);
  ~FakeService();
  FakeService(const FakeService&) = delete;
  FakeService& operator=(const FakeService&) = delete;

  int port() const;
  // "http://127.0.0.1:{port}" followed by the path.
  std::string url(std::string_view path = "") const;
  // The same server as "http://localhost:{port}": another host to a client.
  std::string localhost_url(std::string_view path = "") const;

  // Method "*" answers every method; an exact method wins over it. HEAD gets the head of
  // the reply only.
  void on(std::string_view method, std::string_view path, Reply reply);
  void on(std::string_view method, std::string_view path, Handler handler);

  // Lets a page of `origin` call the service: every answer allows that origin with
  // credentials, and preflights (OPTIONS) are answered 204 with the methods and headers
  // asked for. Recorded like any other request.
  void allow_origin(std::string origin);

  std::vector<RecordedRequest> requests() const;
  std::vector<RecordedRequest> requests_to(std::string_view path) const;
  void clear_requests();

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// A listener on 127.0.0.1 that accepts connections and never answers.
class BlackHole {
 public:
  BlackHole();
  ~BlackHole();
  BlackHole(const BlackHole&) = delete;
  BlackHole& operator=(const BlackHole&) = delete;

  int port() const { return port_; }
  std::string url(std::string_view path = "") const;
  int accepted() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
  int port_ = 0;
};

// A port of 127.0.0.1 where nothing listens (connections are refused).
int closed_port();
std::string closed_url(std::string_view path = "");

}  // namespace vl::testing
