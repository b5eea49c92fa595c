// A value or a refusal: the refusal is one whole English sentence.
#pragma once

#include <expected>
#include <string>

namespace morvane {

template <class T>
using Result = std::expected<T, std::string>;

// The refusal side of a Result, so a function can `return fail("...")`.
inline std::unexpected<std::string> fail(std::string sentence) {
  return std::unexpected<std::string>(std::move(sentence));
}

}  // namespace morvane
