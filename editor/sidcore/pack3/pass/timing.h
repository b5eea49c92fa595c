// The texts of the packer's timing and Vibrato refusals, and the search that names where in the
// song a command stands (clip, voice and tick, or the automation lane).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "sidcore/song/song.h"

namespace pack3 {

// Where a command stands: its tick, the place phrase and the cell as stored.
struct CommandPlace {
  uint32_t tick = 0;
  std::string text;
  PatternCommand cell;
};
// The earliest (lowest tick; of equal ticks clips of voices 1-3, then the four lanes) cell that
// `match` accepts; none when there is none.
std::optional<CommandPlace> first_place(const Song& song,
                                        const std::function<bool(const PatternCommand&)>& match);
// The place of the first occurrence (lowest tick; clips of voices 1-3, then the four lanes) of
// a cell that `match` accepts, as a text beginning with a space; empty when there is none.
std::string find_place(const Song& song, const std::function<bool(const PatternCommand&)>& match);
std::string command_place(const Song& song, const PatternCommand& cell);
// " in clip {:02X} (voice {}, tick {})" when a visible clip span of the voice (0-2) holds the
// tick, else " on voice {} at tick {}".
std::string tick_place(const Song& song, std::size_t voice, uint32_t tick);

// "call" under the Whole-player multispeed (tempos count calls), else "frame".
const char* unit_word(const Song& song);

// The sentence for a tick shorter than 2 frames at swing step `step` (0-3) of `tempo`/`swing`.
std::string short_tick_refusal(const Song& song, uint8_t tempo, uint16_t swing, uint8_t step);
// The sentence for a tick longer than the player counts (255 frames) at swing step `step`.
std::string long_tick_refusal(const Song& song, uint8_t tempo, uint16_t swing, uint8_t step);
// Every swing step of `tempo`/`swing` checked against 2..255 frames; the first fault's sentence.
std::optional<std::string> tick_refusal(const Song& song, uint8_t tempo, uint16_t swing);

// The sentence for a song that changes both its tempo (TMP) and its swing (SWG).
std::string tempo_swing_refusal(const Song& song);

// Why the player build refuses the song's tempos and swings, over the command cells the clips
// play (a pattern no clip shows counts for nothing) and every automation lane event: it changes
// both its tempo with TMP and its swing with SWG, or some tempo with some swing gives a tick the
// player cannot count. None when it plays them.
struct TimingRefusal {
  enum class Kind : uint8_t { both, tick };
  Kind kind = Kind::both;
  std::string sentence;  // the player build's own sentence
};
std::optional<TimingRefusal> timing_refusal(const Song& song);

// A Vibrato's values out of range: leg (Rate, 2-127), following depth, delay; none when fine.
std::optional<std::string> vibrato_refusal(uint8_t leg, bool follows, uint8_t depth, uint8_t delay);

}  // namespace pack3
