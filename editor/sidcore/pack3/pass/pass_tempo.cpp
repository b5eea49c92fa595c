// Tempo and swing: the frequency table, the swing programs, the shortest tick and the tempo
// refusals, the fused glide rule's preconditions and two timing rules.
#include <algorithm>
#include <optional>

#include "sidcore/pack3/pass/capacity.h"
#include "sidcore/pack3/pass/pass_state.h"
#include "sidcore/pack3/pass/refusals.h"
#include "sidcore/pack3/pass/timing.h"
#include "sidcore/tables/swing.h"

namespace pack3 {

std::vector<uint32_t> note_values(const FrequencyTable& f) {
  const std::vector<uint16_t> v = note_frequencies({f.lo.begin(), f.lo.end()}, {f.hi.begin(), f.hi.end()});
  return {v.begin(), v.end()};
}

std::pair<uint32_t, uint8_t> intern_swing(PassState& st, uint8_t tempo, uint16_t w) {
  for (const SwingProgram& p : st.swings)
    if (p.tempo == tempo && p.word == w) return {p.offset, p.length};
  // Each entry is the tick's length in frames less 1, a byte in the table (modulo 256); without
  // swing the four entries are copies, for a swing position of up to 3 that a tempo row keeps
  // (with no swing in the song the position stays 0 and one entry does).
  const SwingSteps steps = swing_steps(tempo, w);
  std::vector<uint16_t> e(steps.minus1.begin(), steps.minus1.end());
  if (w < 0x1000 && st.swing_one) e.resize(1);
  const uint8_t length = steps.count;
  const Bytes b = swing_value_bytes(e);
  SwingProgram p{tempo, w, static_cast<uint32_t>(st.swing_tabs.size()), length};
  st.swing_tabs.insert(st.swing_tabs.end(), b.begin(), b.end());
  st.swings.push_back(p);
  return {p.offset, p.length};
}

Result<void> phase_tempo(PassState& st) {
  const Song& s = st.song;
  const Params& pr = s.params;
  st.freq = song_frequency_table(pr);
  st.tempo_set = {pr.speed};
  st.swing_set = {pr.swing};
  auto add_cell = [&](uint8_t kind, uint8_t p1, uint8_t p2) {
    if (kind == CMD_TMP && std::find(st.tempo_set.begin(), st.tempo_set.end(), p1) == st.tempo_set.end())
      st.tempo_set.push_back(p1);
    const uint16_t w = static_cast<uint16_t>(p1 | (p2 << 8));
    if (kind == CMD_SWG && std::find(st.swing_set.begin(), st.swing_set.end(), w) == st.swing_set.end())
      st.swing_set.push_back(w);
  };
  for (const Cell& c : st.heard_cells) add_cell(c[0], c[1], c[2]);
  for (const auto& lane : s.automation)
    for (const LaneEvent& e : lane) add_cell(e.kind, e.p1, e.p2);
  if (st.tempo_set.size() >= 2 && st.swing_set.size() >= 2)
    return morvane::fail(tempo_swing_refusal(s));
  st.swing_one = st.opt.compact && std::all_of(st.swing_set.begin(), st.swing_set.end(),
                                               [](uint16_t w) { return w < 0x1000; });
  const auto own = intern_swing(st, pr.speed, pr.swing);
  st.swing0 = static_cast<uint8_t>(own.first);
  st.swing0_len = own.second;
  std::vector<std::pair<uint8_t, uint16_t>> pairs;
  for (const SwingProgram& p : st.swings) pairs.emplace_back(p.tempo, p.word);
  for (uint8_t t : st.tempo_set)
    for (uint16_t w : st.swing_set) pairs.emplace_back(t, w);
  std::set<uint32_t> lengths;
  for (const auto& [t, w] : pairs) {
    // The player counts 2 to 255 frames a tick.
    if (auto refusal = tick_refusal(s, t, w)) return morvane::fail(*refusal);
    for (uint32_t tick : true_tick_lengths(t, w)) lengths.insert(tick);
  }
  st.tick_lengths.assign(lengths.begin(), lengths.end());
  st.shortest = st.tick_lengths.empty() ? 2 : st.tick_lengths.front();
  st.hr_g = static_cast<uint8_t>(std::min<uint32_t>(st.shortest - 1, 2));

  if (st.fused) {
    if (!st.vib_offset) return morvane::fail(fused_needs_quillbox());
    uint32_t changes = 0;
    for (const Cell& c : st.heard_cells) changes += c[0] == CMD_TMP || c[0] == CMD_SWG;
    for (const auto& lane : s.automation)
      for (const LaneEvent& e : lane) changes += e.kind == CMD_TMP || e.kind == CMD_SWG;
    if (changes != 0 || st.tick_lengths.size() != 1) {
      std::string reason;
      // The earliest TMP or SWG by tick, clips before lanes.
      const auto first = first_place(s, [](const PatternCommand& c) {
        return c.kind == CMD_TMP || c.kind == CMD_SWG;
      });
      if (first) {
        reason = std::string("the song has a ") + command_mnemonic(first->cell.kind) + first->text +
                 ": remove its TMP and SWG commands";
      } else if (changes != 0) {
        reason = "the song has a TMP or SWG: remove its TMP and SWG commands";
      } else {
        reason = "the song's Swing makes ticks of ";
        for (std::size_t k = 0; k + 1 < st.tick_lengths.size(); ++k)
          reason += (k ? ", " : "") + std::to_string(st.tick_lengths[k]);
        reason += " and " + std::to_string(st.tick_lengths.back()) + " frames: give the Swing one step";
      }
      return morvane::fail(fused_needs_steady_tick(reason));
    }
    st.fused_tick = true_tick_lengths(pr.speed, pr.swing).front();
    for (const Cell& c : st.heard_cells)
      if (c[0] == CMD_BND)
        return morvane::fail(fused_has_bend(
            find_place(s, [](const PatternCommand& p) { return p.kind == CMD_BND; })));
  }
  const bool lr = st.opt.low_raster;
  st.pulse_on_fetch = pr.pulse_fetch == 2 ? !lr : pr.pulse_fetch == 1 ? false : (st.family == 2 && !lr);
  st.fx_tick0 = !lr && (pr.fx_tick0 == 2 || (pr.fx_tick0 != 1 && st.family == 2));
  return {};
}

namespace {

// The frames before `tick` on which the voice's event there leaves a line ending on it still
// (bend commands aside): a struck note that hard-restarts stops the effect at its fetch, its
// gate lead before the tick (the fetch frame itself still moves when the player fetches after
// the effect); any other event costs its fetch frame where the fetch replaces the effect.
uint32_t event_end_frames(const PassState& st, uint8_t v, uint32_t tick, bool fx_on_fetch) {
  const Placement* at = nullptr;
  for (const Placement& p : st.voices[v].placements)
    if (tick >= p.start && tick - p.start < p.steps_count()) at = &p;
  if (!at) return 0;
  const std::size_t k = tick - at->start;
  const uint8_t note = at->steps[k * 4], flags = at->steps[k * 4 + 1];
  const uint8_t kind = at->cells[k * 3];
  const bool cell = kind != 0 && kind != CMD_BND && !st.moved_cells.count({v, tick});
  const bool event = k == 0 || note != 0 || (flags & 0x80) || cell || st.auto_list[v].count(tick);
  if (!event) return 0;
  const uint32_t fetch = fx_on_fetch ? 0 : 1;
  if (note < 1 || note > 95 || (flags & 0x90)) return fetch;
  std::optional<std::size_t> record;
  if (auto it = st.fold_site_record.find({v, tick}); it != st.fold_site_record.end())
    record = it->second;
  else if (auto jt = st.plain_record.find({at->steps[k * 4 + 2], v}); jt != st.plain_record.end())
    record = jt->second;
  if (!record || *record >= st.record_number.size()) return fetch;
  const uint8_t number = st.record_number[*record];
  const uint8_t gt = st.cols.ins_gt[number];
  // No hard restart (or a late gate-off, which parks the voice on the tick itself).
  if (number >= st.first_nohr || (st.goff_late && (gt & 0x40))) return fetch;
  // Under GoatTracker's rules the effect runs on through the hard restart (HR_KEEP_FX), unless
  // the window parks the voice.
  if (st.family == 0 && st.song.params.hr_window != 0) return fetch;
  const uint32_t lead = (gt & 0x3F) != 0 ? (gt & 0x3F) : st.g_v[v];
  return fx_on_fetch ? (lead > 0 ? lead - 1 : 0) : lead;
}

}  // namespace

// The bend builder over the voices' placements: each moving line of BND dots becomes the bend
// event of the step it starts on; dots that start no line are cleared from the placements.
void phase_bends(PassState& st) {
  const Song& s = st.song;
  bool any = false;
  for (const Cell& c : st.heard_cells) any = any || c[0] == CMD_BND;
  if (!any) return;
  bend::Voices voices;
  for (std::size_t v = 0; v < 3; ++v)
    for (const Placement& p : st.voices[v].placements)
      voices[v].push_back({p.steps, p.cells, p.start, p.clip, static_cast<int8_t>(p.transpose)});
  const bend::FreqTable table = note_values(st.freq);
  const Bytes program(st.swing_tabs.begin() + st.swing0,
                      st.swing_tabs.begin() + st.swing0 + std::max<uint8_t>(1, st.swing0_len));
  auto frames = [&program](uint32_t t) { return uint32_t{program[t % program.size()]} + 1; };
  bend::BendFlags flags;
  flags.whole_frames = st.vib_offset || st.fx_tick0;
  flags.porta_skips_first = st.family == 2 && !st.vib_offset && !st.opt.low_raster;
  flags.probe = st.opt.probe;
  flags.layered = s.params.pitch_layer == 1;
  flags.pitch_mode = s.params.bend_rule == 1 && !flags.layered;
  // Where tick frames run the effect but the frame a note's pitch is set on does not, a note's
  // tick frame and the frame after it both hold a line from it still.
  flags.struck_note_frames = st.fx_tick0 && !st.vib_offset ? 2 : 1;
  const bool fx_on_fetch = st.family == 0 && !st.vib_offset && !st.opt.low_raster;
  flags.fetch_takes_frame = !fx_on_fetch;
  bend::Packing packing =
      bend::pack_bends(voices, table, static_cast<int32_t>(st.freq.note_count), frames, flags,
                       st.opt.line_timings, [&](uint8_t v, uint32_t tick) {
                         return event_end_frames(st, v, tick, fx_on_fetch);
                       });
  st.bend_cmds = std::move(packing.commands);
  st.bend_extras = std::move(packing.lines);
  for (std::size_t v = 0; v < 3; ++v)
    for (std::size_t i = 0; i < voices[v].size(); ++i)
      st.voices[v].placements[i].cells = std::move(voices[v][i].cells);
}

}  // namespace pack3
