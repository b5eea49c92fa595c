// Which project file versions this build reads, and the sentence that refuses the others.
#pragma once

#include <cstdint>
#include <string>

namespace files {

inline constexpr uint32_t kNewestVersion = 4;

// The refusal of a project file version this build cannot read (0, or newer than it knows).
std::string version_refusal(uint32_t version);

}  // namespace files
