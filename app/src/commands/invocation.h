#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "base/result.h"
#include "json/record.h"
#include "json/value.h"

namespace vl::commands {

// One JSON value as compact text, written by the record writers so that keys keep their
// declared order.
struct JsonText {
  std::string text;
  friend bool operator==(const JsonText&, const JsonText&) = default;
};

// What a command answers: a JSON value, or an error text.
using Answer = Result<JsonText>;

// The JSON text of any value the record writers know (texts, numbers, booleans, records,
// lists, json::Value).
template <typename T>
JsonText json_text(const T& value) {
  return JsonText{json::write_json(value)};
}
inline JsonText json_null() { return JsonText{"null"}; }

// The payload of a call: one JSON object of arguments, or raw bytes, which no command takes.
struct Payload {
  json::Value args = json::Value::Object{};
  bool raw_bytes = false;
};

// The reply channel of one call, answered at most once; later answers are dropped.
class Reply {
 public:
  Reply() = default;
  explicit Reply(std::function<void(Answer)> send)
      : send_(std::make_shared<std::function<void(Answer)>>(std::move(send))) {}

  void operator()(Answer answer) {
    if (!send_ || !*send_) return;
    auto send = std::exchange(*send_, nullptr);
    send(std::move(answer));
  }

 private:
  std::shared_ptr<std::function<void(Answer)>> send_;
};

// One call of a command from a page.
struct Invocation {
  std::string command;  // compared byte for byte
  Payload payload;
  std::string window;  // label of the calling window
  Reply reply;
};

}  // namespace vl::commands
