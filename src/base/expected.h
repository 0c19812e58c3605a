// Results as values: a value of T or an error of E, never an exception.
// A stand-in for std::expected (C++23), which GCC 12 and clang 14 do not offer in C++20.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <type_traits>
#include <utility>
#include <variant>

namespace tarnovell {

template <class E>
struct Unexpected {
  E error;
};

template <class E>
Unexpected<std::decay_t<E>> unexpected(E&& e) {
  return {std::forward<E>(e)};
}

namespace detail {
[[noreturn]] inline void bad_expected_access(const char* what) {
  std::fprintf(stderr, "tarnovell: broken invariant: %s\n", what);
  std::abort();
}
}  // namespace detail

// Holds either a value or an error. Reading the wrong side is a broken invariant and aborts.
template <class T, class E>
class [[nodiscard]] Expected {
 public:
  using value_type = T;
  using error_type = E;

  Expected() requires std::is_default_constructible_v<T> : v_(std::in_place_index<0>) {}
  Expected(const T& v) : v_(std::in_place_index<0>, v) {}
  Expected(T&& v) : v_(std::in_place_index<0>, std::move(v)) {}
  template <class U>
  requires(std::is_constructible_v<T, U&&> && !std::is_same_v<std::decay_t<U>, Expected> &&
           !std::is_same_v<std::decay_t<U>, T>) Expected(U&& v)
      : v_(std::in_place_index<0>, T(std::forward<U>(v))) {}
  template <class G>
  Expected(Unexpected<G> e) : v_(std::in_place_index<1>, E(std::move(e.error))) {}

  bool has_value() const { return v_.index() == 0; }
  explicit operator bool() const { return has_value(); }

  T& value() & { return check(), std::get<0>(v_); }
  const T& value() const& { return check(), std::get<0>(v_); }
  T&& value() && { return check(), std::get<0>(std::move(v_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T&& operator*() && { return std::move(*this).value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  template <class U>
  T value_or(U&& fallback) const& {
    return has_value() ? std::get<0>(v_) : T(std::forward<U>(fallback));
  }

  const E& error() const& {
    if (has_value()) detail::bad_expected_access("error() on a value");
    return std::get<1>(v_);
  }
  E&& error() && {
    if (has_value()) detail::bad_expected_access("error() on a value");
    return std::get<1>(std::move(v_));
  }

 private:
  void check() const {
    if (!has_value()) detail::bad_expected_access("value() on an error");
  }
  std::variant<T, E> v_;
};

// Success without a value, or an error.
template <class E>
class [[nodiscard]] Expected<void, E> {
 public:
  using value_type = void;
  using error_type = E;

  Expected() = default;
  template <class G>
  Expected(Unexpected<G> e) : err_(E(std::move(e.error))), failed_(true) {}

  bool has_value() const { return !failed_; }
  explicit operator bool() const { return has_value(); }
  void value() const {
    if (failed_) detail::bad_expected_access("value() on an error");
  }
  const E& error() const& {
    if (!failed_) detail::bad_expected_access("error() on a value");
    return *err_ptr();
  }

 private:
  const E* err_ptr() const { return &std::get<1>(err_); }
  std::variant<std::monostate, E> err_;
  bool failed_ = false;
};

}  // namespace tarnovell
