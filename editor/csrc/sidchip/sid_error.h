#pragma once
// The chip emulation's one exception: a setup request it cannot honour. Never crosses the C interface.

#include <stdexcept>
#include <string>

namespace sidchip {

class SIDError : public std::runtime_error {
 public:
  explicit SIDError(const std::string& message) : std::runtime_error(message) {}
};

// The two chip models, in the order the chip object numbers them.
enum class ChipModel : int { MOS6581 = 0, MOS8580 = 1 };

}  // namespace sidchip
