// Fused glides: a per-voice model of the pitch state across notes (the glide at its rate, then
// the instrument's vibrato), and the vibrato curve that reproduces one glide frame by frame.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "sidcore/base/result.h"
#include "sidcore/files/records.h"

namespace pack3 {

struct GlideModel {
  uint16_t acc = 0, dist = 0, rate = 0;
  bool down = false;
  std::optional<uint8_t> pitch, note, pending;
  bool idle = true;
  void step();
  bool operator==(const GlideModel&) const = default;
};

struct VibModel {
  enum Kind : uint8_t { Absent, Off, On };
  Kind kind = Absent;
  uint16_t value = 0;  // a signed offset, as its two bytes
  bool up = true;
  uint8_t speed = 0, delay = 0, depth = 0, depth_inv = 0, limit = 0, reset = 0, step_size = 0;
  void start(const std::array<uint8_t, 19>& record);
  void reread(const std::array<uint8_t, 19>& record);
  void step();
  int32_t offset() const { return kind == Absent ? 0 : int16_t(value); }
  bool operator==(const VibModel&) const = default;
};

struct FusedCurve {
  std::vector<CurveRow> rows;  // Ramp rows: the head, then the loop
  std::size_t loop_row = 0;
  bool arrived = false;
  std::size_t landing = 0;
  std::size_t frames = 0;
  std::size_t after_repeat = 0;
  int32_t initial_offset = 0;
  int32_t first_offset = 0;
};

class FuseState {
 public:
  FuseState(std::vector<uint32_t> table, const std::array<std::array<uint8_t, 19>, 64>& records);

  void advance(uint64_t frame);
  void plain_note(uint64_t frame, uint8_t pitch, uint8_t instrument);
  void tie(uint64_t frame, uint8_t pitch, uint8_t instrument);
  void glide(uint64_t frame, uint8_t target, uint8_t instrument, uint16_t rate);
  void set_instrument(uint8_t instrument);
  void hold(uint64_t frame) { held_.insert(frame); }  // a gate off's frame moves the register only

  const std::vector<std::pair<uint64_t, std::string>>& log() const { return log_; }
  uint64_t frame() const { return frame_; }

 private:
  friend morvane::Result<std::optional<FusedCurve>> fuse_slides(FuseState& state, uint64_t frame,
                                                                std::size_t max_frames);
  struct Models {
    GlideModel glide;
    VibModel vib;
  };
  uint32_t freq(uint8_t note) const;
  const std::array<uint8_t, 19>& record(uint8_t instrument) const;

  std::vector<std::pair<uint64_t, std::string>> log_;
  std::vector<uint32_t> table_;
  std::array<std::array<uint8_t, 19>, 64> records_;
  std::set<uint64_t> still_, held_;
  uint64_t frame_ = 0;
  Models reference_, register_;
  std::optional<GlideModel> saved_register_glide_;
  std::optional<uint8_t> saved_last_note_;
  std::optional<uint8_t> last_note_, instrument_, glide_target_;
};

// The curve of the glide set up at `frame`, or none when its state does not repeat within
// `max_frames`. The refusals are internal checks that the calling order never reaches.
morvane::Result<std::optional<FusedCurve>> fuse_slides(FuseState& state, uint64_t frame,
                                                       std::size_t max_frames);

}  // namespace pack3
