#include "cleanup/services.h"

#include <atomic>

namespace vl::cleanup {

namespace {
ExitServices no_services;
std::atomic<ExitServices*> installed_services{nullptr};
}  // namespace

ExitServices& exit_services() {
  ExitServices* s = installed_services.load(std::memory_order_acquire);
  return s ? *s : no_services;
}

void install_exit_services(ExitServices* services) {
  installed_services.store(services, std::memory_order_release);
}

}  // namespace vl::cleanup
