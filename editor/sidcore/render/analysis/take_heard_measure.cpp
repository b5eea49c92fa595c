/*
 * Prepares two songs that differ only in their commands, so that a difference between their runs
 * can be put down to a command. probe_note picks the note, test_songs lays out the probes once as
 * lists of notes and commands and writes them into two copies of the song, and build_image packs a
 * copy for the player. Each probe starts on a beat, and the step cursor moves on after each one,
 * so the order of the blocks fixes the step numbers. The events and kinds returned describe both
 * songs.
 */
#include "sidcore/render/analysis/take_heard_measure.h"

#include <algorithm>
#include <array>
#include <map>

namespace takeheard {
namespace {

constexpr uint32_t kPatternSteps = 255;

struct NoteAt {
  uint32_t step = 0;
  PatternStep cell;
};
struct CommandAt {
  uint32_t step = 0;
  PatternCommand cell;
};

}  // namespace

uint8_t probe_note(const Song& song, std::size_t voice, uint8_t instrument) {
  std::map<uint8_t, uint32_t> counts;
  if (voice < VOICES) {
    const uint32_t last = std::min<uint32_t>(song.end_tick(), 4000);
    for (const VisibleSpan& span : song.visible_spans(voice)) {
      const ClipInst& clip = song.arrangement[voice][span.clip];
      if (clip.seq >= song.pattern_count()) continue;
      // Steps from tick 4000 or the song's end on are left out; a span that starts later gives an
      // empty loop.
      const uint32_t end = std::min(span.tick + span.len, last);
      for (uint32_t t = span.tick; t < end; ++t) {
        const auto cell = song.pattern_step(clip.seq, span.step + (t - span.tick));
        if (!cell) break;
        if (cell->note < 1 || cell->note > PatternStep::NOTE_MAX) continue;
        // Tied and gliding notes are not counted, only notes that start afresh.
        if (cell->flags & (PatternStep::TIE | PatternStep::GLIDE)) continue;
        if (cell->instr != instrument) continue;
        // The transpose byte is signed: 254 means -2, so note 40 counts as 38.
        const int raised = int(cell->note) + int(int8_t(clip.transpose));
        ++counts[uint8_t(std::clamp(raised, 1, int(PatternStep::NOTE_MAX)))];
      }
    }
  }
  uint8_t best = 49;
  uint32_t most = 0;
  for (const auto& [note, n] : counts)  // ascending: a later note with an equal count wins
    if (n >= most) best = note, most = n;
  return best;
}

TestSongs test_songs(const Song& song, std::size_t voice, uint8_t note, uint8_t instrument,
                     uint16_t stick_vibrato, bool note_delays) {
  const uint32_t b = std::max<uint32_t>(song.params.beat_ticks, 1);
  // Unlike b, which only aligns, d is at least 2, so that a command two steps into a note comes
  // before the release at 2 * d.
  const uint32_t d = std::max<uint32_t>(song.params.beat_ticks, 2);
  const uint32_t D = 4 * d;
  TestSongs out;
  std::vector<NoteAt> notes;
  std::vector<CommandAt> commands;
  uint32_t at = 16;
  // Rounds up to a multiple of b: from 16 with three ticks a beat it gives 18, with four it stays
  // at 16.
  auto next_beat = [&] { return (at + b - 1) / b * b; };
  // Adds to both lists at once, which keeps their indexes equal, and returns the index so that a
  // release can name the note it ends.
  auto watch = [&](uint32_t step, uint8_t type, uint64_t kind, uint8_t delay = 0, uint64_t of = 0) {
    ProbeEvent e;
    e.source = 0;
    e.kind = delay;
    e.when = step;
    e.voice = voice;
    e.type = type;
    out.events.push_back(e);
    out.kinds.push_back({kind, of});
    return out.events.size() - 1;
  };
  const PatternStep on{note, 0, instrument, 0};
  const PatternStep off{PatternStep::NOTE_OFF, 0, 0, 0};

  // A command a beat into a held note, measured against the same note without it.
  const std::array<std::pair<PatternCommand, uint64_t>, 2> probes = {{
      {{CMD_VIB, uint8_t(stick_vibrato >> 8), uint8_t(stick_vibrato & 0xFF)}, ProbeKind::vib},
      {{CMD_BND, 1, 0}, ProbeKind::bnd},
  }};
  for (const auto& [command, kind] : probes) {
    for (int i = 0; i < 4; ++i) {
      const uint32_t s = next_beat();
      notes.push_back({s, on});
      notes.push_back({s + 2 * d, off});
      commands.push_back({s + 2, command});
      // Only the command's step is watched here; the note and its release get no event.
      watch(s + 2, 3, kind);
      at = s + D;
    }
  }
  // Notes of several lengths, every second one delayed a frame when delays are asked for.
  for (const uint32_t g : {d, 2 * d, D}) {
    // The max keeps a note at least one step long: with d at 2 the lengths are 1 and 1, then 1 and
    // 2, then 2 and 4.
    for (const uint32_t length : {std::max<uint32_t>(g / 4, 1), std::max<uint32_t>(g / 2, 1)}) {
      for (int i = 0; i < 4; ++i) {
        const uint32_t s = next_beat();
        const uint8_t delay = (note_delays && i % 2 == 1) ? 1 : 0;
        PatternStep cell = on;
        // The delay sits above the lowest flag bit, so one frame is stored as 2.
        cell.flags = uint8_t(delay << 1);
        notes.push_back({s, cell});
        const std::size_t index = watch(s, 0, delay ? ProbeKind::delayed : ProbeKind::plain, delay);
        notes.push_back({s + length, off});
        watch(s + length, 2, ProbeKind::release, 0, index);
        at = s + g;
      }
    }
  }
  // A note, a tied change two semitones up a beat later, then the release.
  for (int i = 0; i < 4; ++i) {
    const uint32_t s = next_beat();
    notes.push_back({s, on});
    const std::size_t first = watch(s, 0, ProbeKind::before_tie);
    // The top note is the ceiling, so from 94 the tied change goes up by one only.
    const uint8_t up = uint8_t(std::min<int>(note + 2, PatternStep::NOTE_MAX));
    notes.push_back({s + d, PatternStep{up, PatternStep::TIE, instrument, 0}});
    watch(s + d, 1, ProbeKind::tied);
    notes.push_back({s + 2 * d, off});
    // The release names the note that began the probe, not the tied change.
    watch(s + 2 * d, 2, ProbeKind::release, 0, first);
    at = s + D;
  }

  uint32_t highest = 0;
  for (const NoteAt& n : notes) highest = std::max(highest, n.step);
  for (const CommandAt& c : commands) highest = std::max(highest, c.step);
  // Leaves room after the last release. With four ticks a beat that release is at step 424, so the
  // length is 440 and two patterns of 255 are needed.
  const uint32_t length = highest + 16;
  const uint32_t pattern_count = (length + kPatternSteps - 1) / kPatternSteps;

  auto make = [&](bool with_commands) {
    Song s = song;
    s.arrangement[voice].clear();
    // New patterns go behind the existing ones, so the other voices' clips still point at their
    // own. The same index is used for pool and cmds, which must therefore be equally long on
    // entry.
    const std::size_t first = s.pool.size();
    for (uint32_t n = 0; n < pattern_count; ++n) {
      s.pool.emplace_back(std::size_t(kPatternSteps) * STEP_BYTES, 0);
      s.cmds.emplace_back(std::size_t(kPatternSteps) * CMD_BYTES, 0);
      s.arrangement[voice].push_back(ClipInst{kPatternSteps * n, 0, uint8_t(first + n), "", 0, 0});
    }
    for (const NoteAt& n : notes) {
      // Step 300 lands in the second new pattern at step 45, matching that clip's start at 255.
      uint8_t* cell = s.pool[first + n.step / kPatternSteps].data() + (n.step % kPatternSteps) * STEP_BYTES;
      cell[0] = n.cell.note, cell[1] = n.cell.flags, cell[2] = n.cell.instr, cell[3] = 0;
    }
    if (with_commands) {
      for (const CommandAt& c : commands) {
        uint8_t* cell = s.cmds[first + c.step / kPatternSteps].data() + (c.step % kPatternSteps) * CMD_BYTES;
        cell[0] = c.cell.kind, cell[1] = c.cell.p1, cell[2] = c.cell.p2;
      }
    }
    return s;
  };
  out.a = make(true);
  out.b = make(false);
  return out;
}

morvane::Result<pack3::PlayerImage> build_image(const Song& song) {
  pack3::PackOptions options = pack3::PackOptions::for_song(song, {});
  // Must be set before the build, which takes its choices from these options.
  options.measure_lines = false;  // as the live packs: the bend lines are not measured
  // and with the player the preview takes, the embedded one
  return pack3::PlayerImage::build_quiet(song, options, 0x0800, pack3::default_main_pass(),
                                         pack3::SourceChoice::embedded);
}

}  // namespace takeheard
