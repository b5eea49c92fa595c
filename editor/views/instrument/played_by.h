// What in the song plays an arpeggio, as the hover texts of the ARP command list and the
// arpeggio gallery say it.
#pragma once

#include <cstdint>
#include <string>

namespace app {

// The sentence for an arpeggio that `instruments` instruments and `commands` ARP commands play.
std::string played_by_text(uint64_t instruments, uint64_t commands);

}  // namespace app
