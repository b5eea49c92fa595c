#pragma once
// The chip emulation's one exception: a setup request it cannot honour. Never crosses the C interface.

#include <stdexcept>
#include <string>

namespace sidchip {

class SidError : public std::runtime_error {
 public:
  explicit SidError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace sidchip
