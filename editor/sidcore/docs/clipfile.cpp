/*
 * Turns clips of a song into a JSON text for the clipboard and reads such a text back. Writing
 * gathers the steps and command cells each clip shows, then either strips every reference to the
 * song's speed rows and programs or sends the instruments, programs and speed rows they use along.
 * Reading peels off a code fence, parses, and tests the result before a caller gets it, bringing
 * old command numbers up to date on the way. Both directions share one layout: four bytes a step,
 * three bytes a command cell, one cell for each step.
 */
#include "sidcore/docs/clipfile.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>

#include "sidcore/files/json_text.h"
#include "sidcore/files/json_write.h"
#include "sidcore/files/read_value.h"
#include "sidcore/files/writer.h"
#include "sidcore/song/song_clip_util.h"

namespace clipfile {

namespace {

// Indexed by slot number, so the order is part of the format: collect files vibrato programs under
// 4 and arp programs under 5. An index must be at most 5, which tested checks before it looks a
// name up.
constexpr const char* SLOT_NAMES[] = {"pitch", "waveform", "pulse", "filter", "vibrato", "arp"};

void bytes(std::string& out, const std::vector<uint8_t>& v) {
  out += '[';
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (i) out += ',';
    json::write_uint(out, v[i]);
  }
  out += ']';
}

// A plain copy names nothing of its song: speed-row glides and program operands go.
void clean(std::vector<uint8_t>& steps, std::vector<uint8_t>& cells) {
  // A step is note, flags, instrument and glide operand. The bound i + 4 leaves a trailing part of
  // a step alone instead of reading past the end. The instrument number stays even in a plain
  // copy.
  for (std::size_t i = 0; i + 4 <= steps.size(); i += 4)
    if ((steps[i + 1] & PatternStep::GLIDE_SPEED) && steps[i + 3] != 0) {
      // Both glide bits and the operand go together, so no glide is left pointing at a speed row
      // of another song; the step's other flags and its note stay.
      steps[i + 1] &= static_cast<uint8_t>(~(PatternStep::GLIDE | PatternStep::GLIDE_SPEED));
      steps[i + 3] = 0;
    }
  for (std::size_t i = 0; i + 3 <= cells.size(); i += 3) {
    uint8_t k = cells[i];
    // Which operand holds the reference depends on the command: the first for CMD_VBC and CMD_ARP,
    // the second for CMD_FX and CMD_RPT. A zero there refers to nothing, so such a cell is kept
    // whole.
    bool p1 = (k == CMD_VBC || k == CMD_ARP) && cells[i + 1] != 0;
    bool p2 = (k == CMD_FX || k == CMD_RPT) && cells[i + 2] != 0;
    if (p1 || p2) cells[i] = cells[i + 1] = cells[i + 2] = 0;
  }
}

// What the copied clips refer to, by number. Sets and a map keep each number once and in ascending
// order, so a speed row used by ten clips is written one time.
struct Uses {
  std::set<uint8_t> instruments;
  std::set<uint8_t> speeds;
  std::map<uint16_t, uint8_t> lanes;  // lane -> slot; a later cell's slot wins
};

// Must look at the same operands as clean: a reference known to only one of them would be left
// dangling in a plain copy or missing from a full one.
void collect(const CopiedClip& c, Uses& u) {
  for (std::size_t i = 0; i + 4 <= c.steps.size(); i += 4) {
    uint8_t note = c.steps[i];
    if (note >= 1 && note <= PatternStep::NOTE_MAX) u.instruments.insert(c.steps[i + 2]);
    if ((c.steps[i + 1] & PatternStep::GLIDE_SPEED) && c.steps[i + 3] != 0)
      u.speeds.insert(c.steps[i + 3]);
  }
  for (std::size_t i = 0; i + 3 <= c.cmds.size(); i += 3) {
    uint8_t k = c.cmds[i], p1 = c.cmds[i + 1], p2 = c.cmds[i + 2];
    if (k == CMD_FX && p2 != 0) u.speeds.insert(p2);
    if (k == CMD_VBC && p1 != 0) u.lanes[p1] = 4;
    if (k == CMD_ARP && p1 != 0) u.lanes[p1] = 5;
    // CMD_RPT names its slot itself in the first operand, where the two commands above imply
    // theirs.
    if (k == CMD_RPT && p2 != 0) u.lanes[p2] = p1;
  }
}

// Writes the comma before its key, so it can only follow an earlier member of the object. An empty
// list writes nothing at all, and the key is absent from the text.
template <class T, class F>
void list_block(std::string& out, const char* key, const std::vector<T>& items, F write_item) {
  if (items.empty()) return;
  out += ",\n  \"";
  out += key;
  out += "\": [\n";
  for (std::size_t i = 0; i < items.size(); ++i) {
    out += "    ";
    write_item(out, items[i]);
    if (i + 1 < items.size()) out += ",\n";
  }
  out += "\n  ]";
}

std::string text_of(const Clips& c) {
  // The version is fixed text here and isn't taken from c. A new format version has to be changed
  // here, in write_clips and in tested together.
  std::string out = "{\n  \"sidclips\": 1,\n  \"version\": 4,\n  \"clips\": [\n";
  for (std::size_t i = 0; i < c.clips.size(); ++i) {
    const CopiedClip& k = c.clips[i];
    out += "    {\"voice\": " + std::to_string(k.voice) + ", \"start\": " +
           std::to_string(k.start) + ", \"transpose\": " + std::to_string(k.transpose) +
           ", \"name\": ";
    json::write_string(out, k.name);
    out += ",\n     \"steps\": ";
    bytes(out, k.steps);
    out += ",\n     \"cmds\": ";
    bytes(out, k.cmds);
    out += i + 1 < c.clips.size() ? "},\n" : "}\n";
  }
  if (c.clips.empty()) out += "\n";
  out += "  ]";
  list_block(out, "instruments", c.instruments, [](std::string& o, const CopiedInstr& x) {
    o += "{\"number\":" + std::to_string(x.number);
    json::write_fields(o, x.instr, false);
    o += '}';
  });
  list_block(out, "lanes", c.lanes, [](std::string& o, const CopiedLane& x) {
    o += "{\"number\":" + std::to_string(x.number) + ",\"slot\":" + std::to_string(x.slot);
    json::write_fields(o, x.lane, false);
    o += '}';
  });
  list_block(out, "speeds", c.speeds, [](std::string& o, const CopiedSpeed& x) {
    o += "{\"number\":" + std::to_string(x.number) + ",\"speed\":[" +
         std::to_string(x.speed[0]) + "," + std::to_string(x.speed[1]) + "]}";
  });
  out += "\n}\n";
  return out;
}

std::string_view trim(std::string_view s) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

// Text posted inside a Markdown code fence reads as the bare text.
std::string_view unfence(std::string_view s) {
  // Trimming first lets the fence be found at the very start and end. The longer opening is tried
  // first, since taking only the three backticks would leave "json" in front of the brace.
  s = trim(s);
  if (s.size() >= 7 && s.substr(0, 7) == "```json")
    s.remove_prefix(7);
  else if (s.size() >= 3 && s.substr(0, 3) == "```")
    s.remove_prefix(3);
  if (s.size() >= 3 && s.substr(s.size() - 3) == "```") s.remove_suffix(3);
  return trim(s);
}

// Gives the end of a sentence that tested begins with the slot and number, or nothing when the
// program is sound. Rows make it a curve, which slots 2 to 4 take; otherwise it is a table, which
// slot 4 alone refuses.
std::optional<std::string> lane_fault(const CopiedLane& c) {
  const Lane& l = c.lane;
  if (!l.rows.empty()) {
    if (c.slot < 2 || c.slot > 4) return "is a curve; that slot takes a table";
    if (l.kind != 0 && l.kind != c.slot) return "is a curve made for another slot";
    if (l.rows.size() > 255 || l.repeat >= l.rows.size()) return "has a loop outside its rows";
    if ((!l.ctl.empty() && l.ctl.size() != l.rows.size()) ||
        (!l.routes.empty() && l.routes.size() != l.rows.size()))
      return "has filter control for another number of rows";
    return std::nullopt;
  }
  if (c.slot == 4) return "is a table; that slot takes a curve";
  // The end is the last step itself, not one past it: with 4 steps, start 0, repeat 2, end 3
  // passes and end 4 does not. A table with no steps fails here too.
  if (!(l.start <= l.repeat && l.repeat <= l.end && l.end < l.data.size()))
    return "has a loop outside its steps";
  if (!l.fixed.empty() && l.fixed.size() != l.data.size())
    return "has fixed-note flags for another number of steps";
  if (!l.ctl.empty() && l.ctl.size() != l.data.size())
    return "has filter control for another number of steps";
  return std::nullopt;
}

// Command kinds of numbering 0 and 1 in numbering 4; 0 drops the cell.
uint8_t renumbered(uint8_t k) {
  // Kinds 12 to 20 move down by five in the default case, so 12 becomes 7 and 20 becomes 15.
  if (k <= 3 || k > 20) return k;
  switch (k) {
    case 5: return 4;
    case 6: return 5;
    case 10: return 6;
    case 4: case 7: case 8: case 9: case 11: return 0;
    default: return static_cast<uint8_t>(k - 5);
  }
}

// The version is tested first, so a newer text is answered with advice to update and not called
// damaged by the checks below.
morvane::Result<Clips> tested(Clips c) {
  if (c.sidclips >= 2 || c.version >= 5)
    return morvane::fail("clips copied from a newer Morvane; update this one to paste them");
  if (c.clips.empty()) return morvane::fail("the text holds no clips");
  for (const CopiedClip& k : c.clips) {
    // Eight step bytes are two steps and need exactly six command bytes, or none at all.
    bool steps_ok = !k.steps.empty() && k.steps.size() % 4 == 0;
    bool cmds_ok = k.cmds.empty() || k.cmds.size() == k.steps.size() / 4 * 3;
    if (!steps_ok || !cmds_ok || k.voice > 2)
      return morvane::fail(
          "damaged clips: a clip's steps, commands or voice are not what a clip can hold");
  }
  for (const CopiedInstr& i : c.instruments)
    if (auto ok = Song::check_lanes(i.instr); !ok) {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%02X", i.number);
      return morvane::fail("instrument " + std::string(hex) + ": " + ok.error());
    }
  for (const CopiedLane& l : c.lanes) {
    if (l.slot > 5) return morvane::fail("damaged clips: a program for no instrument slot");
    if (auto why = lane_fault(l))
      return morvane::fail("the " + std::string(SLOT_NAMES[l.slot]) + " program " +
                           std::to_string(l.number) + ": " + *why);
  }
  if (c.version <= 1)
    for (CopiedClip& k : c.clips)
      for (std::size_t i = 0; i + 3 <= k.cmds.size(); i += 3) {
        // An empty cell is skipped because renumbered gives 0 for it as well, which would wipe its
        // operands as if its command had been dropped.
        if (k.cmds[i] == 0) continue;
        uint8_t n = renumbered(k.cmds[i]);
        if (n == 0)
          k.cmds[i] = k.cmds[i + 1] = k.cmds[i + 2] = 0;
        else
          k.cmds[i] = n;
      }
  // Set only after the loop, which decides by the version the text came with.
  c.version = 4;
  return c;
}

}  // namespace

std::string write_clips(const Song& song, const std::vector<std::pair<std::size_t, ClipInst>>& pairs,
                        bool with_uses) {
  Clips c;
  c.sidclips = 1;
  c.version = 4;
  // Voices and starts are written relative to the lowest of each: clips on voices 1 and 2 starting
  // at 64 and 96 become 0 at 0 and 1 at 32.
  std::size_t low_voice = SIZE_MAX;
  uint32_t first = UINT32_MAX;
  for (const auto& [voice, clip] : pairs) {
    low_voice = std::min(low_voice, voice);
    first = std::min(first, clip.start);
  }
  Uses uses;
  for (const auto& [voice, clip] : pairs) {
    if (clip.seq >= song.pattern_count()) continue;
    // What the clip shows: a clip that runs past its pattern's end shows empty steps there,
    // and a copy of no steps would be text the reader refuses.
    Song::Window w = song_clip::padded_window(song, clip);
    if (!with_uses) clean(w.steps, w.cells);
    CopiedClip k{voice - low_voice, clip.start - first, clip.transpose, clip.name,
                 std::move(w.steps), std::move(w.cells)};
    // Reads the steps from k, as w's were moved into it, and has to come before k itself is moved
    // away.
    if (with_uses) collect(k, uses);
    c.clips.push_back(std::move(k));
  }
  for (uint8_t n : uses.instruments)
    if (auto d = song.instrument_data(n)) c.instruments.push_back({n, std::move(*d)});
  for (const auto& [n, slot] : uses.lanes)
    if (n < song.lanes.size()) c.lanes.push_back({n, slot, song.lanes[n]});
  // Speed rows are numbered from 1, so row 3 is speeds[2], while a program's number is its index
  // in lanes. Numbers the song doesn't hold are left out.
  for (uint8_t n : uses.speeds)
    if (n >= 1 && n <= song.speeds.size()) c.speeds.push_back({n, song.speeds[n - 1]});
  return text_of(c);
}

// No value means the text isn't clips at all and the caller may treat it as something else; a
// refusal means it is clips that can't be used.
std::optional<morvane::Result<Clips>> read_clips(std::string_view text) {
  std::string_view body = unfence(text);
  auto value = json::parse_json_value(body);
  if (!value) {
    // A text that doesn't parse counts as clips only if it ran out early, opens with a brace and
    // already names "sidclips".
    bool cut = value.error().is_eof() && !body.empty() && body.front() == '{' &&
               body.find("\"sidclips\"") != std::string_view::npos;
    if (cut)
      return morvane::Result<Clips>(
          morvane::fail("the text stops before the clips do, its last lines missing"));
    return std::nullopt;
  }
  if (!value->is_object() || !value->contains("sidclips")) return std::nullopt;
  auto clips = read_clips_value(std::move(*value));
  if (!clips) return morvane::Result<Clips>(morvane::fail("damaged clips: " + clips.error()));
  return tested(std::move(*clips));
}

}  // namespace clipfile
