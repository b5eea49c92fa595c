#include "sidcore/engine/voice_state.h"

#include <algorithm>

namespace engine {
namespace {

// A program of first row s and n rows holds row p (rows count from 1; 0 is none).
bool holds(uint16_t s, uint16_t n, uint8_t p) { return s != 0 && s <= p && p < uint32_t{s} + n; }

std::optional<ProgramHit> wave_program_at(const pack3::Packed& packed, uint8_t sound, uint8_t p) {
  const auto& recs = packed.images.records;
  if (p == 0) return std::nullopt;
  if (sound < recs.size()) {
    const auto& w = recs[sound].slots[0];
    if (holds(w.position, w.length, p)) return ProgramHit{ProgramSource::own, sound, w.position, w.length};
  }
  for (std::size_t i = 0; i < recs.size(); ++i) {
    const auto& w = recs[i].slots[0];
    if (holds(w.position, w.length, p)) return ProgramHit{ProgramSource::instrument, i, w.position, w.length};
  }
  const auto& extra = packed.images.programs;
  for (std::size_t i = 0; i < extra.size(); ++i)
    if (holds(extra[i].position, extra[i].length, p))
      return ProgramHit{ProgramSource::extra, i, extra[i].position, extra[i].length};
  return std::nullopt;
}

// The lane row and frames into it that frame `u` of span `s` plays (rows count as in
// `span.lane_rows`: one entry for all its frames, or one a frame).
void label_at(const place::RowSpan& s, uint32_t u, LaneReadout& r) {
  const std::vector<uint16_t>& rows = s.lane_rows;
  if (rows.size() == 1) {
    r.label = rows.front();
    r.elapsed = uint16_t(std::min<uint32_t>(u, 0xFFFF));
    return;
  }
  // A table program's span lists the lane row of each of its frames.
  std::size_t i = std::min<std::size_t>(rows.size() - 1, u);
  r.label = rows[i];
  std::size_t first = i;
  while (first > 0 && rows[first - 1] == rows[i]) --first;
  r.elapsed = uint16_t(i - first);
}

// The byte table a lane program stands in: lane 0 pulse, 1 vibrato curve, 2 filter (the
// second page 256 bytes on).
const pack3::Bytes& lane_table(const pack3::Packed& packed, uint8_t lane) {
  return lane == 0 ? packed.ptab : lane == 1 ? packed.vtab : packed.ftab;
}

uint32_t span_frames(const place::RowSpan& s) {
  uint32_t n = 0;
  for (const auto& x : s.runs) n += x.second;
  return n;
}

// Label (the lane row played) and elapsed (frames the voice has played of that row) of a lane
// program at `pointer` with `timer` frames left in its run (0: the run starts on this call),
// from the packer's row map of the program; the program word carries the map's lane. `held`:
// the call left the program where it stood (the player skips the lane's step on some frames),
// so the chip still plays the frame before.
void lane_row_at(const pack3::Packed& packed, uint8_t lane, const ProgramHit& hit, uint8_t pointer,
                 uint8_t timer, uint8_t page, bool held, LaneReadout& r) {
  const uint8_t bit = uint8_t(1u << lane);
  for (const place::CurveRowMap& m : packed.curve_maps) {
    if (m.second_page != page || !(m.reads_in & bit) || pointer < m.base || pointer >= m.base + m.size ||
        hit.first_row < m.base || hit.first_row >= m.base + m.size)
      continue;
    const std::size_t rel = pointer - m.base;
    std::size_t at = m.spans.size();
    for (std::size_t k = 0; k < m.spans.size(); ++k)
      if (m.spans[k].at <= rel && rel < std::size_t(m.spans[k].at) + std::max<uint16_t>(m.spans[k].span, 1)) {
        at = k;
        break;
      }
    if (at == m.spans.size()) continue;
    const place::RowSpan& span = m.spans[at];
    r.program_word = uint32_t{m.lane} << 16 | 1;
    if (span.lane_rows.empty()) return;  // a lead-in before the first lane row
    r.label = span.lane_rows.front();
    // The frames of the span's runs before the one the pointer stands on, then into that one.
    uint32_t before = 0;
    const std::pair<uint16_t, uint16_t>* run = nullptr;
    for (const auto& x : span.runs) {
      if (x.first > rel) break;
      if (run) before += run->second;
      run = &x;
    }
    if (!run) return;
    const uint16_t d = run->second;
    if (d != 0 && d < timer) return;  // a timer past its run's frames: no elapsed
    const uint32_t u = before + (d != 0 && timer != 0 ? d - timer : 0);
    if (held && u > 0) {
      label_at(span, u - 1, r);
      return;
    }
    if (held && at > 0 && !m.spans[at - 1].lane_rows.empty()) {
      // Held on a row's first frame: the chip plays the last frame of the row before, unless
      // the row is a one-frame loop of its own (its jump back to itself looks the same).
      const pack3::Bytes& table = lane_table(packed, lane);
      const std::size_t jump = (page ? 256u : 0u) + m.base - 1 + m.end;
      const bool self_loop = jump + 1 < table.size() && table[jump] == 0x7F && table[jump + 1] == pointer;
      const place::RowSpan& prior = m.spans[at - 1];
      if (!self_loop && span_frames(prior) > 0) {
        label_at(prior, span_frames(prior) - 1, r);
        return;
      }
    }
    label_at(span, u, r);
    return;
  }
}

LaneReadout lane_readout(const pack3::Packed& packed, uint8_t lane, const ProgramHit& hit,
                         uint8_t pointer, uint8_t timer, uint8_t page, bool held) {
  LaneReadout r;
  r.source = hit.source;
  r.index = hit.index;
  r.pointer = pointer;
  r.row = pointer >= hit.first_row ? static_cast<uint8_t>(pointer - hit.first_row) : 0;
  r.timer = timer;
  if (lane <= 2) lane_row_at(packed, lane, hit, pointer, timer, page, held, r);
  return r;
}

}  // namespace

std::optional<ProgramHit> lane_program_at(const pack3::Packed& packed, uint8_t lane,
                                          uint8_t instrument, uint8_t row, uint8_t page) noexcept {
  if (row == 0 || lane > 3) return std::nullopt;
  const bool paged = lane == 2;
  const auto& recs = packed.images.records;
  auto fits = [&](const pack3::ProgramSlot& s) {
    return holds(s.position, s.length, row) && (!paged || s.flag == page);
  };
  if (instrument < recs.size() && fits(recs[instrument].slots[lane + 1u])) {
    const auto& s = recs[instrument].slots[lane + 1u];
    return ProgramHit{ProgramSource::own, instrument, s.position, s.length};
  }
  for (std::size_t i = 0; i < recs.size(); ++i)
    if (fits(recs[i].slots[lane + 1u]))
      return ProgramHit{ProgramSource::instrument, i, recs[i].slots[lane + 1u].position,
                        recs[i].slots[lane + 1u].length};
  const auto& rows = packed.images.rows;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const auto& e = rows[i];
    if (e.kind != lane + 1u) continue;
    if (holds(e.position, e.length, row) && (!paged || e.page == page))
      return ProgramHit{ProgramSource::extra, i, e.position, e.length};
  }
  return std::nullopt;
}

PlayerReadout read_voice_state(const LivePlayer& player, bool held_frames) noexcept {
  PlayerReadout out;
  const pack3::PlayerImage* image = player.image();
  if (!image) return out;
  const pack3::Packed& packed = image->packed;
  const PlayerVars& vars = player.vars();
  auto at = [&](uint16_t var, uint8_t v) {
    return player.byte_at_call(static_cast<uint16_t>(var + 7 * v));
  };
  // Whether the heard call left a lane's pointer and timer as they stood: its step did not run.
  auto stood = [&](uint16_t pointer, uint16_t timer, uint8_t v) {
    const auto p = static_cast<uint16_t>(pointer + 7 * v), t = static_cast<uint16_t>(timer + 7 * v);
    return held_frames && player.byte_at_call(p) == player.byte_after_call(p) &&
           player.byte_at_call(t) == player.byte_after_call(t);
  };
  auto at_opt = [&](const Addr& var, uint8_t v) -> std::optional<uint8_t> {
    if (!var) return std::nullopt;
    return at(*var, v);
  };
  for (uint8_t v = 0; v < 3; ++v) {
    VoiceReadout& r = out.voices[v];
    r.sound = at(vars.v_snd, v);
    r.instr = at(vars.v_instr, v);
    r.note = at(vars.v_note, v);
    r.gate = at(vars.v_gate, v);
    r.song_instr = player.song_instrument(r.sound);
    r.arp_note = r.note;
    if (auto own = at_opt(vars.v_arpown, v); own && vars.v_arpoff && r.note != 0 && *own == 0x80)
      r.arp_note = static_cast<uint8_t>((r.note + at(*vars.v_arpoff, v)) & 0x7F);
    const uint8_t p = at(vars.v_waveptr, v);
    if (p != 0) {
      if (auto hit = wave_program_at(packed, r.sound, p)) {
        WaveReadout w;
        w.source = hit->source;
        w.index = hit->index;
        w.pointer = p;
        w.time = at(vars.v_wavetime, v);
        // The row's two table bytes as the player reads them (row p is entry p - 1).
        if (p - 1u < packed.wtab_l.size()) w.value_a = packed.wtab_l[p - 1u];
        if (p - 1u < packed.wtab_r.size()) w.value_b = packed.wtab_r[p - 1u];
        r.wave = w;
      }
    }
    // The packed song carries no after-wave sequences: the tag stays "not applicable".
    if (auto hit = lane_program_at(packed, 0, r.sound, at(vars.v_pulseptr, v), 0))
      r.pulse = lane_readout(packed, 0, *hit, at(vars.v_pulseptr, v), at(vars.v_plleft, v), 0,
                             stood(vars.v_pulseptr, vars.v_plleft, v));
    if (at(vars.v_fx, v) == 5)
      if (auto hit = lane_program_at(packed, 1, r.sound, at(vars.v_param, v), 0))
        r.vibrato = lane_readout(packed, 1, *hit, at(vars.v_param, v), at(vars.v_vibtime, v), 0,
                                 stood(vars.v_param, vars.v_vibtime, v));
    if (vars.v_arpptr && vars.v_arptime)
      if (auto hit = lane_program_at(packed, 3, r.sound, at(*vars.v_arpptr, v), 0))
        r.arp = lane_readout(packed, 3, *hit, at(*vars.v_arpptr, v), at(*vars.v_arptime, v), 0, false);
  }
  if (vars.operands[kFstep]) {
    const uint8_t row = player.operand_at_call(kFstep);
    if (row != 0) {
      uint8_t second = 0;
      if (vars.operands[kR2] && vars.ftab_page && player.operand_at_call(kR2) != *vars.ftab_page)
        second = 1;
      if (auto hit = lane_program_at(packed, 2, out.voices[0].sound, row, second))
        out.filter = FilterReadout{
            lane_readout(packed, 2, *hit, row, player.operand_at_call(kFtime), second,
                         held_frames && row == player.operand_after_call(kFstep) &&
                             player.operand_at_call(kFtime) == player.operand_after_call(kFtime)),
            second};
    }
  }
  out.speed_counter = player.byte_at_call(vars.speed_counter);
  out.swing_idx = player.byte_at_call(vars.swing_idx);
  out.fcut = player.operand_at_call(kFcut);
  out.fctl = player.operand_at_call(kFctl);
  out.ftype = player.operand_at_call(kFtype);
  out.fvol = player.operand_at_call(kFvol);
  out.swld = player.operand_at_call(kSwld);
  out.swlen = player.operand_at_call(kSwlen);
  if (vars.flt_rout) out.flt_rout = player.byte_at_call(*vars.flt_rout);
  return out;
}

}  // namespace engine
