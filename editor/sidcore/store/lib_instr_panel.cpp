/*
 * Reads and edits of the song for the instrument page, each running a closure over the song. The
 * reads copy what they need out of the closure and fall back to an empty, default or absent result
 * without a song. The labelled edits go through edit_song, the quiet ones through
 * set_song_quietly. Vibrato, Generator and sweep sets share one loop over the targets that keeps
 * only the open instrument's refusal. Sweep reads and writes both start from the same reader, so
 * the different storage of slots 2 and 3 is sorted out in one place.
 */
#include "sidcore/store/lib_instr_panel.h"

#include "sidcore/store/republish.h"
#include "sidcore/store/view_readouts.h"

namespace lib {

namespace {

// The number must fit both the fixed per-instrument records and the names list, whose length is
// the count of instruments in the song.
bool named(const Song& s, std::size_t instr) { return instr < MAX_INSTRUMENTS && instr < s.names.size(); }

// The sweep's values and whole flags byte as the song holds them (slot 2 or 3, instr below 64).
SweepSettings sweep_of(const Song& s, std::size_t instr, uint8_t slot) {
  SweepSettings w;
  w.source = s.instr_slot_kind(instr, slot);
  if (slot == 2) {
    // Pulse values are cut to 12 bits, so a stored 0x1234 reads as 0x234.
    for (std::size_t k = 0; k < 4; ++k) w.values[k] = s.instr_pw12[instr][k] & 0x0FFF;
    w.flags = s.instr_sweepgen[instr][0];
  } else {
    // The filter sweep is spread out: the first three values sit in sweepgen bytes 1 to 3, Start
    // in record byte 13 and the flags in sweepgen byte 4. Any slot other than 2 lands here, so
    // callers must pass 2 or 3.
    for (std::size_t k = 0; k < 3; ++k) w.values[k] = s.instr_sweepgen[instr][1 + k];
    w.values[3] = s.instruments[instr][13];
    w.flags = s.instr_sweepgen[instr][4];
  }
  return w;
}

// A quiet change run on every target below 64; the open instrument's refusal, others dropped.
std::optional<std::string> quietly_on_targets(std::span<const uint8_t> targets, std::size_t open,
                                              const std::function<morvane::Result<void>(Song&, uint8_t)>& set) {
  std::optional<std::string> refusal;
  set_song_quietly([&](Song& s) {
    for (uint8_t t : targets) {
      if (t >= MAX_INSTRUMENTS) continue;
      // A refusal does not end the loop: the targets after it are still tried. When the open
      // instrument is not among the targets, no refusal is reported at all.
      if (auto r = set(s, t); !r && t == open) refusal = r.error();
    }
  });
  return refusal;
}

}  // namespace

std::vector<std::string> instrument_names() {
  return with_song([](const Song* s) { return s ? s->names : std::vector<std::string>{}; });
}

void rename_instrument(std::size_t instr, std::string name) {
  edit_song("Rename instrument", [&](Song& s) {
    if (named(s, instr)) s.names[instr] = name;
  });
}

std::optional<std::size_t> add_instrument() {
  // Room is checked before the edit starts, so a full list or a missing song never reaches
  // edit_song.
  const bool room = with_song([](const Song* s) { return s && s->names.size() < MAX_INSTRUMENTS; });
  if (!room) return std::nullopt;
  std::optional<std::size_t> added;
  edit_song("Add instrument", [&](Song& s) {
    const std::size_t n = s.add_instrument();
    if (n < MAX_INSTRUMENTS) added = n;
  });
  return added;
}

std::vector<uint8_t> sort_instruments() {
  std::vector<uint8_t> map;
  // Without a song the map stays empty and no edit is started. With one, callers holding
  // instrument numbers must translate them through the map.
  if (!with_song([](const Song* s) { return s != nullptr; })) return map;
  edit_song("Sort instruments by name", [&](Song& s) { map = s.sort_instruments_by_name(); });
  return map;
}

std::optional<std::string> remove_refusal(std::size_t instr) {
  return with_song([&](const Song* s) -> std::optional<std::string> {
    if (!s) return std::nullopt;
    auto ok = s->wave_repoint_orphan(instr);
    // None means only that nothing stands in the way of removal; it is also the answer without a
    // song.
    return ok ? std::nullopt : std::optional<std::string>(ok.error());
  });
}

std::array<std::array<uint8_t, 3>, 64> drum_marks() {
  return with_song([](const Song* s) { return s ? s->instr_drum : std::array<std::array<uint8_t, 3>, 64>{}; });
}

void toggle_percussive(std::size_t instr) {
  if (instr >= MAX_INSTRUMENTS) return;
  // The audition ends before the edit, so the mark is not flipped while one is still running.
  end_audition();
  edit_song("Percussive", [&](Song& s) {
    std::array<uint8_t, 3>& d = s.instr_drum[instr];
    // A record that already has a mark or a note only flips its mark and keeps the rest: {1, 40,
    // 0} becomes {0, 40, 0} and later {1, 40, 0} again. The defaults are written only when both
    // mark and note are 0.
    if (d[0] != 0 || d[1] != 0) d[0] = d[0] ? 0 : 1;
    else d = {1, 37, 1};
  });
}

LanePresence lane_presence() {
  return with_song([](const Song* s) {
    LanePresence out;
    if (!s) return out;
    bool any_arp = false;
    for (std::size_t i = 0; i < s->names.size() && i < MAX_INSTRUMENTS; ++i) {
      std::array<bool, 6> row{};
      for (std::size_t k = 0; k < 6; ++k) {
        const uint16_t lane = s->instr_lanes[i][k];
        // Lane 0 stands for no lane. Another lane counts once it has table data or curve rows, so
        // an empty lane in a slot still shows as absent.
        row[k] = lane != 0 && lane < s->lanes.size() && (!s->lanes[lane].data.empty() || !s->lanes[lane].rows.empty());
      }
      any_arp = any_arp || row[5];
      out.slots.push_back(row);
    }
    // Setting 2 forces the lane on and 0 follows the instruments; with any other value it is off
    // even when an instrument has an arpeggio.
    out.arp_lane = s->params.arp_lane == 2 || (s->params.arp_lane == 0 && any_arp);
    return out;
  });
}

std::optional<std::vector<uint8_t>> played_instruments_if_packed() {
  if (pack_error()) return std::nullopt;
  return played_instruments();
}

std::array<uint8_t, 19> instrument_record(std::size_t instr) {
  return with_song([&](const Song* s) {
    return s && instr < MAX_INSTRUMENTS ? s->instruments[instr] : InstrRecord{};
  });
}

std::array<uint8_t, 4> envelope_nibbles(std::size_t instr) {
  const InstrRecord r = instrument_record(instr);
  // Each byte holds two values, high nibble first: 0x2A in byte 4 gives attack 2 and decay 10.
  return {uint8_t(r[4] >> 4), uint8_t(r[4] & 15), uint8_t(r[5] >> 4), uint8_t(r[5] & 15)};
}

VibratoSettings vibrato_settings(std::size_t instr) {
  return with_song([&](const Song* s) {
    VibratoSettings v;
    if (!s || instr >= MAX_INSTRUMENTS) return v;
    v.vibrato = s->instr_vibrato[instr];
    v.vibgen = s->instr_vibgen[instr];
    v.glide = s->instr_glide[instr];
    return v;
  });
}

void set_record_bits(std::span<const uint8_t> targets, std::span<const RecordEdit> edits) {
  set_song_quietly([&](Song& s) {
    for (uint8_t t : targets) {
      if (t >= MAX_INSTRUMENTS) continue;
      for (const RecordEdit& e : edits) {
        if (e.byte >= s.instruments[t].size()) continue;
        uint8_t& b = s.instruments[t][e.byte];
        // Bits outside the mask survive: 0xF3 with mask 0x0F and value 0x25 becomes 0xF5. Edits
        // run in list order, so a later one wins where masks overlap.
        b = uint8_t((b & ~e.mask) | (e.value & e.mask));
      }
    }
  });
}

std::optional<std::string> set_vibrato_fields(std::span<const uint8_t> targets, std::size_t open,
                                              std::array<uint8_t, 3> now, uint8_t changed) {
  return quietly_on_targets(targets, open, [&](Song& s, uint8_t t) {
    std::array<uint8_t, 3> v = s.instr_vibrato[t];
    // Rate and the follow bit share byte 0, so each is merged without touching the other: 0x85
    // with a new Rate of 0x12 becomes 0x92, bit 7 kept.
    if (changed & 1) v[0] = uint8_t((v[0] & 0x80) | (now[0] & 0x7F));
    if (changed & 2) v[0] = uint8_t((v[0] & 0x7F) | (now[0] & 0x80));
    if (changed & 4) v[1] = now[1];
    if (changed & 8) v[2] = now[2];
    return s.set_instr_vibrato(t, v);
  });
}

std::optional<std::string> set_vibgen_fields(std::span<const uint8_t> targets, std::size_t open,
                                             std::array<uint8_t, 4> now, uint8_t changed) {
  return quietly_on_targets(targets, open, [&](Song& s, uint8_t t) {
    std::array<uint8_t, 4> k{};
    // Knobs not in the mask come from the target itself, so changed = 4 replaces knob 2 and leaves
    // each instrument's other three.
    for (std::size_t j = 0; j < 4; ++j) k[j] = changed & (1u << j) ? now[j] : s.instr_vibgen[t][j];
    return s.set_instr_vibgen(t, k);
  });
}

void set_glide(std::span<const uint8_t> targets, uint8_t glide) {
  set_song_quietly([&](Song& s) {
    for (uint8_t t : targets)
      if (t < MAX_INSTRUMENTS) s.instr_glide[t] = glide;
  });
}

std::optional<std::string> set_vibrato_source(std::string_view label, std::span<const uint8_t> targets,
                                              std::size_t open, uint8_t source) {
  // The song model numbers the sources 2 Vibrato, 1 Curve, 0 Generator.
  static constexpr uint8_t kModel[3] = {2, 1, 0};
  // A larger number would index past kModel; it returns before the edit and gives no refusal.
  if (source > 2) return std::nullopt;
  std::optional<std::string> refusal;
  edit_song(label, [&](Song& s) {
    for (uint8_t t : targets) {
      if (t >= MAX_INSTRUMENTS) continue;
      if (auto r = s.set_vibrato_source(t, kModel[source]); !r && t == open) refusal = r.error();
    }
  });
  return refusal;
}

std::optional<SweepSettings> sweep_settings(std::size_t instr, uint8_t slot) {
  return with_song([&](const Song* s) -> std::optional<SweepSettings> {
    if (!s || instr >= MAX_INSTRUMENTS || (slot != 2 && slot != 3)) return std::nullopt;
    SweepSettings w = sweep_of(*s, instr, slot);
    // The panel sees bit 1 alone for the pulse and bits 1 and 2 for the filter. The remaining bits
    // are hidden here but kept by set_sweep_fields, which starts from the whole byte.
    w.flags &= slot == 2 ? 0x02 : 0x06;
    return w;
  });
}

std::optional<FilterInputs> filter_response_inputs(std::size_t instr) {
  return with_song([&](const Song* s) -> std::optional<FilterInputs> {
    if (!s || instr >= MAX_INSTRUMENTS) return std::nullopt;
    FilterInputs in;
    // Volume bits 4 to 6 move down to bits 0 to 2 and the filter byte gives its high nibble:
    // volume 0x1F with filter 0xF2 makes 0xF1.
    in.control = uint8_t(((s->params.volume >> 4) & 7) | (s->params.filter & 0xF0));
    const uint16_t x = s->instr_lanes[instr][3];
    if (x != 0 && x < s->lanes.size() && !s->lanes[x].ctl.empty()) in.control = s->lanes[x].ctl.front();
    in.cutoff = uint16_t(s->note_start_cutoff(instr) & 0x7FF);
    in.sid_model = s->params.sid_model;
    return in;
  });
}

uint8_t cutoff_start_applies(std::size_t instr) {
  return with_song([&](const Song* s) -> uint8_t {
    if (!s) return 2;
    if (instr >= MAX_INSTRUMENTS) return 0;
    const uint16_t x = s->instr_lanes[instr][3];
    const bool ramp_first = x != 0 && x < s->lanes.size() && !s->lanes[x].rows.empty() &&
                            std::holds_alternative<CurveRamp>(s->lanes[x].rows.front());
    // Seed 0 leaves it to the origin: 1 says yes, 5 only if the program's first row is a ramp.
    // Seed 1 is yes, seed 2 asks for the leading ramp whatever the origin, and other values are
    // no.
    switch (s->params.cutoff_seed) {
      case 0: return s->params.origin == 1 || (s->params.origin == 5 && ramp_first);
      case 1: return 1;
      case 2: return ramp_first;
      default: return 0;
    }
  });
}

std::optional<SpeedTable> speed_table_and_uses() {
  return with_song([](const Song* s) -> std::optional<SpeedTable> {
    if (!s) return std::nullopt;
    // Entries and uses are taken in the same closure, so the counts belong to the table they are
    // returned with.
    return SpeedTable{s->speeds, s->speed_uses()};
  });
}

std::optional<std::string> set_sweep_fields(std::span<const uint8_t> targets, uint8_t slot, std::size_t open,
                                            std::array<uint16_t, 4> old, std::array<uint16_t, 4> now,
                                            uint8_t old_flags, uint8_t new_flags) {
  return quietly_on_targets(targets, open, [&](Song& s, uint8_t t) {
    SweepSettings w = sweep_of(s, t, slot);
    for (std::size_t k = 0; k < 4; ++k)
      if (old[k] != now[k]) w.values[k] = now[k];
    // The difference is flipped, not copied: going from 0x02 to 0x04 flips both bits, so a target
    // at 0x02 ends at 0x04 but one at 0x00 ends at 0x06. Targets that disagreed with the panel's
    // flags before still disagree after.
    w.flags = uint8_t(w.flags ^ ((old_flags ^ new_flags) & 0x06));
    return s.set_instr_sweep(t, slot, w.values, w.flags);
  });
}

void set_sweep_source(std::string_view label, std::span<const uint8_t> targets, uint8_t slot, uint8_t source) {
  edit_song(label, [&](Song& s) {
    for (uint8_t t : targets) s.set_slot_source(t, slot, source);
  });
}

void add_speed_entry() {
  edit_song("Add speed entry", [](Song& s) { s.speeds.push_back({0x08, 0x08}); });
}

void set_speed_entry_quietly(std::size_t index, uint8_t first, uint8_t second) {
  set_song_quietly([&](Song& s) {
    if (index < s.speeds.size()) s.speeds[index] = {first, second};
  });
}

}  // namespace lib
