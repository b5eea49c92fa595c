// The marks of a clip editor's command lane: the clip's own commands (CMD), the voice's and
// the song's automation lanes on the window's steps, and the notes' velocities, each with its
// hover text, the operands the lane gutter edits and the warning colour when it competes; and
// the texts that describe a command the player runs, shared by the competition sentences.
//
// Thread contract: UI thread, inside the store's song read; pure (the hex preference is read).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "mapping/clip_notes.h"
#include "sidcore/song/song_compete.h"

namespace app {

// The rows a command lane shows, by kind.
enum CommandRow : uint8_t { ROW_CMD = 0, ROW_VOICE_LANE = 1, ROW_VELOCITY = 2, ROW_GLOBAL_LANE = 3 };
// A mark's row code (id = step * 4 + code).
enum MarkCode : uint8_t { CODE_CMD = 0, CODE_VOICE_LANE = 1, CODE_GLOBAL_LANE = 2, CODE_VELOCITY = 3 };

struct MarkOperand {
  std::string name;
  bool hex = false;
  uint8_t value = 0;
  uint8_t min = 0;
  uint8_t max = 0;
  bool operator==(const MarkOperand&) const = default;
};

struct LaneMark {
  std::string label;
  std::string block_text;
  std::string hover;
  std::vector<MarkOperand> operands;
  uint64_t id = 0;
  uint64_t step = 0;
  uint64_t row_index = 0;
  bool bar = false;
  uint8_t bar_value = 0, bar_min = 0, bar_max = 0;
  Rgba colour;
  bool on_lane = false;
  bool velocity = false;
  bool operator==(const LaneMark&) const = default;
};

// A window of steps: a clip's pattern from a first step, or a stretch without a pattern.
struct MarkWindow {
  bool has_pattern = false;
  uint8_t pattern = 0;
  uint64_t first = 0;
};

inline constexpr Rgba kWarningColour{0xCC, 0x46, 0x46, 0xFF};
inline constexpr Rgba kVelocityColour{0x58, 0x9D, 0xD8, 0xFF};

std::vector<LaneMark> command_lane_marks(const Song& song, const MarkWindow& window, uint64_t count,
                                         std::size_t voice, uint32_t start_tick,
                                         const std::vector<CommandRow>& rows);
LaneMark command_operands(const Song& song, std::size_t voice, uint64_t id, uint64_t step, uint64_t row_index,
                          uint8_t kind, uint8_t p1, uint8_t p2);
std::vector<MarkOperand> operand_list(const Song& song, uint8_t kind, uint8_t p1, uint8_t p2);
// The lane's events with start <= tick < start + count, in lane order.
std::vector<LaneEvent> lane_events_in_window(const std::vector<LaneEvent>& lane, uint32_t start, uint64_t count);

// The colour of a command kind's marks.
Rgba kind_colour(uint8_t kind);
// "Tempo", "Volume", ... by kind; "???" above 16.
const char* kind_name(uint8_t kind);

// A sounding command's place for the competition test: a lane event's lane, the Global lane
// counting as voice 1 (index 0); a clip command's or velocity's voice.
unsigned compete_place(const compete::CompeteItem& item);
// The same sounding command (same source, place and index; same pattern step for clip items).
bool same_sounding(const compete::CompeteItem& a, const compete::CompeteItem& b);

// "02: Verse" or "02": a placed clip's pattern number in hex and its name; empty for no clip.
std::string clip_hex_label(const Song& song, std::size_t voice, std::size_t clip);
std::string sounding_command_text(const Song& song, const compete::CompeteItem& item);
// "Competes with {} on this step: both set {}, and the player keeps {}." or none.
std::optional<std::string> competition_text(const Song& song, const std::vector<compete::CompeteItem>& at_tick,
                                            const std::function<bool(const compete::CompeteItem&)>& is_self);
std::string arpeggio_label(const Song& song, uint16_t arpeggio);

}  // namespace app
