#pragma once

#include <mutex>
#include <new>
#include <optional>
#include <utility>

namespace vl::state {

// A process-wide value built on first use, exactly once even when several threads get
// there at the same moment, and never destroyed: threads still running while the process
// ends keep a valid object.
template <typename T>
class Lazy {
 public:
  constexpr Lazy() noexcept = default;
  Lazy(const Lazy&) = delete;
  Lazy& operator=(const Lazy&) = delete;

  T& get() {
    std::call_once(once_, [this] { ::new (static_cast<void*>(storage_)) T(); });
    return *std::launder(reinterpret_cast<T*>(storage_));
  }
  T& operator*() { return get(); }
  T* operator->() { return &get(); }

 private:
  std::once_flag once_;
  alignas(T) unsigned char storage_[sizeof(T)]{};
};

// A value behind its own mutual-exclusion lock; the value is reached only through a
// Locked view, which holds the lock while it lives.
template <typename T>
class Guarded {
 public:
  class Locked {
   public:
    T& operator*() const { return *value_; }
    T* operator->() const { return value_; }

   private:
    friend class Guarded;
    Locked(std::unique_lock<std::mutex> lock, T* value) : lock_(std::move(lock)), value_(value) {}
    std::unique_lock<std::mutex> lock_;
    T* value_;
  };

  Guarded() = default;
  explicit Guarded(T value) : value_(std::move(value)) {}
  Guarded(const Guarded&) = delete;
  Guarded& operator=(const Guarded&) = delete;

  // Waits for the lock. Throws std::system_error when the lock cannot be taken.
  Locked lock() { return Locked(std::unique_lock(mu_), &value_); }

  // Takes the lock only when it is free at once.
  std::optional<Locked> try_lock() {
    std::unique_lock lk(mu_, std::try_to_lock);
    if (!lk.owns_lock()) return std::nullopt;
    return Locked(std::move(lk), &value_);
  }

 private:
  std::mutex mu_;
  T value_{};
};

}  // namespace vl::state
