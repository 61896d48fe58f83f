#include "shell/test_driver.h"

#ifdef VL_TEST_DRIVER

#include <fmt/format.h>
#include <gio/gio.h>
#include <gio/gunixsocketaddress.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "json/text.h"
#include "json/value.h"
#include "platform/console.h"
#include "platform/env.h"

namespace vl::shell {

class TestDriver {
 public:
  TestDriver(Shell& shell, GSocketService* service, std::string path)
      : shell_(shell), service_(service), path_(std::move(path)) {}
  ~TestDriver() {
    g_socket_service_stop(service_);
    g_socket_listener_close(G_SOCKET_LISTENER(service_));
    g_signal_handlers_disconnect_by_data(service_, this);
    g_object_unref(service_);
    ::unlink(path_.c_str());
    *alive_ = false;
  }
  TestDriver(const TestDriver&) = delete;
  TestDriver& operator=(const TestDriver&) = delete;

  Shell& shell() { return shell_; }
  const std::shared_ptr<bool>& alive() const { return alive_; }

 private:
  Shell& shell_;
  GSocketService* service_;
  std::string path_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

namespace {

// One connection: its request line, then the answer.
struct Exchange {
  std::shared_ptr<bool> alive;
  TestDriver* driver;
  GSocketConnection* connection;
  GDataInputStream* input;

  ~Exchange() {
    g_object_unref(input);
    g_io_stream_close(G_IO_STREAM(connection), nullptr, nullptr);
    g_object_unref(connection);
  }
};

void answer(Exchange* exchange, const std::string& line) {
  GOutputStream* out = g_io_stream_get_output_stream(G_IO_STREAM(exchange->connection));
  const std::string text = line + "\n";
  g_output_stream_write_all(out, text.data(), text.size(), nullptr, nullptr, nullptr);
  delete exchange;
}

std::string error_line(std::string_view message) {
  std::string line = "{\"error\":";
  json::append_string(line, message);
  line += "}";
  return line;
}

void on_result(GObject* source, GAsyncResult* result, gpointer data) {
  auto* exchange = static_cast<Exchange*>(data);
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source),
                                                                          result, &error);
  if (!value) {
    const std::string message = error ? error->message : "the script failed";
    if (error) g_error_free(error);
    answer(exchange, error_line(message));
    return;
  }
  char* text = jsc_value_is_undefined(value) ? nullptr : jsc_value_to_json(value, 0);
  answer(exchange, fmt::format("{{\"value\":{}}}", text ? text : "null"));
  g_free(text);
  g_object_unref(value);
}

void on_line(GObject* source, GAsyncResult* result, gpointer data) {
  auto* exchange = static_cast<Exchange*>(data);
  gsize length = 0;
  char* line = g_data_input_stream_read_line_finish_utf8(G_DATA_INPUT_STREAM(source), result,
                                                         &length, nullptr);
  if (!line || !*exchange->alive) {
    g_free(line);
    delete exchange;
    return;
  }
  auto request = json::parse(std::string_view(line, length));
  g_free(line);
  const json::Value* window = request ? request->find("window") : nullptr;
  const json::Value* script = request ? request->find("script") : nullptr;
  if (!window || window->type() != json::Value::Type::String || !script ||
      script->type() != json::Value::Type::String) {
    answer(exchange, error_line("expected {\"window\": label, \"script\": body}"));
    return;
  }
  WebKitWebView* view = exchange->driver->shell().web_view(window->as_string());
  if (!view) {
    answer(exchange, error_line(fmt::format("no window {}", window->as_string())));
    return;
  }
  webkit_web_view_call_async_javascript_function(view, script->as_string().c_str(), -1, nullptr,
                                                 nullptr, nullptr, nullptr, on_result, exchange);
}

gboolean on_incoming(GSocketService*, GSocketConnection* connection, GObject*, gpointer data) {
  auto* driver = static_cast<TestDriver*>(data);
  GInputStream* in = g_io_stream_get_input_stream(G_IO_STREAM(connection));
  auto* exchange =
      new Exchange{driver->alive(), driver, G_SOCKET_CONNECTION(g_object_ref(connection)),
                   g_data_input_stream_new(in)};
  g_data_input_stream_read_line_async(exchange->input, G_PRIORITY_DEFAULT, nullptr, on_line,
                                      exchange);
  return TRUE;
}

}  // namespace

std::shared_ptr<TestDriver> start_test_driver(Shell& shell) {
  auto path = platform::env().get("VL_TEST_DRIVER");
  if (!path || path->empty()) return nullptr;
  ::unlink(path->c_str());
  GSocketService* service = g_socket_service_new();
  GSocketAddress* address = g_unix_socket_address_new(path->c_str());
  GError* error = nullptr;
  const bool listening =
      g_socket_listener_add_address(G_SOCKET_LISTENER(service), address, G_SOCKET_TYPE_STREAM,
                                    G_SOCKET_PROTOCOL_DEFAULT, nullptr, nullptr, &error);
  g_object_unref(address);
  if (!listening) {
    console::errf("❌ Test driver: cannot listen on {}: {}", *path, error->message);
    g_error_free(error);
    g_object_unref(service);
    return nullptr;
  }
  // Only its owner may connect.
  ::chmod(path->c_str(), 0600);
  auto driver = std::make_shared<TestDriver>(shell, service, *path);
  g_signal_connect(service, "incoming", G_CALLBACK(on_incoming), driver.get());
  g_socket_service_start(service);
  console::outf("🧪 Test driver listening on {}", *path);
  return driver;
}

}  // namespace vl::shell

#else

namespace vl::shell {

class TestDriver {};

std::shared_ptr<TestDriver> start_test_driver(Shell&) { return nullptr; }

}  // namespace vl::shell

#endif
