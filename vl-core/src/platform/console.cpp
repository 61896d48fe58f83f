#include "platform/console.h"

#include <cstdio>
#include <mutex>

namespace vl::console {

struct Capture::State {
  mutable std::mutex mu;
  std::vector<Line> lines;
  State* previous = nullptr;  // the capture this one took over from
};

namespace {
std::mutex write_mutex;
Capture::State* active_capture = nullptr;  // guarded by write_mutex

void record(Stream s, std::string_view line) {
  std::lock_guard lock(write_mutex);
  if (active_capture) {
    std::lock_guard l2(active_capture->mu);
    active_capture->lines.push_back({s, std::string(line)});
    return;
  }
  std::FILE* f = s == Stream::Out ? stdout : stderr;
  std::fwrite(line.data(), 1, line.size(), f);
  std::fputc('\n', f);
  std::fflush(f);
}

}  // namespace

void out(std::string_view line) { record(Stream::Out, line); }
void err(std::string_view line) { record(Stream::Err, line); }

Capture::Capture() : state_(std::make_unique<State>()) {
  std::lock_guard lock(write_mutex);
  state_->previous = active_capture;
  active_capture = state_.get();
}

Capture::~Capture() {
  {
    std::lock_guard lock(write_mutex);
    if (active_capture == state_.get()) active_capture = state_->previous;
  }
}

std::vector<Line> Capture::lines() const {
  std::lock_guard lock(state_->mu);
  return state_->lines;
}

std::vector<std::string> Capture::out_lines() const {
  std::vector<std::string> r;
  for (auto& l : lines())
    if (l.stream == Stream::Out) r.push_back(l.text);
  return r;
}

std::vector<std::string> Capture::err_lines() const {
  std::vector<std::string> r;
  for (auto& l : lines())
    if (l.stream == Stream::Err) r.push_back(l.text);
  return r;
}

bool Capture::contains(std::string_view text) const {
  for (auto& l : lines())
    if (l.text.find(text) != std::string::npos) return true;
  return false;
}

void Capture::clear() {
  std::lock_guard lock(state_->mu);
  state_->lines.clear();
}

}  // namespace vl::console
