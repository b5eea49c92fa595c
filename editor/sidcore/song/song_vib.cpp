// Vibrato and sweep generators: the curves the Vibrato, Pulse and Filter knobs write into slots.
#include "sidcore/tables/curve.h"
#include "sidcore/tables/vib17.h"
#include "sidcore/tables/words.h"
#include "sidcore/song/song_curve.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace {

// Generates vibrato and sweep curves from an instrument's knob bytes and puts them into its lane
// slots. A setter stores the knobs, a regen method works out the frames as ramp rows plus the row
// the loop returns to, and install_curve_rows writes them into the slot's own lane or a new one.
// Setters that regenerate keep the old bytes and put them back on a refusal. Flag bits beside the
// knobs record whether the generator owns a curve and under which settings it was made, and
// regen_all_generated reads them to renew what a changed setting affects.
std::string no_instrument(std::size_t i) { return "no instrument " + pack3::hex2(unsigned(i), true); }

// Halves round away from zero, 13.5 to 14 and -13.5 to -14, so rising and falling legs round
// alike.
int64_t round_away(double x) { return static_cast<int64_t>(std::round(x)); }

// Segments of a generated curve; one whose slope equals the last one's lengthens it.
struct Segments {
  std::vector<std::pair<int64_t, int64_t>> list;
  void add(int64_t slope, int64_t frames, bool join = true) {
    // Empty stretches are dropped, so callers may pass a delay or a remainder of 0.
    if (frames <= 0) return;
    if (join && !list.empty() && list.back().first == slope) list.back().second += frames;
    else list.emplace_back(slope, frames);
  }
};

// The sweep's frames until its state repeats: (values, frame the loop starts at).
template <class Step>
std::pair<std::vector<int64_t>, std::size_t> run_sweep(int64_t value, uint8_t dir, Step step) {
  std::unordered_map<int64_t, std::size_t> seen;
  std::vector<int64_t> values;
  for (std::size_t k = 0;; ++k) {
    // The state is recorded before its step, so k is also the number of values made so far. A
    // state seen again at k and first seen at j means frames j to k - 1 repeat for good.
    // Multiplying by 4 leaves room for the directions 0 to 2, and the scan ends because the
    // callers keep the value within bounds.
    auto [it, fresh] = seen.emplace(value * 4 + dir, k);
    if (!fresh) return {values, it->second};
    step(value, dir);
    values.push_back(value);
  }
}

std::string sweep_too_long(const char* what, std::size_t bytes) {
  return std::string("the ") + what + " sweep generates " + std::to_string(bytes) +
         " curve bytes, past the 253-byte table -- it cannot be held as a curve";
}

}  // namespace

namespace song {

void delta_runs(const std::vector<int64_t>& values, int64_t start, int64_t modulus,
                int64_t multiplier, std::size_t first, std::size_t end,
                std::vector<CurveRow>& out) {
  std::optional<int64_t> run_step;
  int64_t run_len = 0;
  auto flush = [&] {
    if (run_step) out.push_back(CurveRamp{static_cast<int16_t>(*run_step), static_cast<uint8_t>(run_len)});
  };
  for (std::size_t k = first; k < end && k < values.size(); ++k) {
    // A range that starts later still takes its first step from the frame before it, so the
    // lead-in and the loop join without a jump.
    const int64_t before = k == 0 ? start : values[k - 1];
    // Brings the step into the half-open range around zero: with modulus 256, a change from 250 to
    // 4 is -246, then 10. The % operator keeps the sign, hence the correction.
    int64_t d = (values[k] - before) % modulus;
    if (d < 0) d += modulus;
    if (d >= modulus / 2) d -= modulus;
    d *= multiplier;
    // A run's length is stored in one byte, so a longer run goes on in a new row.
    if (run_step && *run_step == d && run_len < 255) {
      ++run_len;
      continue;
    }
    flush();
    run_step = d;
    run_len = 1;
  }
  flush();
}

morvane::Result<std::pair<std::vector<CurveRow>, std::size_t>> vibrato_generator_rows(
    uint8_t rate, uint8_t depth, uint8_t delay, uint8_t ramp, bool centring) {
  if (rate < 2 || rate > 127)
    return morvane::fail("a rate of " + std::to_string(rate) + " frames (the generator takes 2..127)");
  if (delay > 127)
    return morvane::fail("a delay of " + std::to_string(delay) +
                         " frames (the generator takes 0..127)");
  std::pair<std::vector<CurveRow>, std::size_t> out;
  // Depth 0 yields no rows and no error, but a bad rate or delay is still refused first.
  if (depth == 0) return out;
  // R is a leg's frames, and P and T are the highest and lowest offset. Rate 8 and depth 27 give H
  // = 4, P = 108 and T = -108. Rate 9 with centring gives P = 4 * 27 + 13 = 121 and T = -122.
  const int64_t R = rate, D = depth, M = ramp, H = R / 2;
  const bool odd = centring && (R & 1);
  const int64_t P = H * D + (odd ? D / 2 : 0), T = P - D * R;
  Segments seg;
  seg.add(0, delay);
  const int64_t G = odd ? H + 1 : H;
  int64_t n = 0;
  if (G < M) {
    int64_t g = G, h = G, s = 0;
    while (g < M) {
      const int64_t aim = n % 2 == 0 ? P : T;
      const int64_t target = round_away(static_cast<double>(g) * aim / M);
      // The slope starts from s, the offset really reached, so rounding errors do not add up from
      // leg to leg.
      const int64_t slope = round_away(static_cast<double>(target - s) / h);
      seg.add(slope, h);
      s += slope * h;
      ++n;
      h = R;
      g += R;
    }
    const int64_t aim = n % 2 == 0 ? P : T;
    const int64_t delta = aim - s;
    // The last ramp leg must land exactly on its peak. Rounding down keeps r from 0 to h - 1 for
    // negative legs too: delta -164 over 8 frames gives q = -21 and r = 4, so four steps of -20
    // and four of -21.
    const auto q = static_cast<int64_t>(std::floor(static_cast<double>(delta) / h));
    const int64_t r = delta - q * h;
    seg.add(q + 1, r);
    seg.add(q, h - r);
  } else {
    if (odd) seg.add(D / 2, 1);
    seg.add(D, H);
  }
  // An odd count of ramp legs ends at the low peak, so the loop sets out upward.
  const int64_t v = n % 2 == 1 ? D : -D;
  const std::size_t loop_segment = seg.list.size();
  // The loop's first leg may not join the segment before it, or the loop would have no row of its
  // own to start on.
  seg.add(v, R, false);
  seg.add(-v, R, false);
  for (std::size_t i = 0; i < seg.list.size(); ++i) {
    const auto [slope, frames] = seg.list[i];
    if (slope < -32768 || slope > 32767)
      return morvane::fail("a generated vibrato step of " + std::to_string(slope) +
                           " is outside 16 bits");
    // The loop is known as a segment number, but long segments split into several rows, so it is
    // translated here: 127 frames become rows of 126 and 1.
    if (i == loop_segment) out.second = out.first.size();
    for (int64_t left = frames; left > 0; left -= 126)
      out.first.push_back(CurveRamp{static_cast<int16_t>(slope),
                                    static_cast<uint8_t>(std::min<int64_t>(left, 126))});
  }
  const std::size_t bytes = curve_bytes(out.first, out.second).first.size();
  if (bytes > 253)
    return morvane::fail("the ramp makes the curve " + std::to_string(bytes + 2) +
                         " bytes, and the vibrato pool holds 255");
  return out;
}

morvane::Result<std::optional<std::pair<std::vector<CurveRow>, std::size_t>>> vib17_curve(
    uint8_t b16, uint8_t b17, uint8_t b18, bool family_one) {
  using Out = std::optional<std::pair<std::vector<CurveRow>, std::size_t>>;
  auto rows = pack3::vib17_rows(b16, b17, b18, !family_one);
  if (!rows) return morvane::fail(rows.error());
  // No rows is a valid outcome and comes back as success with an empty value.
  if (!*rows) return Out{};
  std::pair<std::vector<CurveRow>, std::size_t> out;
  for (std::size_t i = 0; i < (*rows)->rows.size(); ++i) {
    const auto& t = (*rows)->rows[i];
    if (!t.ramp) return morvane::fail("the 1.7 ramp generated a Set row");
    if (t.value < -32768 || t.value > 32767)
      return morvane::fail("a 1.7 vibrato step of " + std::to_string(t.value) +
                           " is outside 16 bits");
    if (i == (*rows)->loop_row) out.second = out.first.size();
    for (int64_t left = t.frames; left > 0; left -= 126)
      out.first.push_back(CurveRamp{static_cast<int16_t>(t.value),
                                    static_cast<uint8_t>(std::min<int64_t>(left, 126))});
  }
  // A loop row at or past the end is never met in the loop above and is set to just after the last
  // row.
  if ((*rows)->loop_row >= (*rows)->rows.size()) out.second = out.first.size();
  if (out.first.size() >= 256)
    return morvane::fail("the 1.7 vibrato is " + std::to_string(out.first.size()) +
                         " rows; a curve holds 255");
  return Out{std::move(out)};
}

}  // namespace song

bool Song::vibrato_centring() const {
  return params.vib_centre == 2 || (params.vib_centre == 0 && origin_family() != 0);
}

morvane::Result<void> Song::set_instr_vibrato(std::size_t i, std::array<uint8_t, 3> b) {
  if (i >= MAX_INSTRUMENTS) return morvane::fail(no_instrument(i));
  // The low seven bits are the leg's frames. A byte of 0 turns the vibrato off, while 0x80 is
  // refused for its leg of 0.
  if (b[0] != 0 && (b[0] & 0x7F) < 2)
    return morvane::fail("a leg of " + std::to_string(b[0] & 0x7F) +
                         " frames (the Vibrato takes 2..127)");
  if (b[2] >= 128)
    return morvane::fail("a delay of " + std::to_string(b[2]) + " frames (the Vibrato takes 0..127)");
  instr_vibrato[i] = b;
  return {};
}

morvane::Result<void> Song::set_vibrato_source(std::size_t i, uint8_t source) {
  if (i >= MAX_INSTRUMENTS) return morvane::fail(no_instrument(i));
  auto& vib = instr_vibrato[i];
  auto& gen = instr_vibgen[i];
  if (source == 2) {
    if (vib[0] != 0) return {};
    if (vib[2] >= 128)
      return morvane::fail("a delay of " + std::to_string(vib[2]) +
                           " frames (the Vibrato takes 0..127)");
    vib[0] = 0x88;
    vib[1] = 88;
    return {};
  }
  if (source > 2) return {};
  // A refused first generation leaves the instrument as it was.
  const auto old_vib = vib;
  const auto old_gen = gen;
  // With the first byte 0, has_vibrato looks at the lane in slot 4 instead.
  vib[0] = vib[1] = 0;
  if (source == 1) {
    gen[4] &= static_cast<uint8_t>(~1u);
    return {};
  }
  gen[4] |= 1;
  // Knobs left from earlier use are kept as they are, and no curve is generated for them here.
  if (gen[0] != 0 || gen[1] != 0 || gen[2] != 0 || gen[3] != 0) return {};
  gen[0] = 8;
  gen[1] = 27;
  gen[2] = std::min<uint8_t>(old_vib[2], 127);
  gen[3] = 0;
  const uint16_t x = instr_lanes[i][4];
  const bool has_curve = x != 0 && x < lanes.size() && !lanes[x].rows.empty();
  // A curve already in the slot stays until a knob is set.
  if (has_curve) return {};
  if (auto r = regen_vibrato(i); !r) {
    vib = old_vib;
    gen = old_gen;
    return r;
  }
  return {};
}

morvane::Result<void> Song::set_instr_vibgen(std::size_t i, std::array<uint8_t, 4> k) {
  if (i >= MAX_INSTRUMENTS) return morvane::fail(no_instrument(i));
  const auto old = instr_vibgen[i];
  std::copy(k.begin(), k.end(), instr_vibgen[i].begin());
  if (auto r = regen_vibrato(i); !r) {
    instr_vibgen[i] = old;
    return r;
  }
  return {};
}

morvane::Result<void> Song::regen_vibrato(std::size_t i) {
  if (i >= MAX_INSTRUMENTS) return morvane::fail(no_instrument(i));
  auto& gen = instr_vibgen[i];
  const bool centring = vibrato_centring();
  auto rows = song::vibrato_generator_rows(gen[0], gen[1], gen[2], gen[3], centring);
  if (!rows) return morvane::fail(rows.error());
  // The centring is recorded only once the curve is in, so a refusal changes nothing.
  if (auto r = install_curve_rows(i, 4, rows->first, rows->second); !r) return r;
  gen[4] = static_cast<uint8_t>(centring ? gen[4] | 4 : gen[4] & ~4u);
  return {};
}

morvane::Result<void> Song::set_instr_sweep(std::size_t i, uint8_t slot,
                                            std::array<uint16_t, 4> v, uint8_t f) {
  if (i >= MAX_INSTRUMENTS || (slot != 2 && slot != 3))
    return morvane::fail("no sweep in instrument " + pack3::hex2(unsigned(i), true) + " slot " +
                         std::to_string(slot));
  const auto old_pw = instr_pw12[i];
  const auto old_rec = instruments[i];
  const auto old_gen = instr_sweepgen[i];
  const auto old_slots = instr_lanes[i];
  const std::size_t old_lanes = lanes.size();
  auto& gen = instr_sweepgen[i];
  auto& rec = instruments[i];
  const bool pulse = slot == 2;
  const uint8_t gen_byte = pulse ? 0 : 4;
  const uint8_t on_bit = pulse ? 0x10 : 0x20;
  // A curve is made if the generator already owns this slot or the slot is off. Otherwise the slot
  // plays something else, and the knobs are stored without touching it.
  const bool regen = (gen[gen_byte] & 1) || !(rec[15] & on_bit);
  if (pulse) {
    for (std::size_t k = 0; k < 4; ++k) instr_pw12[i][k] = v[k] & 0xFFF;
    gen[0] = static_cast<uint8_t>((gen[0] & ~2u) | (f & 2));
  } else {
    for (std::size_t k = 0; k < 3; ++k) gen[1 + k] = static_cast<uint8_t>(v[k] & 0xFF);
    rec[13] = static_cast<uint8_t>(v[3] & 0xFF);
    gen[4] = static_cast<uint8_t>((gen[4] & ~6u) | (f & 6));
  }
  if (!regen) return {};
  gen[gen_byte] |= 1;
  if (auto r = regen_sweep(i, slot, origin_family() == 0); !r) {
    instr_pw12[i] = old_pw;
    instruments[i] = old_rec;
    instr_sweepgen[i] = old_gen;
    instr_lanes[i] = old_slots;
    // Cuts off a lane added by the failed attempt. Lanes that were there before need no restoring,
    // since regen_sweep's refusals come before a lane is written.
    lanes.resize(old_lanes);
    return r;
  }
  return {};
}

morvane::Result<void> Song::regen_sweep(std::size_t i, uint8_t slot, bool z) {
  if (i >= MAX_INSTRUMENTS || (slot != 2 && slot != 3))
    return morvane::fail("no sweep in instrument " + pack3::hex2(unsigned(i), true) + " slot " +
                         std::to_string(slot));
  auto& gen = instr_sweepgen[i];
  auto& rec = instruments[i];
  std::vector<CurveRow> rows;
  std::size_t loop = 0;
  if (slot == 2) {
    const int64_t lo = instr_pw12[i][0] & 0xFFF, hi = instr_pw12[i][1] & 0xFFF;
    const int64_t r = instr_pw12[i][2] & 0xFFF, S = instr_pw12[i][3] & 0xFFF;
    const uint8_t family_bit = z ? 0 : 8;
    if (r == 0) {
      gen[0] = static_cast<uint8_t>((gen[0] & ~8u) | family_bit);
      rec[15] &= static_cast<uint8_t>(~0x10u);
      return {};
    }
    // The bounds are met by the value before it is cut to 12 bits, so a sweep to Min 0 or to
    // Max $FFF turns there instead of wrapping round; a step past $000 or $FFF stops at it.
    auto [values, j] = run_sweep(S, (gen[0] >> 1) & 1, [&](int64_t& v, uint8_t& down) {
      // The two bounds differ: the upper one turns the sweep when met, the lower one only when
      // passed. With Min 100 and step 50, 150 goes to 100 without turning, then to 50, and turns
      // there.
      const int64_t next = down ? v - r : v + r;
      v = std::clamp<int64_t>(next, 0, 4095);
      if (down && next < lo)
        down = 0;
      else if (!down && next >= hi)
        down = 1;
    });
    // Lead-in and loop are coded separately, so that no run spans the loop's start and the loop
    // begins on a row.
    song::delta_runs(values, S, 4096, 1, 0, j, rows);
    loop = rows.size();
    song::delta_runs(values, S, 4096, 1, j, values.size(), rows);
    const std::size_t bytes = song::curve_bytes(rows, loop).first.size();
    if (bytes > 253) return morvane::fail(sweep_too_long("pulse", bytes));
    if (!z) {
      pack3::CurveTriples t;
      for (const CurveRow& row : rows) {
        // Rows from delta_runs are ramps without exception, so this get cannot throw.
        const auto& ramp = std::get<CurveRamp>(row);
        t.rows.push_back({true, ramp.d, ramp.n});
      }
      t.loop_row = loop;
      auto seeded = pack3::seed_first_step(t, static_cast<int32_t>(S));
      if (!seeded) return morvane::fail(seeded.error());
      rows.clear();
      for (const auto& s : seeded->rows) {
        if (s.ramp) rows.push_back(CurveRamp{static_cast<int16_t>(s.value), static_cast<uint8_t>(s.frames)});
        else rows.push_back(CurveSet{static_cast<uint16_t>(s.value)});
      }
      // The loop row is taken from the seeded rows, as their numbering may differ.
      loop = seeded->loop_row;
    }
    gen[0] = static_cast<uint8_t>((gen[0] & ~8u) | family_bit);
    if (auto ok = install_curve_rows(i, 2, rows, loop); !ok) return ok;
    rec[15] |= 0x10;
    return {};
  }
  const int64_t lo = gen[1], hi = gen[2], r = gen[3], S = rec[13];
  const bool latch = gen[4] & 4;
  // A step of 0 moves nothing, but with the latch on, a start beyond its bound still jumps to it,
  // so that case goes on.
  if (r == 0 && !latch) {
    rec[15] &= static_cast<uint8_t>(~0x20u);
    return {};
  }
  // Directions: 0 up, 1 down, 2 stopped. As for the pulse, the bounds are met before the value
  // is cut to 8 bits: a step past 0 or 255 stops at it and turns (or latches).
  auto [values, j] = run_sweep(S, (gen[4] >> 1) & 1, [&](int64_t& v, uint8_t& dir) {
    // Once stopped, the state repeats on the next frame, which closes the scan with a loop of one
    // still frame.
    if (dir == 2) return;
    const int64_t next = dir == 1 ? v - r : v + r;
    const bool past = dir == 1 ? next < lo : next >= hi;
    if (!past) {
      v = next;
    } else if (latch) {
      // Latching lands exactly on the bound, while turning below keeps the overshoot up to 0 or
      // 255.
      v = dir == 1 ? lo : hi;
      dir = 2;
    } else {
      v = std::clamp<int64_t>(next, 0, 255);
      dir = dir == 1 ? 0 : 1;
    }
  });
  // The factor 256 puts an 8-bit step into the high byte: -3 becomes -768, and the extreme -128
  // becomes -32768, which still fits.
  song::delta_runs(values, S, 256, 256, 0, j, rows);
  loop = rows.size();
  song::delta_runs(values, S, 256, 256, j, values.size(), rows);
  const std::size_t bytes = song::curve_bytes(rows, loop).first.size();
  if (bytes > 253) return morvane::fail(sweep_too_long("cutoff", bytes));
  if (auto ok = install_curve_rows(i, 3, rows, loop); !ok) return ok;
  rec[15] |= 0x20;
  return {};
}

morvane::Result<void> Song::install_curve_rows(std::size_t i, uint8_t slot,
                                               const std::vector<CurveRow>& rows,
                                               std::size_t loop_row) {
  if (i >= MAX_INSTRUMENTS || slot > 5) return {};
  const uint16_t x = instr_lanes[i][slot];
  bool alone = true;
  for (std::size_t j = 0; j < MAX_INSTRUMENTS && alone; ++j)
    for (uint8_t s = 0; s < 6; ++s)
      if ((j != i || s != slot) && instr_lanes[j][s] == x) alone = false;
  // The slot's lane is overwritten only if it holds no table bytes and no other slot names it;
  // otherwise the curve would change other instruments or mix with a table.
  const bool reuse = x != 0 && x < lanes.size() && lanes[x].data.empty() && alone;
  uint16_t target = x;
  if (!reuse) {
    // Nothing to write and nothing there to clear, so the pool does not grow.
    if (rows.empty() && x < lanes.size() && lanes[x].data.empty() && lanes[x].rows.empty())
      return {};
    if (lanes.size() >= 65535) return morvane::fail("the lane pool is full");
    lanes.emplace_back();
    target = static_cast<uint16_t>(lanes.size() - 1);
    instr_lanes[i][slot] = target;
  }
  // Taken only after the append, which may move the lanes in memory.
  Lane& lane = lanes[target];
  lane.rows = rows;
  lane.kind = slot;
  song::normalize_curve(lane, loop_row);
  if (slot == 3) {
    if (!reuse) add_default_filter_control(target);
    else if (!lane.ctl.empty()) {
      // Copied out first, because assign replaces the element it comes from. Each new row then
      // carries the control byte the lane began with.
      const uint8_t first = lane.ctl.front();
      lane.ctl.assign(rows.size(), first);
    }
  }
  return {};
}

unsigned Song::regen_generated(std::size_t i, bool centring, bool z) {
  if (i >= MAX_INSTRUMENTS) return 0;
  unsigned made = 0;
  const auto& vg = instr_vibgen[i];
  // Centring changes the curve only at odd rates, so even ones are skipped, as are depth 0 and
  // curves already made with the current setting.
  if ((vg[4] & 1) && vg[1] != 0 && (vg[0] & 1) && centring != ((vg[4] & 4) != 0))
    made += regen_vibrato(i).has_value() ? 1 : 0;
  const auto& sg = instr_sweepgen[i];
  // Bit 3 is set on a pulse curve made with z false, so a bit equal to z marks one made under the
  // other setting. The cutoff sweep does not use z and needs no renewal.
  if ((sg[0] & 1) && (instruments[i][15] & 0x10) && (((sg[0] & 8) != 0) == z))
    made += regen_sweep(i, 2, z).has_value() ? 1 : 0;
  return made;
}

unsigned Song::regen_all_generated() {
  const bool c = vibrato_centring();
  const bool z = origin_family() == 0;
  unsigned made = 0;
  for (std::size_t i = 0; i < MAX_INSTRUMENTS; ++i) made += regen_generated(i, c, z);
  return made;
}
