// A value or a refusal: the refusal is one whole English sentence.
//
// Expected<T, E> is a small value-or-error of our own, the part of std::expected this program
// uses (has_value, *, ->, value, error, value_or, ==). It needs no <expected>, whose libstdc++
// form clang 16 (the fuzz build) does not compile.
#pragma once

#include <cstdlib>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace morvane {

// The error side, as a function returns it: `return unexpected(error)`.
template <class E>
class Unexpected {
 public:
  explicit Unexpected(E error) : error_(std::move(error)) {}
  E& error() & { return error_; }
  const E& error() const& { return error_; }
  E&& error() && { return std::move(error_); }
  bool operator==(const Unexpected&) const = default;

 private:
  E error_;
};

template <class E>
Unexpected<std::decay_t<E>> unexpected(E&& error) {
  return Unexpected<std::decay_t<E>>(std::forward<E>(error));
}

template <class T, class E>
class Expected;

namespace detail {
template <class U>
struct is_expected_like : std::false_type {};
template <class T, class E>
struct is_expected_like<Expected<T, E>> : std::true_type {};
template <class G>
struct is_expected_like<Unexpected<G>> : std::true_type {};
[[noreturn]] inline void no_value() { std::abort(); }
}  // namespace detail

template <class T, class E>
class Expected {
 public:
  using value_type = T;
  using error_type = E;

  Expected()
    requires std::is_default_constructible_v<T>
      : v_(std::in_place_index<0>) {}
  template <class U = T>
    requires(std::is_constructible_v<T, U> &&
             !detail::is_expected_like<std::remove_cvref_t<U>>::value &&
             !std::is_same_v<std::remove_cvref_t<U>, std::in_place_t>)
  Expected(U&& value) : v_(std::in_place_index<0>, std::forward<U>(value)) {}
  template <class G>
    requires std::is_constructible_v<E, const G&>
  Expected(const Unexpected<G>& e) : v_(std::in_place_index<1>, e.error()) {}
  template <class G>
    requires std::is_constructible_v<E, G>
  Expected(Unexpected<G>&& e) : v_(std::in_place_index<1>, std::move(e).error()) {}

  bool has_value() const { return v_.index() == 0; }
  explicit operator bool() const { return has_value(); }

  T& operator*() & { return std::get<0>(v_); }
  const T& operator*() const& { return std::get<0>(v_); }
  T&& operator*() && { return std::get<0>(std::move(v_)); }
  T* operator->() { return &std::get<0>(v_); }
  const T* operator->() const { return &std::get<0>(v_); }

  // The value; a program fault (it ends the process) when there is none.
  T& value() & {
    if (!has_value()) detail::no_value();
    return **this;
  }
  const T& value() const& {
    if (!has_value()) detail::no_value();
    return **this;
  }
  T&& value() && {
    if (!has_value()) detail::no_value();
    return std::move(**this);
  }

  E& error() & { return std::get<1>(v_); }
  const E& error() const& { return std::get<1>(v_); }
  E&& error() && { return std::get<1>(std::move(v_)); }

  template <class U>
  T value_or(U&& fallback) const& {
    return has_value() ? **this : static_cast<T>(std::forward<U>(fallback));
  }
  template <class U>
  T value_or(U&& fallback) && {
    return has_value() ? std::move(**this) : static_cast<T>(std::forward<U>(fallback));
  }

  friend bool operator==(const Expected& a, const Expected& b) { return a.v_ == b.v_; }
  template <class U>
    requires(!detail::is_expected_like<U>::value)
  friend bool operator==(const Expected& a, const U& value) {
    return a.has_value() && *a == value;
  }
  template <class G>
  friend bool operator==(const Expected& a, const Unexpected<G>& e) {
    return !a.has_value() && a.error() == e.error();
  }

 private:
  std::variant<T, E> v_;
};

template <class E>
class Expected<void, E> {
 public:
  using value_type = void;
  using error_type = E;

  Expected() = default;
  template <class G>
    requires std::is_constructible_v<E, const G&>
  Expected(const Unexpected<G>& e) : error_(std::in_place_index<1>, e.error()) {}
  template <class G>
    requires std::is_constructible_v<E, G>
  Expected(Unexpected<G>&& e) : error_(std::in_place_index<1>, std::move(e).error()) {}

  bool has_value() const { return error_.index() == 0; }
  explicit operator bool() const { return has_value(); }
  void operator*() const {}
  void value() const {
    if (!has_value()) detail::no_value();
  }

  E& error() & { return std::get<1>(error_); }
  const E& error() const& { return std::get<1>(error_); }
  E&& error() && { return std::get<1>(std::move(error_)); }

  friend bool operator==(const Expected& a, const Expected& b) { return a.error_ == b.error_; }
  template <class G>
  friend bool operator==(const Expected& a, const Unexpected<G>& e) {
    return !a.has_value() && a.error() == e.error();
  }

 private:
  std::variant<std::monostate, E> error_;
};

template <class T>
using Result = Expected<T, std::string>;

// The refusal side of a Result, so a function can `return fail("...")`.
inline Unexpected<std::string> fail(std::string sentence) {
  return Unexpected<std::string>(std::move(sentence));
}

}  // namespace morvane
