#pragma once

#include <fmt/format.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vl::console {

// The one writer of diagnostic lines: progress to standard output, failures to standard
// error, each line written whole.
void out(std::string_view line);
void err(std::string_view line);

template <typename... Args>
void outf(fmt::format_string<Args...> f, Args&&... args) {
  out(fmt::format(f, std::forward<Args>(args)...));
}
template <typename... Args>
void errf(fmt::format_string<Args...> f, Args&&... args) {
  err(fmt::format(f, std::forward<Args>(args)...));
}

enum class Stream { Out, Err };

struct Line {
  Stream stream;
  std::string text;
};

// While it lives, lines are recorded here instead of being written (tests). A capture made
// while another lives takes the lines over until it goes.
class Capture {
 public:
  Capture();
  ~Capture();
  Capture(const Capture&) = delete;
  Capture& operator=(const Capture&) = delete;

  std::vector<Line> lines() const;
  std::vector<std::string> out_lines() const;
  std::vector<std::string> err_lines() const;
  // True when some line of either stream contains the text.
  bool contains(std::string_view text) const;
  void clear();

  struct State;

 private:
  std::unique_ptr<State> state_;
};

}  // namespace vl::console
