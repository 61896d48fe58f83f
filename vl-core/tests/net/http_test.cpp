#include "net/http.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <cstdlib>
#include <optional>
#include <thread>

#include "testing/fake_service.h"
#include "testing/temp_dir.h"

namespace vl::net {
namespace {

using namespace std::chrono_literals;
using testing::FakeService;
using testing::Reply;

Client make_client(ClientOptions options = {}) {
  auto c = Client::create(options);
  EXPECT_TRUE(c.ok());
  return std::move(c).value();
}

TEST(ReasonPhrase, StandardCodesAndTheRest) {
  const std::pair<int, const char*> cases[] = {
      {200, "200 OK"},
      {204, "204 No Content"},
      {401, "401 Unauthorized"},
      {404, "404 Not Found"},
      {409, "409 Conflict"},
      {413, "413 Payload Too Large"},
      {429, "429 Too Many Requests"},
      {500, "500 Internal Server Error"},
      {503, "503 Service Unavailable"},
      {599, "599 <unknown status code>"},
      {299, "299 <unknown status code>"},
      {0, "0 <unknown status code>"},
  };
  for (auto [status, text] : cases) EXPECT_EQ(status_text(status), text) << status;
}

TEST(BodyText, DecodedByItsCharsetOrRepaired) {
  const struct {
    std::optional<std::string> content_type;
    std::string body;
    std::string text;
  } cases[] = {
      {std::nullopt, "caf\xc3\xa9", "café"},
      {"text/plain; charset=utf-8", "caf\xc3\xa9", "café"},
      {"text/html; charset=ISO-8859-1", "caf\xe9", "café"},
      {"text/html;charset=\"latin1\"", "caf\xe9", "café"},
      {"text/html; charset=iso-8859-1; format=x", "\xa0\xff", "\u00a0\u00ff"},
      // Anything else is taken as UTF-8, and what is not UTF-8 is replaced.
      {"text/html", "caf\xe9!", "caf\uFFFD!"},
      {"text/html; charset=windows-1251", "\xcf\xf0", "\uFFFD\uFFFD"},
      {std::nullopt, "", ""},
  };
  for (const auto& c : cases) {
    Response response;
    response.status = 502;
    if (c.content_type) response.headers.emplace_back("Content-Type", *c.content_type);
    response.body = c.body;
    EXPECT_EQ(body_text(response), c.text) << c.content_type.value_or("(none)");
  }
}

TEST(HeaderValue, ControlBytesAreRefused) {
  EXPECT_TRUE(check_header_value("Bearer abc.def-ghi_~+/="));
  EXPECT_TRUE(check_header_value("tab\tinside"));
  EXPECT_TRUE(check_header_value("caf\xc3\xa9"));
  const std::string_view bad_values[] = {"a\r\nX-Injected: 1", std::string_view("nul\0", 4),
                                         "del\x7f"};
  for (std::string_view bad : bad_values) {
    auto r = check_header_value(bad);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "failed to parse header value");
  }
}

TEST(Http, GetReturnsStatusHeadersAndBodyAndSendsHeaders) {
  FakeService service;
  Reply reply;
  reply.status = 201;
  reply.body = "hello";
  reply.headers = {{"X-Answer", "42"}};
  service.on("GET", "/thing", reply);

  auto r = make_client().send(
      {.url = service.url("/thing?a=1&b=two"), .headers = {{"X-Custom", "value 1"}}});
  ASSERT_TRUE(r.ok()) << r.error().message;
  EXPECT_EQ(r->status, 201);
  EXPECT_EQ(r->body, "hello");
  EXPECT_EQ(r->header("x-answer"), "42");
  EXPECT_EQ(r->header("Content-Type"), "text/plain");

  auto seen = service.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "GET");
  EXPECT_EQ(seen[0].path, "/thing");
  EXPECT_EQ(seen[0].query, "a=1&b=two");
  EXPECT_EQ(seen[0].header("X-Custom"), "value 1");
}

TEST(Http, ErrorStatusesAreAnswersNotErrors) {
  FakeService service;
  for (int status : {404, 500, 599}) {
    service.on("GET", "/s", Reply{.status = status, .body = "nope"});
    auto r = make_client().send({.url = service.url("/s")});
    ASSERT_TRUE(r.ok()) << status;
    EXPECT_EQ(r->status, status);
    EXPECT_EQ(r->body, "nope");
  }
}

TEST(Http, HeadSendsHeadAndGetsNoBody) {
  FakeService service;
  service.on("HEAD", "/", Reply{.status = 403, .body = "forbidden"});
  auto r = make_client().send({.method = Method::Head, .url = service.url("/")});
  ASSERT_TRUE(r.ok()) << r.error().message;
  EXPECT_EQ(r->status, 403);
  EXPECT_EQ(r->body, "");
  ASSERT_EQ(service.requests().size(), 1u);
  EXPECT_EQ(service.requests()[0].method, "HEAD");
}

TEST(Http, PostJsonSendsBodyWithOneContentType) {
  FakeService service;
  service.on("POST", "/j", Reply{.status = 200});
  auto client = make_client();
  const std::string json = R"({"deviceId":"d","isTracking":true})";

  ASSERT_TRUE(
      client.send({.method = Method::Post, .url = service.url("/j"), .body = json_body(json)}));
  // A Content-Type given by the caller replaces the body's, never doubles it.
  ASSERT_TRUE(client.send(
      {.method = Method::Post,
       .url = service.url("/j"),
       .headers = {{"Content-Type", "application/json"}, {"User-Agent", "Vantrell-Desktop/1.0.8"}},
       .body = json_body(json)}));
  // A body without a type is sent without one (not as a form).
  ASSERT_TRUE(
      client.send({.method = Method::Post, .url = service.url("/j"), .body = RawBody{"", "raw"}}));

  auto seen = service.requests();
  ASSERT_EQ(seen.size(), 3u);
  for (int i : {0, 1}) {
    EXPECT_EQ(seen[i].method, "POST");
    EXPECT_EQ(seen[i].body, json);
    EXPECT_EQ(seen[i].header("Content-Type"), "application/json");
    int type_headers = 0;
    for (auto& [n, v] : seen[i].headers) type_headers += (n == "Content-Type");
    EXPECT_EQ(type_headers, 1);
    EXPECT_FALSE(seen[i].header("Expect"));
  }
  EXPECT_EQ(seen[1].header("User-Agent"), "Vantrell-Desktop/1.0.8");
  EXPECT_EQ(seen[2].body, "raw");
  EXPECT_FALSE(seen[2].header("Content-Type"));
}

TEST(Http, MultipartPartsArriveInOrderWithNamesFilenamesAndTypes) {
  FakeService service;
  service.on("POST", "/api/v1/media/upload", Reply{.status = 201, .body = "{}"});
  const char raw[] = "\x00\x01\r\n--not-a-boundary\r\n\xff";
  const std::string binary(raw, sizeof raw - 1);
  Form form = {
      {.name = "file",
       .data = binary,
       .filename = "12/34/2026-12-14/shot.webp",
       .content_type = "image/webp"},
      {.name = "description", .data = ""},
      {.name = "tags", .data = R"(["screenshot","desktop"])"},
  };
  auto r = make_client().send({.method = Method::Post,
                               .url = service.url("/api/v1/media/upload"),
                               .headers = {{"Authorization", "Bearer t"}},
                               .body = form});
  ASSERT_TRUE(r.ok()) << r.error().message;
  EXPECT_EQ(r->status, 201);

  auto seen = service.requests_to("/api/v1/media/upload");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_TRUE(seen[0].header("Content-Type")->starts_with("multipart/form-data; boundary="));
  EXPECT_FALSE(seen[0].body.empty());
  const auto& parts = seen[0].parts;
  ASSERT_EQ(parts.size(), 3u);
  EXPECT_EQ(parts[0].name, "file");
  EXPECT_EQ(parts[0].filename, "12/34/2026-12-14/shot.webp");
  EXPECT_EQ(parts[0].content_type, "image/webp");
  EXPECT_EQ(parts[0].content, binary);
  EXPECT_EQ(parts[1].name, "description");
  EXPECT_EQ(parts[1].filename, "");
  EXPECT_EQ(parts[1].content, "");
  EXPECT_EQ(parts[2].name, "tags");
  EXPECT_EQ(parts[2].content, R"(["screenshot","desktop"])");
}

TEST(Http, TimeLimitsAgainstAListenerThatNeverAnswers) {
  testing::BlackHole hole;
  // The client's limit.
  auto slow = make_client({.timeout = 300ms});
  auto r = slow.send({.url = hole.url("/health")});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().kind, ErrorKind::Timeout);
  EXPECT_EQ(r.error().message, "request timed out after 300 ms");

  // A request's own limit replaces the client's.
  auto patient = make_client({.timeout = 30s});
  r = patient.send({.url = hole.url("/"), .timeout = 200ms});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message, "request timed out after 200 ms");

  // The head limit ends the wait first when it is the shorter one.
  r = patient.send({.url = hole.url("/"), .timeout = 20s, .head_timeout = 250ms});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().kind, ErrorKind::HeadTimeout);
  EXPECT_EQ(r.error().message, "no answer head within 250 ms");
  EXPECT_GE(hole.accepted(), 3);
}

TEST(Http, HeadLimitDoesNotCutAnAnswerThatCameInTime) {
  FakeService service;
  service.on("GET", "/slow", Reply{.status = 200, .body = "late", .delay = 3s});
  service.on("GET", "/fast", Reply{.status = 200, .body = "ok"});
  auto client = make_client();
  auto r = client.send({.url = service.url("/slow"), .head_timeout = 200ms});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().kind, ErrorKind::HeadTimeout);
  r = client.send({.url = service.url("/fast"), .head_timeout = 2s});
  ASSERT_TRUE(r.ok()) << r.error().message;
  EXPECT_EQ(r->body, "ok");
}

TEST(Http, ConnectionRefusedAndUnusableAddresses) {
  const int port = testing::closed_port();
  auto r = make_client().send({.url = fmt::format("http://127.0.0.1:{}/health", port)});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().kind, ErrorKind::Connect);
  EXPECT_EQ(r.error().message, fmt::format("connection refused by 127.0.0.1:{}", port));

  for (std::string url : {"ftp://127.0.0.1/x", "not a url", ""}) {
    r = make_client().send({.url = url});
    ASSERT_FALSE(r.ok()) << url;
    EXPECT_EQ(r.error().kind, ErrorKind::InvalidRequest) << url;
  }
}

TEST(Http, BodyLimitOfTheClientOrTheRequest) {
  FakeService service;
  service.on("GET", "/1000", Reply{.body = std::string(1000, 'a')});
  service.on("GET", "/1001", Reply{.body = std::string(1001, 'b')});
  // Pieces: the limit is passed in the middle of the body, not known from its length first.
  service.on("GET", "/pieces", Reply{.body = std::string(64 * 1024, 'c'), .piece_size = 4096});
  struct Case {
    const char* path;
    std::size_t client_limit;
    std::optional<std::size_t> request_limit;
    std::optional<std::size_t> too_large;  // the limit named in the error, if it fails
    std::size_t body = 0;                  // the body's size, if it is taken
  };
  const Case cases[] = {
      {"/1000", 1000, {}, {}, 1000},         {"/1001", 1000, {}, 1000},
      {"/1001", 1000, 2000, {}, 1001},       {"/1000", 1000 * 1000, 999, 999},
      {"/pieces", 10 * 1024, {}, 10 * 1024}, {"/pieces", 10 * 1024, 64 * 1024, {}, 64 * 1024},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(fmt::format("{} {}", c.path, c.client_limit));
    auto client = make_client({.timeout = 20s, .max_body_bytes = c.client_limit});
    auto r = client.send({.url = service.url(c.path), .max_body_bytes = c.request_limit});
    if (c.too_large) {
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(r.error().kind, ErrorKind::BodyTooLarge);
      EXPECT_EQ(r.error().message, fmt::format("answer body larger than {} bytes", *c.too_large));
    } else {
      ASSERT_TRUE(r.ok()) << r.error().message;
      EXPECT_EQ(r->body.size(), c.body);
    }
  }
  // The client stays usable after a refused body.
  auto client = make_client({.max_body_bytes = 1000});
  ASSERT_FALSE(client.send({.url = service.url("/1001")}).ok());
  EXPECT_TRUE(client.send({.url = service.url("/1000")}).ok());
}

TEST(Http, DrippingBodyFailsTheLowSpeedLimit) {
  FakeService service;
  // 200 bytes, one every 50 ms: ten seconds for the whole body.
  service.on("GET", "/drip",
             Reply{.body = std::string(200, 'd'), .piece_size = 1, .piece_delay = 50ms});
  // The same size in pieces that come far faster than the limit asks.
  service.on("GET", "/brisk",
             Reply{.body = std::string(40 * 1024, 'b'), .piece_size = 4096, .piece_delay = 5ms});
  auto client = make_client({.low_speed_limit = 1000, .low_speed_time = 500ms});

  auto r = client.send({.url = service.url("/drip")});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().kind, ErrorKind::TooSlow);
  EXPECT_EQ(r.error().message, "answer slower than 1000 bytes a second over 500 ms");

  r = client.send({.url = service.url("/brisk")});
  ASSERT_TRUE(r.ok()) << r.error().message;
  EXPECT_EQ(r->body.size(), 40u * 1024);

  // Waiting for the head is the time limits' business, not the low-speed limit's.
  service.on("GET", "/late", Reply{.body = "late", .delay = 1500ms});
  r = client.send({.url = service.url("/late")});
  ASSERT_TRUE(r.ok()) << r.error().message;
  EXPECT_EQ(r->body, "late");
}

TEST(Http, AnswerWithoutItsBodyEndsAtTheHead) {
  FakeService service;
  // The head, then a body that does not come for a minute.
  service.on("GET", "/stall",
             Reply{.status = 404,
                   .body = "never",
                   .headers = {{"X-Head", "1"}},
                   .piece_size = 1,
                   .piece_delay = 60s});
  auto client = make_client({.timeout = 30s});
  auto r = client.send({.url = service.url("/stall"), .read_body = false});
  ASSERT_TRUE(r.ok()) << r.error().message;
  EXPECT_EQ(r->status, 404);
  EXPECT_EQ(r->header("X-Head"), "1");
  EXPECT_EQ(r->body, "");
  // The abandoned connection is not reused for the next request.
  service.on("GET", "/ok", Reply{.body = "ok"});
  r = client.send({.url = service.url("/ok")});
  ASSERT_TRUE(r.ok()) << r.error().message;
  EXPECT_EQ(r->body, "ok");
  // A body that came with the head is not kept either.
  r = client.send({.url = service.url("/ok"), .read_body = false});
  ASSERT_TRUE(r.ok()) << r.error().message;
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(r->body, "");
}

TEST(Http, RedirectToARefusedSchemeSaysSo) {
  FakeService service;
  service.on("GET", "/ftp", testing::redirect_to("ftp://127.0.0.1/file"));
  service.on("GET", "/file", testing::redirect_to("file:///etc/passwd", 301));
  service.on("GET", "/hop", testing::redirect_to("/file"));
  const std::pair<const char*, const char*> cases[] = {
      {"/ftp", "redirect to a refused scheme: ftp"},
      {"/file", "redirect to a refused scheme: file"},
      {"/hop", "redirect to a refused scheme: file"},
  };
  auto client = make_client();
  for (auto [path, message] : cases) {
    auto r = client.send({.url = service.url(path)});
    ASSERT_FALSE(r.ok()) << path;
    EXPECT_EQ(r.error().kind, ErrorKind::RedirectRefused) << path;
    EXPECT_EQ(r.error().message, message) << path;
  }
}

TEST(Http, ErrorTextsCarryNoControlBytesOfTheAddress) {
  const std::string urls[] = {
      "ftp://127.0.0.1/\x1b[2Jcleared",
      "http://127.0.0.1:1/a\r\nX-Injected: 1",
      "http://exa\nmple.invalid/",
      std::string("http://127.0.0.1/nul\0byte", 25),
      "not a url\x07\x7f",
  };
  auto client = make_client({.timeout = 5s});
  for (const std::string& url : urls) {
    auto r = client.send({.url = url});
    ASSERT_FALSE(r.ok()) << url;
    for (unsigned char c : r.error().message)
      EXPECT_TRUE(c >= 0x20 && c != 0x7f) << r.error().message;
  }
  auto r = client.send({.url = "ftp://127.0.0.1/\x1b[2J"});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message, "invalid URL: ftp://127.0.0.1/%1B[2J");
}

TEST(Http, BadHeadersAreRefusedBeforeSending) {
  FakeService service;
  auto client = make_client();
  auto r =
      client.send({.url = service.url("/"), .headers = {{"Authorization", "Bearer a\r\nX: y"}}});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().kind, ErrorKind::InvalidRequest);
  EXPECT_EQ(r.error().message, "failed to parse header value");
  r = client.send({.url = service.url("/"), .headers = {{"Bad Name", "v"}}});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().kind, ErrorKind::InvalidRequest);
  EXPECT_TRUE(service.requests().empty());
}

TEST(Http, RedirectsKeepAuthorizationOnlyOnTheSameHost) {
  FakeService service;
  FakeService other_port;
  service.on("GET", "/final", Reply{.status = 200, .body = "done"});
  other_port.on("GET", "/final", Reply{.status = 200, .body = "done"});
  Reply moved = testing::redirect_to(service.url("/final"));
  moved.body = "moved";  // the body of a followed redirect is not part of the answer
  service.on("GET", "/same", moved);
  service.on("GET", "/other-host", testing::redirect_to(service.localhost_url("/final")));
  service.on("GET", "/other-port", testing::redirect_to(other_port.url("/final")));
  auto client = make_client();
  const Headers secret = {{"Authorization", "Bearer secret"}, {"Cookie", "sid=1"}};

  struct Case {
    const char* path;
    const FakeService* lands_on;
    std::string final_url;
    bool keeps_credentials;
  };
  const Case cases[] = {
      {"/same", &service, service.url("/final"), true},
      {"/other-host", &service, service.localhost_url("/final"), false},
      {"/other-port", &other_port, other_port.url("/final"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    service.clear_requests();
    other_port.clear_requests();
    auto r = client.send({.url = service.url(c.path), .headers = secret});
    ASSERT_TRUE(r.ok()) << r.error().message;
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(r->body, "done");
    EXPECT_EQ(r->url, c.final_url);
    auto first = service.requests_to(c.path);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].header("Authorization"), "Bearer secret");
    auto finals = c.lands_on->requests_to("/final");
    ASSERT_EQ(finals.size(), 1u);
    if (c.keeps_credentials) {
      EXPECT_EQ(finals[0].header("Authorization"), "Bearer secret");
      EXPECT_EQ(finals[0].header("Cookie"), "sid=1");
    } else {
      EXPECT_FALSE(finals[0].header("Authorization"));
      EXPECT_FALSE(finals[0].header("Cookie"));
    }
  }
}

TEST(Http, RedirectsStopAfterTen) {
  FakeService service;
  // /hop/N redirects to /hop/N-1; /hop/0 answers.
  for (int i = 1; i <= 11; ++i)
    service.on("GET", fmt::format("/hop/{}", i),
               testing::redirect_to(fmt::format("/hop/{}", i - 1)));
  service.on("*", "/hop/0", Reply{.status = 200, .body = "end"});
  auto client = make_client();

  auto r = client.send({.url = service.url("/hop/10")});
  ASSERT_TRUE(r.ok()) << r.error().message;
  EXPECT_EQ(r->body, "end");

  r = client.send({.url = service.url("/hop/11")});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().kind, ErrorKind::TooManyRedirects);
  EXPECT_EQ(r.error().message, "too many redirects (more than 10)");
}

TEST(Http, SeeOtherTurnsAPostIntoAGet) {
  FakeService service;
  service.on("POST", "/submit", testing::redirect_to("/result", 303));
  service.on("GET", "/result", Reply{.status = 200, .body = "r"});
  auto r = make_client().send(
      {.method = Method::Post, .url = service.url("/submit"), .body = json_body("{}")});
  ASSERT_TRUE(r.ok()) << r.error().message;
  EXPECT_EQ(r->body, "r");
  auto seen = service.requests_to("/result");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "GET");
}

TEST(Http, ConnectionsAreReusedByOneClientAndItsCopies) {
  FakeService service;
  service.on("GET", "/p", Reply{.status = 204});
  auto client = make_client();
  Client copy = client;
  ASSERT_TRUE(client.send({.url = service.url("/p")}));
  ASSERT_TRUE(copy.send({.url = service.url("/p")}));
  ASSERT_TRUE(client.send({.url = service.url("/p")}));
  auto seen = service.requests();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].remote_port, seen[1].remote_port);
  EXPECT_EQ(seen[1].remote_port, seen[2].remote_port);
}

// One pooled transfer serves requests of every kind in turn; none inherits the last one's
// method, body or headers.
TEST(Http, ReusedTransfersForgetThePreviousRequest) {
  FakeService service;
  service.on("*", "/r", Reply{.status = 200, .body = "b"});
  auto client = make_client({.pool_max_idle = 1});
  const std::string url = service.url("/r");
  ASSERT_TRUE(client.send({.method = Method::Post,
                           .url = url,
                           .headers = {{"Authorization", "Bearer x"}},
                           .body = Form{{.name = "file", .data = "f"}}}));
  auto get = client.send({.url = url});
  ASSERT_TRUE(client.send({.method = Method::Head, .url = url}));
  ASSERT_TRUE(client.send({.method = Method::Post, .url = url, .body = json_body("[1]")}));
  ASSERT_TRUE(client.send({.method = Method::Post, .url = url}));
  auto last = client.send({.url = url});
  ASSERT_TRUE(get.ok() && last.ok());
  EXPECT_EQ(get->body, "b");
  EXPECT_EQ(last->body, "b");

  auto seen = service.requests();
  ASSERT_EQ(seen.size(), 6u);
  const char* methods[] = {"POST", "GET", "HEAD", "POST", "POST", "GET"};
  for (size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i].method, methods[i]) << i;
  EXPECT_EQ(seen[0].parts.size(), 1u);
  EXPECT_FALSE(seen[1].header("Authorization"));
  EXPECT_FALSE(seen[1].header("Content-Type"));
  EXPECT_EQ(seen[1].body, "");
  EXPECT_EQ(seen[3].body, "[1]");
  EXPECT_EQ(seen[4].body, "");
  EXPECT_EQ(seen[4].header("Content-Length"), "0");
  EXPECT_EQ(seen[5].body, "");
}

TEST(Http, CookieStoreKeepsCookiesOnlyWhenAskedFor) {
  FakeService service;
  Reply set;
  set.headers = {{"Set-Cookie", "session=abc; Path=/"}};
  service.on("POST", "/login", set);
  service.on("GET", "/me", Reply{.status = 200});

  for (bool store : {true, false}) {
    service.clear_requests();
    auto client = make_client({.cookie_store = store});
    Client copy = client;
    ASSERT_TRUE(client.send({.method = Method::Post, .url = service.url("/login")}));
    ASSERT_TRUE(copy.send({.url = service.url("/me")}));
    auto me = service.requests_to("/me");
    ASSERT_EQ(me.size(), 1u);
    if (store) {
      EXPECT_EQ(me[0].header("Cookie"), "session=abc");
    } else {
      EXPECT_FALSE(me[0].header("Cookie"));
    }
  }
}

TEST(Http, OneClientServesManyThreads) {
  FakeService service;
  service.on("GET", "/n", [](const testing::RecordedRequest& r) {
    return Reply{.status = 200, .body = r.query};
  });
  auto client = make_client({.timeout = 10s, .pool_max_idle = 3, .cookie_store = true});
  std::vector<std::thread> threads;
  std::atomic<int> good{0};
  for (int t = 0; t < 6; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 5; ++i) {
        auto q = fmt::format("{}-{}", t, i);
        auto r = client.send({.url = service.url("/n?" + q)});
        if (r.ok() && r->body == q) ++good;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(good.load(), 30);
}

// A certificate nobody vouches for must fail the handshake, whatever the caller asks.
TEST(Http, CertificatesAreVerified) {
  testing::TempDir dir;
  const auto key = dir / "key.pem";
  const auto cert = dir / "cert.pem";
  const std::string cmd = fmt::format(
      "openssl req -x509 -newkey rsa:2048 -nodes -keyout '{}' -out '{}' -days 1 "
      "-subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 >/dev/null 2>&1",
      key.string(), cert.string());
  if (std::system(cmd.c_str()) != 0) GTEST_SKIP() << "openssl cannot make a certificate here";

  httplib::SSLServer server(cert.c_str(), key.c_str());
  ASSERT_TRUE(server.is_valid());
  server.Get("/", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("x", "text/plain");
  });
  const int port = server.bind_to_any_port("127.0.0.1");
  std::thread th([&] { server.listen_after_bind(); });

  // The refused handshake ends the request at once; the long limit is for a loaded machine.
  auto r = make_client({.timeout = 30s}).send({.url = fmt::format("https://127.0.0.1:{}/", port)});
  while (!server.is_running()) std::this_thread::sleep_for(1ms);
  server.stop();
  th.join();
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().kind, ErrorKind::Tls) << r.error().message;
}

}  // namespace
}  // namespace vl::net
