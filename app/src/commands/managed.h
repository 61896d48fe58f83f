#pragma once

#include <memory>
#include <typeindex>
#include <unordered_map>

namespace vl::commands {

// Values the shell injects into commands, one per type, registered before the first call.
class Managed {
 public:
  template <typename T>
  void manage(std::shared_ptr<T> value) {
    values_[std::type_index(typeid(T))] = std::move(value);
  }

  // The registered value of type T, or nullptr.
  template <typename T>
  T* get() const {
    auto it = values_.find(std::type_index(typeid(T)));
    return it == values_.end() ? nullptr : static_cast<T*>(it->second.get());
  }

 private:
  std::unordered_map<std::type_index, std::shared_ptr<void>> values_;
};

}  // namespace vl::commands
