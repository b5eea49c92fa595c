#include "sidcore/pack3/pass/places.h"

#include "sidcore/pack3/pass/timing.h"

namespace pack3 {

// Both phrases come from the one place search the timing refusals use.
std::string command_site(const Song& song, uint8_t kind, uint8_t p1, uint8_t p2) {
  return command_place(song, PatternCommand{kind, p1, p2});
}

std::string note_place(const Song& song, std::size_t voice, uint32_t tick) {
  return tick_place(song, voice, tick);
}

}  // namespace pack3
