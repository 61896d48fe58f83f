#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/result.h"

namespace vl::net {

// The blocking HTTP client every server call goes through. Calls block their thread;
// callers run them on the blocking pool.

using Header = std::pair<std::string, std::string>;
using Headers = std::vector<Header>;

// The first value of a header; names compare without regard to case.
std::optional<std::string_view> find_header(const Headers& headers, std::string_view name);

// A header value may hold any byte but the control bytes (below 32, tab excepted) and 127.
// Fails with "failed to parse header value".
Status<> check_header_value(std::string_view value);

enum class Method { Get, Head, Post };

// A body sent as it is, with its content type ("" sends none).
struct RawBody {
  std::string content_type{};
  std::string data{};
};

// One part of a multipart/form-data body.
struct FormPart {
  std::string name{};
  std::string data{};
  std::optional<std::string> filename{};
  std::optional<std::string> content_type{};
};
using Form = std::vector<FormPart>;  // parts are sent in this order

using Body = std::variant<std::monostate, RawBody, Form>;

// A JSON text as a body ("application/json").
RawBody json_body(std::string text);

// A piece of an answer body as it arrives.
struct BodyPiece {
  int status = 0;  // of the answer
  std::size_t length = 0;
  std::optional<std::uint64_t> total{};  // the body length the answer announced, if any
};

struct Request {
  Method method = Method::Get;
  std::string url{};
  Headers headers{};
  Body body{};
  // Limit on the whole request; replaces the client's limit for this request.
  std::optional<std::chrono::milliseconds> timeout{};
  // Limit on the time until the answer's status line and headers have arrived.
  std::optional<std::chrono::milliseconds> head_timeout{};
  // Largest answer body taken; replaces the client's limit for this request.
  std::optional<std::size_t> max_body_bytes{};
  // False ends the exchange once the final answer's head has arrived: the body is neither
  // waited for nor read, and the answer comes without one.
  bool read_body = true;
  // Called for each piece of the final answer's body as it arrives; the body is still
  // collected.
  std::function<void(const BodyPiece&)> on_body_piece{};
};

struct Response {
  int status = 0;
  Headers headers{};   // of the final answer, in the order received
  std::string body{};  // empty for HEAD
  std::string url{};   // the address that answered, after redirects

  std::optional<std::string_view> header(std::string_view name) const {
    return find_header(headers, name);
  }
};

enum class ErrorKind {
  InvalidRequest,    // unusable address or header
  Connect,           // name resolution or connection failed
  Tls,               // TLS handshake or certificate check failed
  Timeout,           // the request's total limit passed
  HeadTimeout,       // the answer head did not arrive within its limit
  TooManyRedirects,  // more than 10 redirects
  RedirectRefused,   // a redirect to a scheme other than http and https
  BodyTooLarge,      // the answer body passed its size limit
  TooSlow,           // the answer arrived slower than the client's low-speed limit
  Transport,         // the connection failed during the exchange
};

struct Error {
  ErrorKind kind = ErrorKind::Transport;
  // Stable text, without timings that vary between runs; control bytes of an address in it
  // are written as %XX.
  std::string message{};
};

using HttpResult = Result<Response, Error>;

struct ClientOptions {
  // Limit on every request, from connecting until the whole answer has been read.
  std::optional<std::chrono::milliseconds> timeout{};
  // Pooled connections idle longer than this are closed instead of reused.
  std::chrono::seconds pool_idle_timeout{90};
  // Connections kept for reuse.
  std::size_t pool_max_idle = 10;
  // Keep the cookies servers set and send them back, for the life of the client.
  bool cookie_store = false;
  // Largest answer body taken; a longer one fails the request. The services' answers are
  // small; a request that expects more says so itself.
  std::size_t max_body_bytes = 16 * 1024 * 1024;
  // Once the answer has begun to arrive, it must come at `low_speed_limit` bytes a second or
  // faster on average over each `low_speed_time`, or the request fails.
  std::size_t low_speed_limit = 1024;
  std::chrono::milliseconds low_speed_time{30000};
};

// Copies share one connection pool and one cookie store. Certificates are always
// verified; redirects are followed (at most 10), and the Authorization and Cookie
// headers given with a request are never sent to another host, port or scheme.
class Client {
 public:
  static Result<Client> create(ClientOptions options = {});

  HttpResult send(const Request& request) const;

  const ClientOptions& options() const;

  struct Impl;

 private:
  explicit Client(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}
  std::shared_ptr<Impl> impl_;
};

// The standard reason phrase of a status code; "<unknown status code>" for any other.
std::string_view reason_phrase(int status);
// The status as its number, a blank and its reason phrase: "503 Service Unavailable".
std::string status_text(int status);

// The answer's body as text to show or report: decoded from ISO 8859-1 when the answer's
// Content-Type names that charset, otherwise taken as UTF-8 with every byte sequence that is
// not UTF-8 replaced by U+FFFD.
std::string body_text(const Response& response);

}  // namespace vl::net
