#include "net/http.h"

#include <curl/curl.h>
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <mutex>

#include "base/utf8.h"

namespace vl::net {

namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

constexpr long kMaxRedirects = 10;

bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

bool is_token_char(char c) {
  if (std::isalnum(static_cast<unsigned char>(c))) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool valid_header_name(std::string_view name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), is_token_char);
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() &&
         (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

bool is_followed_redirect(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

std::once_flag global_init_once;
CURLcode global_init_code = CURLE_OK;

CURLcode global_init() {
  std::call_once(global_init_once,
                 [] { global_init_code = curl_global_init(CURL_GLOBAL_DEFAULT); });
  return global_init_code;
}

// One reusable transfer: an easy handle driven by a multi handle of its own, which keeps
// the connections the transfers of this handle opened.
struct Handle {
  CURL* easy = nullptr;
  CURLM* multi = nullptr;

  Handle() : easy(curl_easy_init()), multi(curl_multi_init()) {}
  ~Handle() {
    if (easy) curl_easy_cleanup(easy);
    if (multi) curl_multi_cleanup(multi);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  bool ok() const { return easy && multi; }
};

struct SlistDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;

struct MimeDeleter {
  void operator()(curl_mime* m) const { curl_mime_free(m); }
};
using Mime = std::unique_ptr<curl_mime, MimeDeleter>;

struct UrlDeleter {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};

// "host:port" of an address, for error texts; "" when the address does not parse.
std::string host_port(const std::string& url) {
  std::unique_ptr<CURLU, UrlDeleter> u(curl_url());
  if (!u || curl_url_set(u.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return {};
  char* host = nullptr;
  char* port = nullptr;
  std::string out;
  if (curl_url_get(u.get(), CURLUPART_HOST, &host, 0) == CURLUE_OK &&
      curl_url_get(u.get(), CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK) {
    out = fmt::format("{}:{}", host, port);
  }
  curl_free(host);
  curl_free(port);
  return out;
}

// Control bytes as %XX, so an address with a line break or an escape sequence in it cannot
// end up raw in an error text (and so in a console line or the page).
std::string printable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7f)
      out += fmt::format("%{:02X}", b);
    else
      out.push_back(c);
  }
  return out;
}

// The scheme of an address ("ftp" of "ftp://host/"); "" when it has none.
std::string_view scheme_of(std::string_view url) {
  auto colon = url.find(':');
  if (colon == 0 || colon == std::string_view::npos) return {};
  std::string_view scheme = url.substr(0, colon);
  bool valid =
      std::isalpha(static_cast<unsigned char>(scheme.front())) &&
      std::all_of(scheme.begin(), scheme.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
      });
  return valid ? scheme : std::string_view();
}

// What the callbacks of one transfer fill.
struct Transfer {
  Response response;
  Headers pending;  // headers of the head being received
  int head_status = 0;
  std::string head_location;  // the Location of the head being received
  bool head_done = false;     // the final answer's head is complete
  bool keep_body = true;
  std::size_t max_body = 0;
  bool too_large = false;    // the body passed max_body; the transfer was stopped
  std::size_t received = 0;  // bytes of heads and body so far
  const Request* request = nullptr;
};

// The body length the final answer announced.
std::optional<std::uint64_t> announced_length(const Transfer& t) {
  auto value = find_header(t.response.headers, "content-length");
  if (!value || value->empty()) return std::nullopt;
  std::uint64_t length = 0;
  for (char c : *value) {
    if (c < '0' || c > '9' || length > (UINT64_MAX - 9) / 10) return std::nullopt;
    length = length * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return length;
}

size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  const size_t n = size * count;
  t.received += n;
  std::string_view line = trim(std::string_view(data, n));
  if (line.starts_with("HTTP/")) {
    t.pending.clear();
    t.head_location.clear();
    t.head_status = 0;
    auto sp = line.find(' ');
    if (sp != std::string_view::npos && line.size() >= sp + 4) {
      int code = 0;
      for (char c : line.substr(sp + 1, 3)) code = code * 10 + (c - '0');
      t.head_status = code;
    }
  } else if (line.empty()) {
    const bool interim = t.head_status >= 100 && t.head_status < 200;
    const bool redirect = is_followed_redirect(t.head_status) && !t.head_location.empty();
    if (!interim && !redirect) {
      t.head_done = true;
      t.response.headers = t.pending;
    }
  } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
    std::string_view name = trim(line.substr(0, colon));
    std::string_view value = trim(line.substr(colon + 1));
    if (iequals(name, "location")) t.head_location = std::string(value);
    t.pending.emplace_back(std::string(name), std::string(value));
  }
  return n;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  const size_t n = size * count;
  t.received += n;
  if (!t.keep_body) return n;
  if (n > t.max_body - t.response.body.size()) {
    t.too_large = true;
    return 0;  // stops the transfer
  }
  t.response.body.append(data, n);
  if (t.request && t.request->on_body_piece)
    t.request->on_body_piece({.status = t.head_status, .length = n, .total = announced_length(t)});
  return n;
}

Error error_for(CURLcode code, CURL* easy, const Request& request, const Transfer& t,
                const char* errbuf, std::optional<milliseconds> total_limit) {
  if (code == CURLE_UNSUPPORTED_PROTOCOL && !t.head_location.empty()) {
    std::string_view scheme = scheme_of(t.head_location);
    return {ErrorKind::RedirectRefused,
            scheme.empty() ? std::string("redirect to a refused address")
                           : fmt::format("redirect to a refused scheme: {}", scheme)};
  }
  if (code == CURLE_WRITE_ERROR && t.too_large)
    return {ErrorKind::BodyTooLarge, fmt::format("answer body larger than {} bytes", t.max_body)};
  switch (code) {
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
      return {ErrorKind::InvalidRequest, fmt::format("invalid URL: {}", request.url)};
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: {
      std::string where = host_port(request.url);
      return {ErrorKind::Connect,
              fmt::format("could not resolve host {}", where.substr(0, where.rfind(':')))};
    }
    case CURLE_COULDNT_CONNECT: {
      long os_errno = 0;
      curl_easy_getinfo(easy, CURLINFO_OS_ERRNO, &os_errno);
      if (os_errno == ECONNREFUSED)
        return {ErrorKind::Connect,
                fmt::format("connection refused by {}", host_port(request.url))};
      return {ErrorKind::Connect, fmt::format("could not connect to {}", host_port(request.url))};
    }
    case CURLE_OPERATION_TIMEDOUT:
      if (total_limit)
        return {ErrorKind::Timeout,
                fmt::format("request timed out after {} ms", total_limit->count())};
      return {ErrorKind::Timeout, "connection timed out"};
    case CURLE_TOO_MANY_REDIRECTS:
      return {ErrorKind::TooManyRedirects,
              fmt::format("too many redirects (more than {})", kMaxRedirects)};
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CRL_BADFILE:
      return {ErrorKind::Tls, fmt::format("TLS failure with {}: {}", host_port(request.url),
                                          *errbuf ? errbuf : curl_easy_strerror(code))};
    case CURLE_GOT_NOTHING:
      return {ErrorKind::Transport, "connection closed without an answer"};
    case CURLE_SEND_ERROR:
      return {ErrorKind::Transport, "connection lost while sending the request"};
    case CURLE_RECV_ERROR:
      return {ErrorKind::Transport, "connection lost while receiving the answer"};
    case CURLE_PARTIAL_FILE:
      return {ErrorKind::Transport, "answer body cut short"};
    case CURLE_WEIRD_SERVER_REPLY:
      return {ErrorKind::Transport, "malformed answer from the server"};
    default:
      return {ErrorKind::Transport, fmt::format("transfer failed: {}", curl_easy_strerror(code))};
  }
}

}  // namespace

std::optional<std::string_view> find_header(const Headers& headers, std::string_view name) {
  for (const auto& [n, v] : headers)
    if (iequals(n, name)) return std::string_view(v);
  return std::nullopt;
}

Status<> check_header_value(std::string_view value) {
  for (unsigned char c : value)
    if ((c < 32 && c != '\t') || c == 127) return Err("failed to parse header value");
  return ok_unit;
}

RawBody json_body(std::string text) { return RawBody{"application/json", std::move(text)}; }

struct Client::Impl {
  ClientOptions options;
  CURLSH* share = nullptr;
  std::array<std::mutex, CURL_LOCK_DATA_LAST> share_locks;
  std::mutex pool_mu;
  std::vector<std::unique_ptr<Handle>> idle;

  ~Impl() {
    idle.clear();  // easy handles leave the share before it goes
    if (share) curl_share_cleanup(share);
  }

  std::unique_ptr<Handle> take() {
    {
      std::lock_guard lock(pool_mu);
      if (!idle.empty()) {
        auto h = std::move(idle.back());
        idle.pop_back();
        return h;
      }
    }
    auto h = std::make_unique<Handle>();
    if (!h->ok()) return nullptr;
    curl_multi_setopt(h->multi, CURLMOPT_MAXCONNECTS, static_cast<long>(options.pool_max_idle));
    CURL* easy = h->easy;
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, kMaxRedirects);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXAGE_CONN,
                     static_cast<long>(options.pool_idle_timeout.count()));
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &on_header);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &on_body);
    if (share) {
      curl_easy_setopt(easy, CURLOPT_SHARE, share);
      curl_easy_setopt(easy, CURLOPT_COOKIEFILE, "");  // the cookie engine on, in memory only
    }
    return h;
  }

  void give_back(std::unique_ptr<Handle> h) {
    std::lock_guard lock(pool_mu);
    if (idle.size() < std::max<std::size_t>(options.pool_max_idle, 1)) idle.push_back(std::move(h));
  }

  static void lock_share(CURL*, curl_lock_data data, curl_lock_access, void* user) {
    static_cast<Impl*>(user)->share_locks[data].lock();
  }
  static void unlock_share(CURL*, curl_lock_data data, void* user) {
    static_cast<Impl*>(user)->share_locks[data].unlock();
  }
};

Result<Client> Client::create(ClientOptions options) {
  if (CURLcode code = global_init(); code != CURLE_OK)
    return Err(fmt::format("failed to initialise the HTTP layer: {}", curl_easy_strerror(code)));
  auto impl = std::make_shared<Impl>();
  impl->options = options;
  if (options.cookie_store) {
    impl->share = curl_share_init();
    if (!impl->share) return Err("failed to initialise the HTTP layer: no cookie store");
    curl_share_setopt(impl->share, CURLSHOPT_LOCKFUNC, &Impl::lock_share);
    curl_share_setopt(impl->share, CURLSHOPT_UNLOCKFUNC, &Impl::unlock_share);
    curl_share_setopt(impl->share, CURLSHOPT_USERDATA, impl.get());
    curl_share_setopt(impl->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
  }
  return Client(std::move(impl));
}

const ClientOptions& Client::options() const { return impl_->options; }

HttpResult Client::send(const Request& request) const {
  Slist headers;
  auto add_header = [&](const std::string& line) {
    curl_slist* l = curl_slist_append(headers.get(), line.c_str());
    if (l) {
      headers.release();
      headers.reset(l);
    }
    return l != nullptr;
  };
  for (const auto& [name, value] : request.headers) {
    if (!valid_header_name(name))
      return Err(Error{ErrorKind::InvalidRequest,
                       fmt::format("invalid header name: {}", printable(name))});
    if (!check_header_value(value))
      return Err(Error{ErrorKind::InvalidRequest, "failed to parse header value"});
    // "Name;" is how a header with an empty value is given.
    add_header(value.empty() ? fmt::format("{};", name) : fmt::format("{}: {}", name, value));
  }
  add_header("Expect:");  // no 100-continue round trip before bodies

  auto handle = impl_->take();
  if (!handle) return Err(Error{ErrorKind::Transport, "failed to initialise the HTTP layer"});
  CURL* easy = handle->easy;

  Transfer t;
  t.keep_body = request.read_body;
  t.request = &request;
  t.max_body = request.max_body_bytes.value_or(impl_->options.max_body_bytes);
  char errbuf[CURL_ERROR_SIZE] = {};
  const std::optional<milliseconds> total_limit =
      request.timeout ? request.timeout : impl_->options.timeout;

  curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(
      easy, CURLOPT_TIMEOUT_MS,
      total_limit ? static_cast<long>(std::max<milliseconds::rep>(total_limit->count(), 1)) : 0L);
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errbuf);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &t);

  Mime mime;
  switch (request.method) {
    case Method::Get:
      curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
      break;
    case Method::Head:
      curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
      break;
    case Method::Post:
      if (const auto* raw = std::get_if<RawBody>(&request.body)) {
        if (!find_header(request.headers, "Content-Type"))
          add_header(raw->content_type.empty()
                         ? std::string("Content-Type:")
                         : fmt::format("Content-Type: {}", raw->content_type));
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(raw->data.size()));
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, raw->data.data());
      } else if (const auto* form = std::get_if<Form>(&request.body)) {
        mime.reset(curl_mime_init(easy));
        for (const FormPart& p : *form) {
          curl_mimepart* part = curl_mime_addpart(mime.get());
          curl_mime_name(part, p.name.c_str());
          curl_mime_data(part, p.data.data(), p.data.size());
          if (p.filename) curl_mime_filename(part, p.filename->c_str());
          if (p.content_type) curl_mime_type(part, p.content_type->c_str());
        }
        curl_easy_setopt(easy, CURLOPT_MIMEPOST, mime.get());
      } else {
        if (!find_header(request.headers, "Content-Type")) add_header("Content-Type:");
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t{0});
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, "");
      }
      break;
  }
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers.get());

  // Driven by hand rather than curl_easy_perform so the head limit is kept to the
  // millisecond, the exchange can end at the head, and the low-speed limit counts only
  // the answer.
  CURLM* multi = handle->multi;
  curl_multi_add_handle(multi, easy);
  const auto start = steady_clock::now();
  const milliseconds slow_time = std::max(impl_->options.low_speed_time, milliseconds(1));
  const auto slow_bytes = static_cast<std::size_t>(
      static_cast<double>(impl_->options.low_speed_limit) * slow_time.count() / 1000.0);
  std::optional<steady_clock::time_point> window_start;  // from the answer's first byte
  std::size_t window_base = 0;
  bool head_expired = false;
  bool too_slow = false;
  CURLcode code = CURLE_OK;
  for (;;) {
    int running = 0;
    if (curl_multi_perform(multi, &running) != CURLM_OK) {
      code = CURLE_FAILED_INIT;
      break;
    }
    if (running == 0) break;
    if (!request.read_body && t.head_done) break;
    int wait_ms = 1000;
    if (t.received > 0) {
      const auto now = steady_clock::now();
      if (!window_start) {
        window_start = now;
        window_base = t.received;
      } else if (now - *window_start >= slow_time) {
        if (t.received - window_base < slow_bytes) {
          too_slow = true;
          break;
        }
        window_start = now;
        window_base = t.received;
      }
      auto left = std::chrono::ceil<milliseconds>(*window_start + slow_time - now);
      wait_ms = static_cast<int>(std::clamp<milliseconds::rep>(left.count(), 1, wait_ms));
    }
    if (request.head_timeout && !t.head_done) {
      auto left = std::chrono::duration_cast<milliseconds>(start + *request.head_timeout -
                                                           steady_clock::now());
      if (left.count() <= 0) {
        head_expired = true;
        break;
      }
      wait_ms = static_cast<int>(std::min<milliseconds::rep>(wait_ms, left.count()));
    }
    curl_multi_poll(multi, nullptr, 0, wait_ms, nullptr);
  }
  int queued = 0;
  while (CURLMsg* msg = curl_multi_info_read(multi, &queued))
    if (msg->msg == CURLMSG_DONE && msg->easy_handle == easy) code = msg->data.result;
  curl_multi_remove_handle(multi, easy);

  HttpResult result = [&]() -> HttpResult {
    if (head_expired)
      return Err(Error{ErrorKind::HeadTimeout,
                       fmt::format("no answer head within {} ms", request.head_timeout->count())});
    if (too_slow)
      return Err(Error{ErrorKind::TooSlow,
                       fmt::format("answer slower than {} bytes a second over {} ms",
                                   impl_->options.low_speed_limit, slow_time.count())});
    if (code != CURLE_OK) {
      Error e = error_for(code, easy, request, t, errbuf, total_limit);
      e.message = printable(e.message);
      return Err(std::move(e));
    }
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    char* effective = nullptr;
    curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &effective);
    if (!t.head_done) t.response.headers = std::move(t.pending);
    t.response.status = static_cast<int>(status);
    t.response.url = effective ? effective : request.url;
    return std::move(t.response);
  }();

  // Options may point at this call's buffers; leave none behind in the pooled handle and
  // return it to a plain GET. (curl_easy_reset would lose track of the cookie engine's
  // file list, which leaks.)
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, nullptr);
  curl_easy_setopt(easy, CURLOPT_MIMEPOST, nullptr);
  curl_easy_setopt(easy, CURLOPT_POSTFIELDS, nullptr);
  curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t{-1});
  curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, nullptr);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, nullptr);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, nullptr);
  impl_->give_back(std::move(handle));
  return result;
}

// The standard reason phrases of HTTP status codes.
constexpr std::pair<int, std::string_view> kReasonPhrases[] = {
    {100, "Continue"},
    {101, "Switching Protocols"},
    {102, "Processing"},
    {103, "Early Hints"},
    {200, "OK"},
    {201, "Created"},
    {202, "Accepted"},
    {203, "Non-Authoritative Information"},
    {204, "No Content"},
    {205, "Reset Content"},
    {206, "Partial Content"},
    {207, "Multi-Status"},
    {208, "Already Reported"},
    {226, "IM Used"},
    {300, "Multiple Choices"},
    {301, "Moved Permanently"},
    {302, "Found"},
    {303, "See Other"},
    {304, "Not Modified"},
    {305, "Use Proxy"},
    {307, "Temporary Redirect"},
    {308, "Permanent Redirect"},
    {400, "Bad Request"},
    {401, "Unauthorized"},
    {402, "Payment Required"},
    {403, "Forbidden"},
    {404, "Not Found"},
    {405, "Method Not Allowed"},
    {406, "Not Acceptable"},
    {407, "Proxy Authentication Required"},
    {408, "Request Timeout"},
    {409, "Conflict"},
    {410, "Gone"},
    {411, "Length Required"},
    {412, "Precondition Failed"},
    {413, "Payload Too Large"},
    {414, "URI Too Long"},
    {415, "Unsupported Media Type"},
    {416, "Range Not Satisfiable"},
    {417, "Expectation Failed"},
    {418, "I'm a teapot"},
    {421, "Misdirected Request"},
    {422, "Unprocessable Entity"},
    {423, "Locked"},
    {424, "Failed Dependency"},
    {426, "Upgrade Required"},
    {428, "Precondition Required"},
    {429, "Too Many Requests"},
    {431, "Request Header Fields Too Large"},
    {451, "Unavailable For Legal Reasons"},
    {500, "Internal Server Error"},
    {501, "Not Implemented"},
    {502, "Bad Gateway"},
    {503, "Service Unavailable"},
    {504, "Gateway Timeout"},
    {505, "HTTP Version Not Supported"},
    {506, "Variant Also Negotiates"},
    {507, "Insufficient Storage"},
    {508, "Loop Detected"},
    {510, "Not Extended"},
    {511, "Network Authentication Required"},
};

std::string_view reason_phrase(int status) {
  for (const auto& [code, phrase] : kReasonPhrases)
    if (code == status) return phrase;
  return "<unknown status code>";
}

std::string status_text(int status) { return fmt::format("{} {}", status, reason_phrase(status)); }

std::string body_text(const Response& response) {
  if (auto type = response.header("Content-Type")) {
    // The charset parameter: `; charset=name` or `; charset="name"`, in any case.
    std::string lower(*type);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (const auto at = lower.find("charset="); at != std::string::npos) {
      std::string_view name = std::string_view(lower).substr(at + 8);
      name = name.substr(0, name.find(';'));
      name = trim(name);
      if (name.size() >= 2 && name.front() == '"' && name.back() == '"')
        name = name.substr(1, name.size() - 2);
      for (std::string_view latin1 : {"iso-8859-1", "iso8859-1", "iso_8859-1", "latin1", "l1"})
        if (name == latin1) return base::latin1_to_utf8(response.body);
    }
  }
  return base::to_valid_utf8(response.body);
}

}  // namespace vl::net
