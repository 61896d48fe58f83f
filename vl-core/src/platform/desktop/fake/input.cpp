#include "platform/desktop/fake/input.h"

namespace vl::platform::desktop {

FakeInputSource::FakeInputSource() { install_input_source(this); }
FakeInputSource::~FakeInputSource() { install_input_source(nullptr); }

Status<> FakeInputSource::install(Sink sink) {
  std::lock_guard lock(mu_);
  ++installs_;
  stopping_ = false;
  if (install_error_) return Err{*install_error_};
  sink_ = std::move(sink);
  return ok_unit;
}

void FakeInputSource::run() {
  std::unique_lock lock(mu_);
  cv_.wait(lock, [this] { return stopping_; });
}

void FakeInputSource::stop() {
  std::lock_guard lock(mu_);
  stopping_ = true;
  cv_.notify_all();
}

void FakeInputSource::uninstall() {
  std::lock_guard lock(mu_);
  sink_ = nullptr;
}

void FakeInputSource::fail_install(std::string error) {
  std::lock_guard lock(mu_);
  install_error_ = std::move(error);
}

bool FakeInputSource::send(InputEvent event) {
  Sink sink;
  {
    std::lock_guard lock(mu_);
    sink = sink_;
  }
  if (!sink) return false;
  sink(event);
  return true;
}

int FakeInputSource::install_count() const {
  std::lock_guard lock(mu_);
  return installs_;
}

bool FakeInputSource::installed() const {
  std::lock_guard lock(mu_);
  return static_cast<bool>(sink_);
}

}  // namespace vl::platform::desktop
