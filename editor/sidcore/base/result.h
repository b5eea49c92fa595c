// A value or a refusal: the refusal is one whole English sentence, with a kind beside it for
// the callers that decide what to do next by what was refused (most refusals are "other").
//
// Expected<T, E> is a small value-or-error of our own, the part of std::expected this program
// uses (has_value, *, ->, value, error, value_or, ==). It needs no <expected>, whose libstdc++
// form clang 16 (the fuzz build) does not compile.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <ostream>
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

// What a refusal refused, for the callers that retry or search on it. The sentence is for the
// user; a caller decides by the kind alone, so rewording a sentence changes no decision.
enum class RefusalKind : uint8_t {
  other,
  command_rows,  // the player's command table holds more rows than its cap
  blob_overlap,  // the player's code runs into the blob's first address
  assertion,     // an `.assert` of the assembled source failed; `detail` holds its message
  past_io_page,  // a placement puts memory past the I/O page at $d000; `detail` names it
  seq_abs,       // no placement keeps the sequences in the one page SEQ_ABS's fetch reads
  project_text,  // a text that is not a project's (a syntax or record fault); `detail` is where
};

// The refusal sentence (the string itself), its kind and, for some kinds, what it refers to.
// From a bare sentence it is kind "other". It reads, compares and prints as its sentence.
class Refusal : public std::string {
 public:
  Refusal() = default;
  Refusal(const char* sentence) : std::string(sentence) {}
  explicit Refusal(std::string sentence, RefusalKind kind = RefusalKind::other,
                   std::string detail = {})
      : std::string(std::move(sentence)), kind_(kind), detail_(std::move(detail)) {}
  using std::string::operator=;

  RefusalKind kind() const { return kind_; }
  const std::string& detail() const { return detail_; }
  // The same kind and detail under another sentence (a caller that adds its place to it).
  Refusal reworded(std::string sentence) const { return Refusal(std::move(sentence), kind_, detail_); }

 private:
  RefusalKind kind_ = RefusalKind::other;
  std::string detail_;
};

// GoogleTest prints a refusal as its sentence rather than as a list of characters.
inline void PrintTo(const Refusal& r, std::ostream* os) { *os << '"' << static_cast<const std::string&>(r) << '"'; }

template <class T>
using Result = Expected<T, Refusal>;

// The refusal side of a Result, so a function can `return fail("...")`: a bare sentence is of
// kind "other"; a Refusal passed on keeps its kind.
inline Unexpected<Refusal> fail(std::string sentence) {
  return Unexpected<Refusal>(Refusal(std::move(sentence)));
}
inline Unexpected<Refusal> fail(const char* sentence) { return Unexpected<Refusal>(Refusal(sentence)); }
inline Unexpected<Refusal> fail(Refusal refusal) { return Unexpected<Refusal>(std::move(refusal)); }
inline Unexpected<Refusal> fail(RefusalKind kind, std::string sentence, std::string detail = {}) {
  return Unexpected<Refusal>(Refusal(std::move(sentence), kind, std::move(detail)));
}

}  // namespace morvane
