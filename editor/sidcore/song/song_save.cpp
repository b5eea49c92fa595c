// The song and its saved form: reading every format from 1 to 4, and writing format 4.
#include "sidcore/tables/vibrato.h"
#include "sidcore/song/song_curve.h"
#include "sidcore/song/song_limits.h"
#include "sidcore/tables/words.h"

#include <algorithm>

namespace {

// The first 64 entries of a saved per-instrument list; missing ones stay zero.
template <class T, std::size_t N>
void take64(std::array<T, N>& out, const std::vector<T>& in) {
  // The smaller size bounds the copy on both sides: a short list leaves the array's tail
  // untouched, and a long one loses its extra entries.
  std::copy_n(in.begin(), std::min(in.size(), N), out.begin());
}

// The command renumbering from format 1 to 2: the new kind, or none when the kind is removed.
std::optional<uint8_t> renumber_v1(uint8_t kind) {
  // Kinds 13 to 20 move down by five, so 13 becomes 8 and 20 becomes 15; kinds below 4 keep their
  // number.
  switch (kind) {
    case 4: case 7: case 8: case 9: case 11: return std::nullopt;
    case 5: return 4;
    case 6: return 5;
    case 10: return 6;
    case 12: return 7;
    default: return kind >= 13 && kind <= 20 ? static_cast<uint8_t>(kind - 5) : kind;
  }
}

void renumber_commands(Song& s, uint32_t version) {
  // The lists for 2 to 3 and 3 to 4 are empty: only format 1 changes.
  if (version > 1) return;
  for (auto& cells : s.cmds)
    for (std::size_t k = 0; k + CMD_BYTES <= cells.size(); k += CMD_BYTES) {
      // The mapping must run once per command: 5 becomes 4, and a second pass would remove that 4
      // as an old kind.
      if (cells[k] < 4 || cells[k] > 20) continue;
      // A removed kind blanks its cell instead of taking it out, because a cell's position is its
      // time. The automation events below carry their own tick and can simply be left out.
      if (auto n = renumber_v1(cells[k])) cells[k] = *n;
      else cells[k] = cells[k + 1] = cells[k + 2] = 0;
    }
  for (auto& lane : s.automation) {
    std::vector<LaneEvent> kept;
    for (LaneEvent e : lane) {
      auto n = renumber_v1(e.kind);
      if (!n) continue;
      e.kind = *n;
      kept.push_back(e);
    }
    lane = std::move(kept);
  }
}

// Looks for an arpeggio in the instruments' slot 5, the pattern cells and the automation. It
// compares with the current CMD_ARP number, so the commands must already be renumbered.
bool song_has_arpeggio(const Song& s) {
  for (std::size_t i = 0; i < MAX_INSTRUMENTS; ++i) {
    const uint16_t x = s.instr_lanes[i][5];
    if (x != 0 && x < s.lanes.size() && !s.lanes[x].data.empty()) return true;
  }
  for (const auto& cells : s.cmds)
    for (std::size_t k = 0; k + CMD_BYTES <= cells.size(); k += CMD_BYTES)
      if (cells[k] == CMD_ARP) return true;
  for (const auto& lane : s.automation)
    for (const LaneEvent& e : lane)
      if (e.kind == CMD_ARP) return true;
  return false;
}

void read_lanes(Song& s, SaveFile& f) {
  // A save without lanes has the older shared tables, and these are split into lanes using the
  // instrument records. The records must therefore be loaded before this call.
  if (f.lanes.empty()) {
    const auto records = s.instruments;
    song::LaneTables t = song::lanes_from_tables(records, f.arp, f.wave, f.filt, f.pulse);
    s.lanes = std::move(t.lanes);
    s.instr_lanes = t.instr_lanes;
    return;
  }
  s.lanes = std::move(f.lanes);
  // The slot table is taken as it stands only if it has a row for every instrument and at least
  // six entries in each row.
  const bool full = f.instr_lanes.size() >= MAX_INSTRUMENTS &&
                    std::all_of(f.instr_lanes.begin(), f.instr_lanes.end(),
                                [](const auto& row) { return row.size() >= 6; });
  if (full) {
    for (std::size_t i = 0; i < MAX_INSTRUMENTS; ++i)
      std::copy_n(f.instr_lanes[i].begin(), 6, s.instr_lanes[i].begin());
    return;
  }
  // For a short slot table, an empty lane is added and becomes the default vibrato slot of every
  // instrument. The rows that were saved are then copied over that default, so a row of four
  // entries keeps the default in slot 4 and 0 in slot 5.
  s.lanes.emplace_back();
  const auto vib = static_cast<uint16_t>(s.lanes.size() - 1);
  for (auto& slots : s.instr_lanes) slots = {0, 0, 0, 0, vib, 0};
  for (std::size_t i = 0; i < std::min(f.instr_lanes.size(), MAX_INSTRUMENTS); ++i)
    std::copy_n(f.instr_lanes[i].begin(), std::min<std::size_t>(f.instr_lanes[i].size(), 6),
                s.instr_lanes[i].begin());
}

// A lane number that names no lane reads as no program, so nothing indexes past the pool.
void drop_dangling_slots(Song& s) {
  for (auto& slots : s.instr_lanes)
    for (auto& x : slots)
      if (x >= s.lanes.size()) x = 0;
}

// Every pattern gets its command list, 3 bytes a step; nothing present is cut.
void pad_commands(Song& s) {
  if (s.cmds.size() < s.pool.size()) s.cmds.resize(s.pool.size());
  for (std::size_t p = 0; p < s.pool.size(); ++p) {
    // The division comes first, so leftover bytes that do not make a whole step ask for no command
    // cell.
    const std::size_t want = s.pool[p].size() / STEP_BYTES * CMD_BYTES;
    if (s.cmds[p].size() < want) s.cmds[p].resize(want, 0);
  }
}

void fill_lane_lengths(Song& s) {
  for (Lane& l : s.lanes) {
    if (l.len != 0 || l.data.empty()) continue;
    // Playback can enter at the start or the repeat, so the length counts from the earlier one.
    // Start 4, repeat 2 and end 5 give 4; an end before both gives 1. A full 256 steps does not
    // fit in the byte and is stored as 255.
    const int first = std::min(l.start, l.repeat);
    const int len = l.end < first ? 1 : l.end - first + 1;
    l.len = static_cast<uint8_t>(len == 256 ? 255 : len);
  }
}

// Gives each curve that has no kind yet the number of the slot using it. When several slots share
// a curve, the first one met in instrument and slot order decides.
void fill_curve_kinds(Song& s) {
  for (std::size_t i = 0; i < MAX_INSTRUMENTS; ++i) {
    if (!s.instrument_in_use(i)) continue;
    for (uint8_t slot = 2; slot <= 4; ++slot) {
      const uint16_t x = s.instr_lanes[i][slot];
      // Slot value 0 holds no program: lane 0 takes no kind from it.
      if (x != 0 && x < s.lanes.size() && s.lanes[x].kind == 0 && !s.lanes[x].rows.empty())
        s.lanes[x].kind = slot;
    }
  }
}

constexpr const char* SLOT_WORDS[6] = {"pitch", "waveform", "pulse", "filter", "vibrato", "arp"};

std::string instr_word(std::size_t i) { return "instrument " + pack3::hex2(unsigned(i), true); }

// An instrument's programs as the copy and instrument-file paths check them: a slot whose lane
// they would refuse points at no lane, and a program rate past the player's is held at 16.
void mend_lane_slots(Song& s, std::vector<std::string>& mended) {
  // Only instruments covered by the name list are looked at, so the names must be filled in before
  // this runs.
  for (std::size_t i = 0; i < MAX_INSTRUMENTS && i < s.names.size(); ++i) {
    for (uint8_t& r : s.instr_rates[i])
      if (r > 16) {
        mended.push_back(instr_word(i) + " stepped a program " + std::to_string(r) +
                         " times a frame; held at 16, the most the player takes");
        r = 16;
      }
    for (uint8_t slot = 0; slot < 6; ++slot) {
      const uint16_t x = s.instr_lanes[i][slot];
      if (x == 0 || x >= s.lanes.size()) continue;
      const Lane& lane = s.lanes[x];
      if (lane.data.empty() && lane.rows.empty()) continue;
      // The probe holds just this one lane in its proper slot, so the check judges it alone and
      // the error concerns no other program.
      InstrData probe;
      probe.record.assign(19, 0);
      probe.lanes.resize(slot + 1u);
      probe.lanes[slot] = lane;
      if (auto ok = Song::check_lanes(probe); !ok) {
        std::string why = ok.error();
        // Drops the leading word so that the reason reads on from the instrument's name in the
        // message.
        if (why.starts_with("its ")) why.erase(0, 4);
        mended.push_back(instr_word(i) + "'s " + why + "; the slot now holds no program");
        // Only this slot lets go of the lane. The lane stays in the pool, since other instruments
        // or commands may use it in a slot where it passes.
        s.instr_lanes[i][slot] = 0;
      }
    }
  }
}

// Why the lane a command names cannot serve it in `slot`, as copying the clip would judge it.
// A number past the pool is left alone: a copy carries no lane for it, and a paste drops it.
std::optional<std::string> command_lane_fault(const Song& s, uint16_t x, uint8_t slot) {
  if (x >= s.lanes.size()) return std::nullopt;
  const Lane& lane = s.lanes[x];
  if (slot > 5 && !lane.rows.empty()) return std::string("names a curve for a slot that takes a table");
  InstrData probe;
  probe.record.assign(19, 0);
  // The slot of a re-point comes straight from a command byte and may be past 5; such a lane is
  // checked as a slot 1 table, which is why curves are turned away first.
  const uint8_t as = slot > 5 ? 1 : slot;
  probe.lanes.resize(as + 1u);
  probe.lanes[as] = lane;
  if (auto ok = Song::check_lanes(probe); !ok) {
    std::string why = ok.error();
    if (why.starts_with("its ")) why.erase(0, 4);
    return "names a program that cannot serve it: " + why;
  }
  return std::nullopt;
}

// Commands that name a program by number (VBC and ARP in their first byte, RPT in its second,
// for the slot in its first) keep only programs that can serve them; the others are dropped.
void mend_command_lanes(Song& s, std::vector<std::string>& mended) {
  for (std::size_t p = 0; p < s.cmds.size(); ++p) {
    auto& cells = s.cmds[p];
    for (std::size_t k = 0; k + CMD_BYTES <= cells.size(); k += CMD_BYTES) {
      const uint8_t kind = cells[k], p1 = cells[k + 1], p2 = cells[k + 2];
      std::optional<std::string> why;
      // Program number 0 names no lane, so there is nothing to check and the command is kept.
      if ((kind == CMD_VBC || kind == CMD_ARP) && p1 != 0)
        why = command_lane_fault(s, p1, kind == CMD_VBC ? 4 : 5);
      else if (kind == CMD_RPT && p2 != 0)
        why = command_lane_fault(s, p2, p1);
      if (!why) continue;
      mended.push_back("pattern " + std::to_string(p) + " step " + std::to_string(k / CMD_BYTES) +
                       ": a command " + *why + "; dropped");
      // All three bytes are cleared together and the cell stays in place, so the later steps keep
      // their timing.
      cells[k] = cells[k + 1] = cells[k + 2] = 0;
    }
  }
}

std::string clip_word(std::size_t voice, const ClipInst& c) {
  std::string w = "voice " + std::to_string(voice + 1) + "'s clip";
  if (!c.name.empty()) w += " \"" + c.name + "\"";
  return w + " at tick " + std::to_string(c.start);
}

// Why a placed clip plays no step, or none when it plays one.
std::optional<std::string> plays_nothing(const Song& s, const ClipInst& c) {
  // The pattern number is tested first, as the step count below is asked of that pattern.
  if (c.seq >= s.pool.size()) return "names pattern " + std::to_string(c.seq) + ", which the song lacks";
  const uint32_t steps = s.pattern_step_count(c.seq);
  if (steps == 0) return std::string("plays an empty pattern");
  if (c.offset >= steps)
    return "starts at step " + std::to_string(c.offset) + " of a pattern of " + std::to_string(steps);
  return std::nullopt;
}

// Clips that play no step are dropped, as slots that name no lane are; a clip that would play
// past the longest song the player holds is cut there, or dropped when it starts past it.
void mend_clips(Song& s, std::vector<std::string>& mended) {
  auto mend = [&](std::vector<ClipInst>& list, std::size_t voice, const char* where) {
    std::vector<ClipInst> kept;
    kept.reserve(list.size());
    for (ClipInst& c : list) {
      // This comes before clip_end, so the end is worked out only for a clip whose pattern exists
      // and has a step to play.
      if (auto why = plays_nothing(s, c)) {
        mended.push_back(clip_word(voice, c) + where + " " + *why + "; dropped");
        continue;
      }
      const uint32_t end = s.clip_end(c);
      // Dropping late starts first keeps the subtraction below from going under zero. The limit is
      // 65025, so a clip from 65000 to 65100 is cut to a length of 25.
      if (c.start >= song::MAX_SONG_TICKS) {
        mended.push_back(clip_word(voice, c) + where + " starts past tick " +
                         std::to_string(song::MAX_SONG_TICKS) +
                         ", the longest song the player holds; dropped");
        continue;
      }
      if (end > song::MAX_SONG_TICKS) {
        mended.push_back(clip_word(voice, c) + where + " ran to tick " + std::to_string(end) +
                         "; cut at tick " + std::to_string(song::MAX_SONG_TICKS) +
                         ", the longest song the player holds");
        c.len = song::MAX_SONG_TICKS - c.start;
      }
      kept.push_back(std::move(c));
    }
    list = std::move(kept);
  };
  for (std::size_t v = 0; v < VOICES; ++v) mend(s.arrangement[v], v, "");
  mend(s.kept, 0, " (kept aside)");
}

}  // namespace

namespace song {

// Searches from the top for the last record with a nonzero byte. If only record 4 has one, the
// result is 5, because the blank records before it still need a place in the list.
std::size_t used_instrument_count(const std::array<InstrRecord, MAX_INSTRUMENTS>& records) {
  for (std::size_t i = MAX_INSTRUMENTS; i-- > 0;)
    if (std::any_of(records[i].begin(), records[i].end(), [](uint8_t b) { return b != 0; }))
      return i + 1;
  return 0;
}

void fix_legacy_pitch_steps(Song& s) {
  std::set<uint16_t> seen;
  for (const auto& slots : s.instr_lanes) {
    const uint16_t x = slots[0];
    // Instruments can share a pitch lane, and the set ensures that each lane is converted once.
    if (x >= s.lanes.size() || !seen.insert(x).second) continue;
    Lane& l = s.lanes[x];
    if (std::find(l.data.begin(), l.data.end(), 127) == l.data.end()) continue;
    // The fixed flags run parallel to the steps, so a list of another length is reset before it is
    // indexed.
    if (l.fixed.size() != l.data.size()) l.fixed.assign(l.data.size(), 0);
    for (std::size_t k = 0; k < l.data.size(); ++k)
      if (l.data[k] == 127) {
        // The old step value 127 stood for the song's constant pitch. It is replaced by that
        // pitch, held at 95, and marked as fixed, so the song's parameters must be loaded first.
        l.data[k] = std::min<uint8_t>(s.params.constant, 95);
        l.fixed[k] = 1;
      }
  }
}

}  // namespace song

// For callers that do not need the messages: the same repairs are made and their list is thrown
// away.
Song Song::from_save(SaveFile f) {
  std::vector<std::string> mended;
  return from_save(std::move(f), mended);
}

// Loads the saved data, then upgrades older forms, then repairs what the player could not use.
// Several steps read what earlier ones stored, so their order matters. Each repair adds a sentence
// to `mended`, which is appended to and not cleared.
Song Song::from_save(SaveFile f, std::vector<std::string>& mended) {
  Song s;
  // The records are saved as one flat list of 19 bytes each; a list that ends early leaves the
  // remaining bytes zero.
  for (std::size_t i = 0; i < MAX_INSTRUMENTS; ++i)
    for (std::size_t b = 0; b < 19 && i * 19 + b < f.instruments.size(); ++b)
      s.instruments[i][b] = f.instruments[i * 19 + b];
  take64(s.instr_glide, f.instr_glide);
  // Derives 12-bit pulse values from the record's 8-bit ones, so 0x80 becomes 0x800. Byte 9 goes
  // before byte 8. Entries the save holds itself then overwrite these, and this must happen before
  // migrate_sweep_bytes clears the source bytes.
  for (std::size_t i = 0; i < MAX_INSTRUMENTS; ++i) {
    const InstrRecord& r = s.instruments[i];
    s.instr_pw12[i] = {static_cast<uint16_t>(r[6] * 16), static_cast<uint16_t>(r[7] * 16),
                       static_cast<uint16_t>(r[9] * 16), static_cast<uint16_t>(r[8] * 16)};
  }
  take64(s.instr_pw12, f.instr_pw12);
  take64(s.instr_gt, f.instr_gt);
  take64(s.instr_fw, f.instr_fw);
  take64(s.instr_vibrato, f.instr_vibrato);
  if (f.version >= 3) take64(s.instr_vibgen, f.instr_vibgen);
  take64(s.instr_sweepgen, f.instr_sweepgen);
  take64(s.instr_rates, f.instr_rates);
  take64(s.instr_drum, f.instr_drum);
  s.speeds = std::move(f.speeds);
  for (std::size_t v = 0; v < VOICES && v < f.arrangement.size(); ++v)
    s.arrangement[v] = std::move(f.arrangement[v]);
  // A list past 64 names no instrument the song can hold.
  if (f.names.size() > MAX_INSTRUMENTS) f.names.resize(MAX_INSTRUMENTS);
  // Without saved names the list gets one empty name for each record up to the last used one,
  // which needs the instruments loaded above.
  if (!f.names.empty()) s.names = std::move(f.names);
  else s.names.assign(song::used_instrument_count(s.instruments), std::string{});
  // Must be noted before read_lanes, which moves the lanes out of the save.
  const bool legacy = f.lanes.empty();
  read_lanes(s, f);
  drop_dangling_slots(s);
  fill_lane_lengths(s);
  fill_curve_kinds(s);
  s.params = f.params;
  // A range that is empty or runs backwards is ignored.
  if (f.rec_range && (*f.rec_range)[0] < (*f.rec_range)[1]) s.rec_range = f.rec_range;
  s.loop_a = f.loop_a;
  s.loop_r = f.loop_r;
  s.loop_b = f.loop_b;
  s.loop_on = f.loop_on;
  // The sort is stable, so when several markers share a tick the one saved first is kept and the
  // rest are left out.
  std::stable_sort(f.markers.begin(), f.markers.end(),
                   [](const Marker& a, const Marker& b) { return a.tick < b.tick; });
  for (Marker& m : f.markers)
    if (s.markers.empty() || s.markers.back().tick != m.tick) s.markers.push_back(std::move(m));
  for (std::size_t l = 0; l < AUTOMATION_LANES && l < f.automation.size(); ++l)
    for (const auto& e : f.automation[l]) s.automation[l].push_back(LaneEvent::from_bytes(e));
  s.pool = std::move(f.pool);
  s.cmds = std::move(f.cmds);
  pad_commands(s);
  s.kept = std::move(f.kept);
  s.export_ = std::move(f.export_);
  if (legacy) song::fix_legacy_pitch_steps(s);
  // Runs before the steps below that look for commands by kind, because they expect the current
  // numbers.
  renumber_commands(s, f.version);
  if (f.version <= 3 && s.params.origin == 5 && s.params.arp_lane == 0 && song_has_arpeggio(s))
    s.params.arp_lane = 1;
  s.migrate_instr_vib(f.instr_vib);
  s.migrate_vibrato_bytes();
  s.migrate_sweep_bytes();
  // The repairs come last so that they also check the lanes the migrations above have just added.
  mend_lane_slots(s, mended);
  mend_command_lanes(s, mended);
  mend_clips(s, mended);
  return s;
}

// Copies the song into the newest format. Every instrument's six slots are written, so read_lanes
// can take the table whole, and the older instr_vib list is not filled because its content was
// converted on loading.
SaveFile Song::to_save() const {
  SaveFile f;
  f.version = 4;
  f.params = params;
  for (const InstrRecord& r : instruments) f.instruments.insert(f.instruments.end(), r.begin(), r.end());
  f.instr_glide.assign(instr_glide.begin(), instr_glide.end());
  f.instr_pw12.assign(instr_pw12.begin(), instr_pw12.end());
  f.instr_gt.assign(instr_gt.begin(), instr_gt.end());
  f.instr_fw.assign(instr_fw.begin(), instr_fw.end());
  f.instr_vibrato.assign(instr_vibrato.begin(), instr_vibrato.end());
  f.instr_vibgen.assign(instr_vibgen.begin(), instr_vibgen.end());
  f.instr_sweepgen.assign(instr_sweepgen.begin(), instr_sweepgen.end());
  f.instr_rates.assign(instr_rates.begin(), instr_rates.end());
  f.instr_drum.assign(instr_drum.begin(), instr_drum.end());
  f.speeds = speeds;
  f.lanes = lanes;
  for (const auto& slots : instr_lanes) f.instr_lanes.emplace_back(slots.begin(), slots.end());
  f.pool = pool;
  f.cmds = cmds;
  f.arrangement.assign(arrangement.begin(), arrangement.end());
  f.kept = kept;
  f.names = names;
  f.loop_a = loop_a;
  f.loop_r = loop_r;
  f.loop_b = loop_b;
  f.loop_on = loop_on;
  f.rec_range = rec_range;
  f.markers = markers;
  for (const auto& lane : automation) {
    auto& out = f.automation.emplace_back();
    for (const LaneEvent& e : lane) out.push_back(e.bytes());
  }
  f.export_ = export_;
  return f;
}

void Song::migrate_instr_vib(const std::vector<std::array<uint8_t, 2>>& instr_vib) {
  const uint8_t fam = origin_family();
  for (std::size_t i = 0; i < std::min(instr_vib.size(), MAX_INSTRUMENTS); ++i) {
    const auto [n, delay] = instr_vib[i];
    if (n == 0) continue;
    // The entry is a speed number counted from 1. This default stays when the number is past the
    // speed list or the pair cannot be converted.
    instr_vibrato[i] = {1, 0, 0};
    if (n > speeds.size()) continue;
    auto v = pack3::gt_vibrato(fam, speeds[n - 1][0], speeds[n - 1][1], delay);
    if (!v) continue;
    const bool follows = v->delay & 0x80;
    // The top bit of the converted delay moves to the top bit of the leg, leaving seven bits for
    // the delay. A leg of 10 with a delay of 0x85 is stored as 0x8A and 5.
    instr_vibrato[i] = {static_cast<uint8_t>(v->leg | (follows ? 0x80 : 0)), v->depth,
                        static_cast<uint8_t>(v->delay & 0x7F)};
  }
  auto convert = [&](uint8_t& kind, uint8_t& p1, uint8_t& p2) {
    if (kind != CMD_FX || p1 != 4) return;
    kind = CMD_VIB;
    // As above, the speed number counts from 1, and one that names no speed gives a vibrato of leg
    // 1 and depth 0.
    if (p2 == 0 || p2 > speeds.size()) {
      p1 = 1;
      p2 = 0;
      return;
    }
    const uint8_t L = speeds[p2 - 1][0], R = speeds[p2 - 1][1];
    // Family 2 uses the whole byte as the leg and always follows the note. In the others the low
    // seven bits plus 2 give the leg and the top bit says whether it follows, so 0x83 means a leg
    // of 5 that follows.
    const unsigned leg = fam == 2 ? L : (L & 0x7Fu) + 2;
    const bool follows = fam == 2 || (L & 0x80);
    // The leg shares its byte with the follow flag, so it must fit in seven bits; the depth
    // formula for the following form works only for R up to 15.
    if (leg < 2 || leg > 127 || (follows && R > 15)) {
      p1 = 1;
      p2 = 0;
      return;
    }
    p1 = static_cast<uint8_t>(leg | (follows ? 0x80 : 0));
    // Since 120 is 15 * 8, this gives (15 - R) * 8, so a larger R means a smaller result: 3 gives
    // 96 and 15 gives 0.
    p2 = follows ? static_cast<uint8_t>((R * 8) ^ 120) : R;
  };
  for (auto& cells : cmds)
    for (std::size_t k = 0; k + CMD_BYTES <= cells.size(); k += CMD_BYTES)
      convert(cells[k], cells[k + 1], cells[k + 2]);
  for (auto& lane : automation)
    for (LaneEvent& e : lane) convert(e.kind, e.p1, e.p2);
}

void Song::migrate_vibrato_bytes() {
  const bool family_one = origin_family() == 1;
  for (std::size_t i = 0; i < MAX_INSTRUMENTS; ++i) {
    InstrRecord& r = instruments[i];
    bool clear = (r[16] & 0x0F) == 0;
    if (!clear) {
      // There are three outcomes: no result keeps the bytes, an empty one means there is no
      // vibrato to keep, and a curve goes into slot 4. In the last case the bytes are cleared only
      // if the curve could be installed, so the setting is not lost.
      auto curve = song::vib17_curve(r[16], r[17], r[18], family_one);
      if (curve && !*curve) clear = true;
      else if (curve) clear = install_curve_rows(i, 4, (*curve)->first, (*curve)->second).has_value();
    }
    if (clear) r[16] = r[17] = r[18] = 0;
  }
}

void Song::migrate_sweep_bytes() {
  const bool family_zero = origin_family() == 0;
  for (std::size_t i = 0; i < MAX_INSTRUMENTS; ++i) {
    if (!instrument_in_use(i)) continue;
    InstrRecord& rec = instruments[i];
    // The copy keeps the old values readable while the record itself is being cleared.
    const InstrRecord old = rec;
    auto& gen = instr_sweepgen[i];
    if (old[10] & 0x10) gen[0] |= 2;
    // Copies the filter sweep only if the record still holds some of it. Without this test, a
    // record already cleared would overwrite the saved generator values with zeros.
    if (old[11] || old[12] || old[14] || (old[10] & 1) || (old[15] & 1)) {
      gen[1] = old[11];
      gen[2] = old[12];
      gen[3] = old[14];
      // Clears bits 1 and 2, then fills them from bit 0 of bytes 15 and 10. Bit 0, which says that
      // the generator is on, is left alone.
      gen[4] = static_cast<uint8_t>((gen[4] & ~6u) | ((old[15] & 1) << 1) | ((old[10] & 1) << 2));
    }
    for (std::size_t b : {6, 7, 8, 9, 11, 12, 14}) rec[b] = 0;
    rec[10] &= static_cast<uint8_t>(~0x11u);
    rec[15] &= static_cast<uint8_t>(~0x01u);
    // Turns on the pulse generator where there is a sweep speed, bit 0x10 of byte 15 is clear and
    // the generator is still off. The speed comes from the 12-bit values, so clearing bytes 6 to 9
    // does not affect it.
    if (!(rec[15] & 0x10) && (instr_pw12[i][2] & 0xFFF) && !(gen[0] & 1)) {
      gen[0] |= 1;
      (void)regen_sweep(i, 2, family_zero);
    }
    // The same for the filter in slot 3, where either a nonzero third value or bit 2 of the flags
    // counts as a sweep.
    if (!(rec[15] & 0x20) && (gen[3] != 0 || (gen[4] & 4)) && !(gen[4] & 1)) {
      gen[4] |= 1;
      (void)regen_sweep(i, 3, family_zero);
    }
  }
}
