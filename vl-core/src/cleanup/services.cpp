#include "cleanup/services.h"

#include <atomic>
#include <deque>
#include <mutex>

namespace vl::cleanup {

namespace {

constexpr int kSteps = 4;
std::atomic<const std::function<void()>*> installed_steps[kSteps]{};

// Every installed function stays alive until the process ends, so a step read by one thread
// while another installs a new one is never destroyed under it.
std::mutex keep_mu;
std::deque<std::function<void()>>& kept() {
  static auto* functions = new std::deque<std::function<void()>>;
  return *functions;
}

std::atomic<const std::function<void()>*>& slot(ExitStep step) {
  return installed_steps[static_cast<int>(step)];
}

const std::function<void()>* keep(std::function<void()> run) {
  if (!run) return nullptr;
  std::lock_guard lock(keep_mu);
  return &kept().emplace_back(std::move(run));
}

}  // namespace

void install_exit_step(ExitStep step, std::function<void()> run) {
  slot(step).store(keep(std::move(run)), std::memory_order_release);
}

void run_exit_step(ExitStep step) {
  if (const auto* run = slot(step).load(std::memory_order_acquire)) (*run)();
}

ScopedExitStep::ScopedExitStep(ExitStep step, std::function<void()> run)
    : step_(step), previous_(slot(step).load(std::memory_order_acquire)) {
  install_exit_step(step, std::move(run));
}

ScopedExitStep::~ScopedExitStep() { slot(step_).store(previous_, std::memory_order_release); }

}  // namespace vl::cleanup
