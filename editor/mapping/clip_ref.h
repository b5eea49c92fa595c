// A placed clip's reference, as the views, the mapping and the clip lists pass it: the voice
// (0 to 2) in the upper 32 bits, its index in the voice's clip list in the lower 32.
//
// Thread contract: any thread (pure).
#pragma once

#include <cstddef>
#include <cstdint>

namespace app {

using ClipRef = uint64_t;
inline constexpr ClipRef clip_ref(std::size_t voice, std::size_t index) {
  return (uint64_t(voice) << 32) | uint32_t(index);
}
inline constexpr std::size_t ref_voice(ClipRef r) { return std::size_t(r >> 32); }
inline constexpr std::size_t ref_index(ClipRef r) { return std::size_t(r & 0xFFFFFFFFu); }

}  // namespace app
