// A run-state field set for the length of a scope.
#pragma once

#include <utility>

namespace kyp {

// Gives place a value for as long as the override lives and puts the old
// value back when it ends, however the scope is left.
template <typename T>
class ScopedOverride {
 public:
  ScopedOverride(T& place, T value) : place_(place), saved_(std::move(place)) {
    place_ = std::move(value);
  }
  // Keeps the value: whatever the scope does to place is undone.
  explicit ScopedOverride(T& place) : place_(place), saved_(place) {}
  ~ScopedOverride() { place_ = std::move(saved_); }
  ScopedOverride(const ScopedOverride&) = delete;
  ScopedOverride& operator=(const ScopedOverride&) = delete;

 private:
  T& place_;
  T saved_;
};

}  // namespace kyp
