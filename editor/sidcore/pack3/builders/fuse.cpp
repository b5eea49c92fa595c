/*
 * Simulates a voice's pitch frame by frame and turns one glide, with the vibrato after it, into
 * Ramp rows that loop. FuseState keeps two copies of the models: a held frame steps only
 * register_, so the two drift apart, and a plain note's frame steps neither. Notes, ties and
 * glides must come in frame order, because each first advances the state to its own frame.
 * fuse_slides has to follow glide() before the state moves on; it takes the starting offset from
 * register_ and the saved glide, then runs copies of reference_ until a state recurs.
 */
#include "sidcore/pack3/builders/fuse.h"

#include <algorithm>
#include <map>
#include <tuple>

namespace pack3 {

// The sum wraps at 16 bits before the comparison: 0x20 + 0xFFF0 gives 0x10, still short of a
// distance of 100. pitch keeps the old note until the landing, when it takes the pending one.
void GlideModel::step() {
  if (idle) return;
  acc = uint16_t(acc + rate);
  if (acc >= dist) {
    idle = true;
    rate = acc = dist = 0;
    pitch = pending;
  }
}

void VibModel::start(const std::array<uint8_t, 19>& r) {
  const uint8_t b16 = r[16], b17 = r[17];
  kind = (b16 & 15) == 0 ? Off : On;
  value = 0;
  up = true;
  // A zero r[17] preloads the speed and wraps the delay below to 255; a 3 gives speed 0 and a
  // delay of 2.
  speed = b17 == 0 ? uint8_t(b16 & 0xF0) : 0;
  delay = uint8_t(b17 - 1);
  reread(r);
}

// Leaves kind, value, direction, speed and delay alone, so a running vibrato keeps its phase. For
// r[16] = 0x34: depth 0x40, depth_inv 0xBF, limit 0x34, reset 0x30.
void VibModel::reread(const std::array<uint8_t, 19>& r) {
  depth = uint8_t(r[16] << 4);
  depth_inv = uint8_t(~depth);
  limit = r[16];
  reset = uint8_t(r[16] & 0xF0);
  step_size = r[18];
}

void VibModel::step() {
  if (kind != On) return;
  if (delay != 0) {
    --delay;
    return;
  }
  auto update_speed = [&] {
    const uint8_t s = uint8_t(speed + step_size);
    speed = (s > 0 && s < limit) ? s : reset;
  };
  if (up) {
    if (speed == 0) {
      update_speed();
      return;
    }
    value = uint16_t(value + speed);
    if ((value >> 8) < 0x80 && (value & 0xFF) >= depth) {
      up = false;
      update_speed();
    }
  } else {
    value = uint16_t(value - speed);
    const uint8_t lo = uint8_t(value & 0xFF);
    // The wrapped subtraction tests lo < depth_inv. With depth 0x40, depth_inv is 0xBF, so 0xFFBF
    // (-65) keeps falling and 0xFFBE (-66) turns up. The speed is not updated at this edge.
    if ((value >> 8) >= 0x80 && uint8_t(lo - depth_inv) >= lo) up = true;
  }
}

FuseState::FuseState(std::vector<uint32_t> table,
                     const std::array<std::array<uint8_t, 19>, 64>& records)
    : table_(std::move(table)), records_(records) {}

uint32_t FuseState::freq(uint8_t note) const {
  const std::size_t i = std::min<std::size_t>(note, 95);
  return i < table_.size() ? table_[i] : 0;
}

const std::array<uint8_t, 19>& FuseState::record(uint8_t instrument) const {
  return records_[instrument & 63];
}

// Steps the frames from frame_ to t - 1. Frame t itself waits, so the caller can still mark it in
// still_ or held_. A t behind frame_ changes nothing.
void FuseState::advance(uint64_t t) {
  for (uint64_t f = frame_; f < t; ++f) {
    if (still_.contains(f)) continue;
    if (!held_.contains(f)) {
      reference_.vib.step();
      reference_.glide.step();
    }
    register_.vib.step();
    register_.glide.step();
  }
  frame_ = std::max(frame_, t);
}

void FuseState::plain_note(uint64_t frame, uint8_t pitch, uint8_t instrument) {
  advance(frame);
  for (Models* m : {&reference_, &register_}) {
    m->vib.start(record(instrument));
    m->glide = GlideModel{};
    m->glide.pitch = m->glide.note = pitch;
  }
  last_note_ = pitch;
  still_.insert(frame);
  instrument_ = instrument;
  log_.emplace_back(frame, "plain " + std::to_string(pitch) + " ins " + std::to_string(instrument));
}

void FuseState::tie(uint64_t frame, uint8_t pitch, uint8_t instrument) {
  advance(frame);
  for (Models* m : {&reference_, &register_}) m->glide.pitch = m->glide.note = pitch;
  last_note_ = pitch;
  if (instrument_ != instrument) set_instrument(instrument);
  held_.insert(frame);
}

void FuseState::set_instrument(uint8_t instrument) {
  for (Models* m : {&reference_, &register_})
    if (m->vib.kind != VibModel::Absent) m->vib.reread(record(instrument));
  instrument_ = instrument;
}

void FuseState::glide(uint64_t frame, uint8_t target, uint8_t instrument, uint16_t rate) {
  advance(frame);
  // Saved before the loop below overwrites it: fuse_slides needs the earlier glide to find where
  // the register stood.
  saved_register_glide_ = register_.glide;
  saved_last_note_ = last_note_;
  if (instrument_ != instrument) set_instrument(instrument);
  for (Models* m : {&reference_, &register_}) {
    GlideModel& g = m->glide;
    const uint8_t from = g.note ? *g.note : target;
    g.down = target < from;
    const uint32_t a = freq(std::max(target, from)), b = freq(std::min(target, from));
    g.dist = uint16_t(a - b);
    g.acc = 0;
    g.rate = rate;
    g.note = g.pending = target;
    g.idle = rate == 0;
  }
  held_.insert(frame);
  glide_target_ = target;
}

namespace {

std::string vib_text(const VibModel& v, bool speed) {
  if (v.kind == VibModel::Absent) return speed ? "dl=None sp=None val=None" : "dl=None val=None";
  std::string s = "dl=" + std::to_string(v.delay);
  if (speed) s += " sp=" + std::to_string(v.speed);
  return s + " val=" + std::to_string(v.offset());
}

}  // namespace

morvane::Result<std::optional<FusedCurve>> fuse_slides(FuseState& s, uint64_t frame,
                                                       std::size_t max_frames) {
  if (s.frame_ != frame) return morvane::fail("internal error: fused_curve at the glide's own frame");
  if (!s.glide_target_) return morvane::fail("internal error: a glide was set up");
  const uint8_t target = *s.glide_target_;
  s.log_.emplace_back(frame, "glide -> " + std::to_string(target) + ": before Tg step ref vib " +
                                 vib_text(s.reference_.vib, true) + " | reg vib " +
                                 vib_text(s.register_.vib, false));
  // glide() put this frame in held_, so reference_ does not move and the simulation below starts
  // with the frame after it.
  s.advance(frame + 1);
  s.log_.emplace_back(frame, "after Tg step ref vib " + vib_text(s.reference_.vib, false) +
                                 " | reg " + vib_text(s.register_.vib, false));
  const int64_t ft = s.freq(target);
  FusedCurve out;
  int64_t initial = 0;
  if (s.saved_last_note_) {
    const GlideModel sg = s.saved_register_glide_.value_or(GlideModel{});
    std::optional<uint8_t> base;
    bool arrived = true;
    int64_t g = 0;
    if (sg.idle) {
      base = sg.pitch;
    } else {
      const uint16_t a = uint16_t(sg.acc + sg.rate);
      if (a < sg.dist) {
        base = sg.pitch;
        arrived = false;
        g = a;
      } else {
        base = sg.pending;
      }
    }
    const int64_t last = s.freq(*s.saved_last_note_);
    const int64_t n = base ? int64_t(s.freq(*base)) - last : 0;
    const int64_t p = s.register_.vib.offset();
    // When base is set, last cancels out: initial is freq(base) plus the signed vibrato and glide,
    // less the target's frequency. From an idle glide on note 49 to target 53 without vibrato it
    // is freq(49) - freq(53).
    const int64_t k = arrived ? n + p : (!sg.down ? n + p + g : n - p - g);
    initial = k + last - ft;
  }
  out.initial_offset = int32_t(initial);
  GlideModel glide = s.reference_.glide;
  VibModel vib = s.reference_.vib;
  using Key = std::tuple<uint8_t, uint16_t, bool, uint8_t, uint8_t, uint8_t, uint8_t, uint16_t,
                         uint16_t, uint16_t, int, bool, int>;
  std::map<Key, std::size_t> seen;
  std::vector<int64_t> offsets;
  std::optional<std::pair<std::size_t, std::size_t>> repeat;  // (first, last)
  for (std::size_t l = 0; l < max_frames; ++l) {
    vib.step();
    const bool was_running = !glide.idle;
    glide.step();
    if (was_running && glide.idle) {
      out.arrived = true;
      out.landing = l;
    }
    const int64_t v = vib.offset();
    const int64_t base = glide.pitch ? int64_t(s.freq(*glide.pitch)) - ft : 0;
    const int64_t moved = glide.idle ? v : (glide.down ? -(v + glide.acc) : v + glide.acc);
    offsets.push_back(base + moved);
    // States are compared only once the glide is idle; before that acc is still moving towards the
    // landing.
    if (!glide.idle) continue;
    const bool absent = vib.kind == VibModel::Absent;
    // limit and reset can stay out of the key, since nothing in this loop changes them.
    const Key key{uint8_t(vib.kind), absent ? 0 : vib.value, !absent && vib.up,
                  absent ? 0 : vib.speed, absent ? 0 : vib.delay, absent ? 0 : vib.depth,
                  absent ? 0 : vib.step_size, glide.acc, glide.dist, glide.rate,
                  glide.pitch ? *glide.pitch : -1, glide.down, glide.note ? *glide.note : -1};
    auto it = seen.find(key);
    if (it != seen.end()) {
      // The states after frames first and last are equal, so frames first + 1 to last form the
      // loop.
      repeat = std::make_pair(it->second, l);
      break;
    }
    seen.emplace(key, l);
  }
  if (!repeat) return std::optional<FusedCurve>();
  const auto [first, last] = *repeat;
  std::vector<int16_t> deltas;
  for (std::size_t k = 0; k <= last; ++k)
    deltas.push_back(int16_t(uint16_t(offsets[k] - (k == 0 ? initial : offsets[k - 1]))));
  // A row holds at most 126 frames, so 200 equal deltas become rows of 126 and 74.
  auto runs = [&](std::size_t a, std::size_t b) {  // deltas a..b inclusive as Ramp rows
    for (std::size_t i = a; i <= b;) {
      std::size_t j = i;
      while (j + 1 <= b && deltas[j + 1] == deltas[i] && j + 1 - i < 126) ++j;
      out.rows.push_back(CurveRamp{deltas[i], uint8_t(j - i + 1)});
      i = j + 1;
    }
  };
  // Head and loop are packed separately so that no row spans the loop entry. Without vibrato the
  // loop is the single row {0, 1}.
  runs(0, first);
  out.loop_row = out.rows.size();
  runs(first + 1, last);
  int64_t sum = 0;
  for (std::size_t k = first + 1; k <= last; ++k) sum += deltas[k];
  // The deltas are wrapped to 16 bits, so the pitch comes back when their sum is a multiple of
  // 65536, not only when it is 0.
  if ((sum & 0xFFFF) != 0) return morvane::fail("internal error: fused loop does not close");
  out.frames = offsets.size();
  out.after_repeat = first + 1;
  out.first_offset = int32_t(offsets.front());
  std::string firsts = "[";
  for (std::size_t k = 0; k < offsets.size() && k < 6; ++k)
    firsts += (k ? ", " : "") + std::to_string(offsets[k]);
  s.log_.emplace_back(frame, "states[0:6] rel new note = " + firsts + "], reg_offset " +
                                 std::to_string(initial));
  return std::optional<FusedCurve>(std::move(out));
}

}  // namespace pack3
