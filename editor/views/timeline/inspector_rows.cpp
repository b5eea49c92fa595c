// The Inspector's rows: what is inspected, its title, and the rows of picked commands, notes and
// instruments, read from the song through the store each frame.
#include "views/timeline/inspector.h"

#include "views/timeline/timeline.h"

#include "sidcore/song/song_types.h"

#include <algorithm>
#include <cstdio>

namespace timeline {

namespace {

using lib::PartKind;
using Kind = InspectorRow::Kind;

// Only a count of 1 stays singular, so 0 gives "0 notes". The "s" is simply appended, so the word
// must form its plural that way.
std::string plural(std::size_t n, const char* word) {
  return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}

InspectorRow header(std::string text) {
  InspectorRow r;
  r.kind = Kind::Header;
  r.text = std::move(text);
  return r;
}

// The mask keeps the text at two digits: 10 gives "0A", and 256 would wrap to "00".
std::string hex2(std::size_t i) {
  char b[8];
  std::snprintf(b, sizeof b, "%02zX", i & 0xFF);
  return b;
}

// ---- Commands

struct Part {
  // One editable piece of a command. For a Plain part, index 0 means p1 and any other means p2;
  // for a SwgOffset it is the zero-based place of a three-bit field. part_value reads it and the
  // row's target carries it on to the edit.
  PartKind kind;
  uint64_t index;
  std::string name;
  bool hex = false;
};

// An empty list means that the kind has no value to edit here; command_inspector_rows then shows a
// note in place of value rows.
std::vector<Part> parts_of(uint8_t kind) {
  const auto plain = [](uint64_t op, const char* name, bool hex = false) {
    return Part{PartKind::Plain, op, name, hex};
  };
  switch (kind) {
    case CMD_TMP: return {plain(0, "frames/tick")};
    case CMD_VOL: return {plain(0, "volume", true)};
    case CMD_FLT: return {plain(0, "res+routing", true), plain(1, "mode")};
    case CMD_MRK: return {plain(0, "event id")};
    case CMD_SWG: {
      std::vector<Part> p{{PartKind::SwgSteps, 0, "steps"}};
      // The label counts from 1 and the index from 0, since part_value shifts by 3 x index.
      for (uint64_t n = 1; n <= 4; ++n) p.push_back({PartKind::SwgOffset, n - 1, "+frames " + std::to_string(n)});
      return p;
    }
    case CMD_ADS: return {plain(0, "AD", true), plain(1, "SR", true)};
    case CMD_CTO: return {plain(0, "cutoff")};
    case CMD_AD: return {plain(0, "AD", true)};
    case CMD_SR: return {plain(0, "SR", true)};
    case CMD_FX: return {plain(0, "kind"), plain(1, "speed")};
    case CMD_FRT: return {plain(0, "routing mask", true)};
    case CMD_VIB: return {{PartKind::VibLeg, 0, "leg"}, {PartKind::VibDepth, 0, "depth"}, {PartKind::VibFollows, 0, "follows"}};
    case CMD_BND: return {{PartKind::BndSemitones, 0, "semitones"}, {PartKind::BndFine, 0, "fine"}};
    default: return {};
  }
}

// The cycle length is the high four bits of p2, held to 1..4: 0x0F gives 1, 0x35 gives 3 and 0x90
// gives 4.
uint32_t swing_cycle(uint8_t p2) { return p2 < 16 ? 1u : std::min(uint32_t(p2 / 16), 4u); }

int32_t part_value(const Part& part, const lib::PickedCommand& c) {
  switch (part.kind) {
    case PartKind::Plain: return part.index == 0 ? c.p1 : c.p2;
    // p1 carries two parts: the low seven bits are the leg and bit 7 is the follows flag. 0x86
    // reads as leg 6 with follows on.
    case PartKind::VibLeg: return c.p1 & 0x7F;
    case PartKind::VibDepth: return c.p2;
    case PartKind::VibFollows: return (c.p1 >> 7) & 1;
    case PartKind::SwgSteps: return int32_t(swing_cycle(c.p2));
    // The offsets lie three bits apart from the bottom of the 16-bit word p2:p1. With p2 = 0x21
    // and p1 = 0x53 the word is 0x2153, which gives 3, 2, 5 and 0. The fourth ends at bit 11, just
    // below the cycle length in the top four bits.
    case PartKind::SwgOffset: return ((c.p2 << 8 | c.p1) >> (3 * part.index)) & 7;
    // The byte is read as signed, so 0xFE shows as -2; this is why the row's range is -128..127.
    case PartKind::BndSemitones: return int8_t(c.p1);
    case PartKind::BndFine: return c.p2;
  }
  return 0;
}

}  // namespace

// Groups the found commands by kind and gives each kind a header followed by one row per part.
// Rows are appended, so whatever the caller already put in `rows` stays above them.
std::size_t command_inspector_rows(std::span<const lib::CommandPlace> places, std::vector<InspectorRow>& rows) {
  std::vector<lib::PickedCommand> picked = lib::picked_commands(places);
  // Empty places come out here, so the returned count can be smaller than the number of places
  // passed in.
  std::erase_if(picked, [](const lib::PickedCommand& c) { return c.kind == 0; });
  std::vector<uint8_t> kinds;
  for (const auto& c : picked) kinds.push_back(c.kind);
  // unique drops only neighbouring repeats, so the sort has to come first. It also makes the
  // groups run by kind number and not by the order of picking.
  std::sort(kinds.begin(), kinds.end());
  kinds.erase(std::unique(kinds.begin(), kinds.end()), kinds.end());
  for (uint8_t kind : kinds) {
    std::vector<lib::PickedCommand> of;
    for (const auto& c : picked)
      if (c.kind == kind) of.push_back(c);
    // Kinds above 16 get a fixed text and are not passed to command_mnemonic.
    std::string head = kind > 16 ? "???" : command_mnemonic(kind);
    if (of.size() > 1) head += " x" + std::to_string(of.size());
    rows.push_back(header(head));
    const std::vector<Part> parts = parts_of(kind);
    if (parts.empty()) {
      InspectorRow n;
      n.kind = Kind::Note;
      n.text = "picked from its list, in the clip editor's gutter";
      rows.push_back(std::move(n));
      continue;
    }
    // The longest cycle in the group decides which swing offset rows appear. With cycles of 2 and
    // 3, offsets 1 to 3 are shown and the fourth is left out; the command with the shorter cycle
    // still gives a value for the third.
    uint32_t longest = 1;
    for (const auto& c : of) longest = std::max(longest, swing_cycle(c.p2));
    // Depth stops at 127 only when every vibrato of the group has the follows bit; a single one
    // without it opens the row to 255.
    const bool all_follow = std::all_of(of.begin(), of.end(), [](const auto& c) { return (c.p1 & 0x80) != 0; });
    for (const Part& part : parts) {
      if (part.kind == PartKind::SwgOffset && part.index + 1 > longest) continue;
      InspectorRow r;
      r.kind = part.kind == PartKind::VibFollows ? Kind::Toggle : Kind::Value;
      r.text = part.name;
      r.target.kind = InspectorTarget::Kind::Commands;
      r.target.part = part.kind;
      r.target.part_index = part.index;
      r.target.command_kind = kind;
      // Values and places grow together, so entry k of both belongs to the same command.
      for (const auto& c : of) {
        r.values.push_back(part_value(part, c));
        r.target.places.push_back(c.place);
      }
      r.hex = part.hex;
      switch (part.kind) {
        case PartKind::Plain: {
          // One row has one range, taken with the p1 of the group's first command.
          const auto [lo, hi] = lib::operand_range(kind, uint8_t(part.index), of.front().p1);
          r.min = lo;
          r.max = hi;
          break;
        }
        case PartKind::VibLeg: r.min = 2, r.max = 127; break;
        case PartKind::VibDepth: r.min = 0, r.max = all_follow ? 127 : 255; break;
        case PartKind::VibFollows: r.min = 0, r.max = 1; break;
        case PartKind::SwgSteps: r.min = 1, r.max = 4; break;
        case PartKind::SwgOffset: r.min = 0, r.max = 7; break;
        case PartKind::BndSemitones: r.min = -128, r.max = 127, r.is_signed = true; break;
        case PartKind::BndFine: r.min = 0, r.max = 255; break;
      }
      rows.push_back(std::move(r));
    }
  }
  return picked.size();
}

// Turns mark ids into command places, skipping those that cannot name one. Id 14 is step 3, row 2:
// the global lane at three ticks after the window's start.
std::vector<lib::CommandPlace> picked_command_places(std::span<const uint64_t> mark_ids,
                                                     const lib::PatternWindow& window, std::size_t voice) {
  std::vector<lib::CommandPlace> out;
  for (uint64_t id : mark_ids) {
    const uint64_t step = id / 4, row = id % 4;
    // A step past the window's end has no place in this clip, and row 3 holds velocities.
    if (step >= window.steps || row == 3) continue;
    if (row == 0) {
      // Cells are addressed by pattern step, so the window's offset into the pattern is added;
      // lanes below use song ticks instead.
      out.push_back(lib::CommandPlace::cell(window.pattern, window.first + step));
      continue;
    }
    // The sum is made in 64 bits so that it cannot wrap before the test against 65535, the last
    // tick a lane event can hold.
    const uint64_t tick = uint64_t(window.start) + step;
    if (tick > 65535) continue;
    out.push_back(lib::CommandPlace::lane(row == 1 ? voice : 3, tick));
  }
  return out;
}

// Adds a header, a velocity row and an instrument row, all for the same steps. Without a matching
// note it adds nothing and returns 0, which inspector_content uses to choose the title.
std::size_t note_inspector_rows(std::span<const uint64_t> note_ids, const lib::PatternWindow& window,
                                std::vector<InspectorRow>& rows) {
  const std::vector<uint64_t> steps = lib::picked_note_steps(note_ids, window.first, window.pattern);
  if (steps.empty()) return 0;
  rows.push_back(header(steps.size() == 1 ? "Note" : std::to_string(steps.size()) + " notes"));
  const std::vector<lib::NoteValues> values = lib::note_velocities_and_instruments(steps, window.pattern);
  InspectorRow vel;
  vel.kind = Kind::Value;
  vel.text = "velocity";
  vel.target.kind = InspectorTarget::Kind::NoteVelocities;
  vel.target.pattern = window.pattern;
  vel.target.steps = steps;
  vel.min = 1;
  vel.max = 15;
  InspectorRow instr;
  instr.kind = Kind::InstrumentPick;
  // The instrument row copies the velocity row's pattern and steps, so this must follow their
  // filling; only the target kind differs.
  instr.target = vel.target;
  instr.target.kind = InspectorTarget::Kind::NoteInstruments;
  for (const lib::NoteValues& v : values) {
    vel.values.push_back(v.velocity);
    instr.values.push_back(v.instrument);
  }
  rows.push_back(std::move(vel));
  rows.push_back(std::move(instr));
  return steps.size();
}

// With picks 0b1011, open 1 and count 3 the result is 0 and 1, as 3 is not below the count. With
// open 2, which is not picked, it is 2 alone.
std::vector<uint64_t> inspected_instruments(uint64_t open, uint64_t picks, std::size_t count) {
  // The picks are a 64-bit mask, and shifting it by 64 or more is undefined.
  count = std::min<std::size_t>(count, 64);
  std::vector<uint64_t> out;
  if (open < 64 && (picks >> open) & 1)
    for (uint64_t i = 0; i < count; ++i)
      if ((picks >> i) & 1) out.push_back(i);
  // Also reached when the open instrument is picked but no picked one lies below `count`, so the
  // result is never empty.
  if (out.empty()) out.push_back(open);
  return out;
}

// Builds the rows in fixed sections. A field's row appears only when at least one of the
// instruments has a value for it, and its target names just those instruments.
void instrument_inspector_rows(std::span<const uint64_t> instruments,
                               const std::optional<std::pair<std::vector<uint64_t>, uint8_t>>* pending_gate_lead,
                               std::vector<InspectorRow>& rows) {
  using F = lib::InstrumentField;
  const std::optional<lib::InspectorSongRules> rules = lib::inspector_song_rules();
  // Without song rules not even the section headers are added.
  if (!rules) return;
  const auto row = [&](F field, const char* label, int32_t min, int32_t max, bool hex, bool toggle,
                       uint8_t sweep_kind = 0, uint8_t sweep_index = 0) {
    const auto pairs = lib::instrument_row_values(field, sweep_kind, sweep_index, instruments);
    if (pairs.empty()) return;
    InspectorRow r;
    r.kind = toggle ? Kind::Toggle : Kind::Value;
    r.text = label;
    r.min = min;
    r.max = max;
    r.hex = hex;
    r.target.kind = InspectorTarget::Kind::InstrumentField;
    r.target.field = field;
    r.target.sweep_kind = sweep_kind;
    r.target.sweep_index = sweep_index;
    for (auto [i, v] : pairs) {
      // An instrument named in the pending change shows the waiting value instead of the stored
      // one, so the row follows the pointer before the song is edited.
      if (field == F::GateLead && pending_gate_lead && *pending_gate_lead &&
          std::count((*pending_gate_lead)->first.begin(), (*pending_gate_lead)->first.end(), uint64_t(i)))
        v = (*pending_gate_lead)->second;
      r.target.instruments.push_back(i);
      // Any nonzero value counts as on, so two instruments holding 1 and 2 do not make a toggle
      // look mixed.
      r.values.push_back(toggle ? int32_t(v != 0) : v);
    }
    rows.push_back(std::move(r));
  };
  rows.push_back(header("Envelope"));
  row(F::Attack, "attack", 0, 15, true, false);
  row(F::Decay, "decay", 0, 15, true, false);
  row(F::Sustain, "sustain", 0, 15, true, false);
  row(F::Release, "release", 0, 15, true, false);
  if (rules->hard_restart) row(F::HardRestart, "Hard restart", 0, 1, false, true);
  row(F::ReAttack, "Re-attack", 0, 1, false, true);
  rows.push_back(header("Instrument"));
  row(F::GateLead, "gate lead", 0, 15, false, false);
  row(F::PitchAccumulates, "Pitch accumulates", 0, 1, false, true);
  if (rules->arp_holds_row) row(F::ArpHolds, "Arp holds through gate-off", 0, 1, false, true);
  row(F::RoutesFilter, "Routes filter", 0, 1, false, true);
  row(F::Percussive, "Percussive", 0, 1, false, true);
  rows.push_back(header("Vibrato"));
  row(F::Glide, "glide", 0, 255, false, false);
  row(F::VibRate, "rate", 2, 127, false, false);
  // The limit is asked for the whole selection, since the row sets one depth for all of them.
  row(F::VibDepth, "depth", 0, lib::vibrato_depth_limited(instruments) ? 127 : 255, false, false);
  row(F::VibDelay, "delay", 0, 127, false, false);
  row(F::GenRate, "generator rate", 2, 127, false, false);
  row(F::GenDepth, "generator depth", 0, 255, false, false);
  row(F::GenDelay, "generator delay", 0, 127, false, false);
  row(F::GenRamp, "generator ramp", 0, 255, false, false);
  static constexpr const char* kSweep[4] = {"min", "max", "rate", "start"};
  // Sweep kind 2 is pulse, with values up to 4095; kind 3 is filter, with values up to 255.
  for (uint8_t kind : {uint8_t(2), uint8_t(3)}) {
    // Remembers where the header goes, so that it can be taken off again when none of the four
    // rows was added.
    const std::size_t at = rows.size();
    rows.push_back(header(kind == 2 ? "Pulse sweep" : "Filter sweep"));
    for (uint8_t i = 0; i < 4; ++i) row(F::Sweep, kSweep[i], 0, kind == 2 ? 4095 : 255, true, false, kind, i);
    if (rows.size() == at + 1) rows.pop_back();  // a sweep header that no row follows
  }
}

std::string instrument_pick_label(std::size_t i, std::span<const std::string> names) {
  std::string s = hex2(i);
  if (i < names.size() && !names[i].empty()) s += ": " + names[i];
  return s;
}

// Picks the source of the rows by focus and words the title from what was really found. It only
// reads; edits come back through the drawing side.
InspectorContent inspector_content(const InspectorInputs& in) {
  InspectorContent c;
  switch (InspectorFocus(in.focus)) {
    case InspectorFocus::Timeline: {
      if (in.lane_events.empty()) {
        c.title = "Nothing picked here";
        break;
      }
      std::vector<lib::CommandPlace> places;
      for (const LaneEventRef& e : in.lane_events) places.push_back(lib::CommandPlace::lane(e.lane, e.tick));
      // The title counts the commands found, not the picks, so a pick whose event has gone is not
      // counted.
      const std::size_t n = command_inspector_rows(places, c.rows);
      c.title = plural(n, "automation lane event");
      break;
    }
    case InspectorFocus::ClipNotes:
    case InspectorFocus::ClipCommands: {
      if (!in.clip) {
        c.title = "Nothing picked here";
        break;
      }
      const std::optional<lib::PatternWindow> w = lib::pattern_window(in.clip->first, in.clip->second);
      if (!w) {
        c.title = "Nothing picked";
        break;
      }
      // Notes are added before commands, and the title names them in the same order.
      const std::size_t n = note_inspector_rows(in.note_ids, *w, c.rows);
      const std::size_t m = command_inspector_rows(picked_command_places(in.mark_ids, *w, in.clip->first), c.rows);
      if (n > 0 && m > 0) c.title = plural(n, "note") + ", " + plural(m, "command");
      else if (n > 0) c.title = plural(n, "note");
      else if (m > 0) c.title = plural(m, "command");
      else c.title = "Nothing picked in the clip editor";
      break;
    }
    case InspectorFocus::Instruments: {
      const std::vector<std::string> names = lib::instrument_names();
      const std::vector<uint64_t> list = inspected_instruments(in.open_instrument, in.instrument_picks, names.size());
      // Without a song the label stays empty, so the title does not show a number for an
      // instrument that does not exist.
      const bool have_song = lib::inspector_song_rules().has_value();
      const auto label = [&](uint64_t i) {
        if (!have_song) return std::string();
        std::string s = hex2(i);
        if (i < names.size() && !names[i].empty()) s += " " + names[i];
        return s;
      };
      if (list.size() == 1) {
        c.title = "Instrument " + label(list.front());
      } else {
        c.title = std::to_string(list.size()) + " instruments: ";
        for (std::size_t k = 0; k < list.size(); ++k) c.title += (k ? ", " : "") + label(list[k]);
      }
      instrument_inspector_rows(list, in.pending_gate_lead, c.rows);
      break;
    }
    // The clip list has no rows of its own and lands here, as does any focus number outside the
    // enum.
    default: c.title = "Nothing picked here"; break;
  }
  return c;
}

}  // namespace timeline
