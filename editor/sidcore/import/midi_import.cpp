// The MIDI import: the song's settings, the voices' steps written into patterns and clips,
// chords as arpeggio programs, the pitch wheel as bend commands, and the report.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "sidcore/base/utf8.h"
#include "sidcore/files/writer.h"
#include "sidcore/fit/bendfit.h"
#include "sidcore/fit/tempo.h"
#include "sidcore/import/midi.h"
#include "sidcore/song/song.h"

namespace import::midi {
namespace {

// Command byte of a cell: each step has three bytes in `cells`, the command and then p1 and p2.
// For this one p1 is the index of the arpeggio's lane.
constexpr uint8_t kArp = 16;
// Here p1 and p2 are the high and low byte of a signed pitch offset in 1/256 semitones.
constexpr uint8_t kBnd = 15;
// Written in a step's note byte, just past the notes' 1 to 95; 0 there means the step starts and
// ends nothing.
constexpr uint8_t kGateOff = 96;

// Filled by write_voices across all voices and turned into report lines by import_midi once the
// song is known to fit.
struct Counters {
  uint32_t folded = 0;
  uint32_t bends_on_arp = 0;
};

// A lane already made for a chord. Intervals and frames together are the key, so the same chord at
// another speed gets a lane of its own, while voices that agree on both share one.
struct ArpEntry {
  std::vector<uint8_t> intervals;
  uint8_t frames = 0;
  std::size_t lane = 0;
};

std::vector<bendfit::BendSample> bend_list(const MidiFile& f, std::size_t part,
                                           const MidiImportOptions& o, const Scale& scale) {
  std::vector<bendfit::BendSample> out;
  if (f.bends[part].empty()) return out;
  uint8_t range = f.parts[part].has_range ? f.parts[part].range : o.bend_range;
  if (range == 0) range = 1;
  // A wheel at rest before step 0, so that notes ahead of the first wheel event have a sample to
  // read.
  out.push_back({-1.0, 0.0f});
  for (const MidiBend& b : f.bends[part])
    out.push_back({scale.place(b.tick), float(range) * (float(b.value) * (1.0f / 8192.0f))});
  return out;
}

// The pattern length: four bars, or the most whole bars (else beats) in 255 steps.
uint32_t pattern_length(uint32_t bar, uint32_t beat) {
  // A 4/4 bar of 16 steps gives 64; a bar of 100 gives 255 - 55 = 200, two whole bars.
  if (bar < 64) return 4 * bar;
  if (bar < 256) return 255 - 255 % bar;
  return 255 - 255 % beat;
}

// Rebuilds the song's patterns, commands and clips from the voices' events. Each voice is first
// laid out as one flat run of steps and cells over the whole song, then cut into patterns, so
// notes, gate-offs and bends need no care for pattern borders. On failure the song is left partly
// written, and import_midi gives it up.
morvane::Result<void> write_voices(Song& song, const MidiFile& file, const MidiImportOptions& o,
                                   const Scale& scale, uint32_t bar, uint32_t beat,
                                   const std::vector<VoiceEvents>& voices, Counters& counts) {
  // The last step any voice reaches, read from each voice's final event, so events must come in
  // time order. With no events at all the song is one empty bar.
  int64_t W = -1;
  for (const VoiceEvents& v : voices)
    if (!v.events.empty()) W = std::max(W, v.events.back().end);
  if (W < 0) W = bar;
  const int64_t B = bar;
  // Rounds up to whole bars: an end at step 70004 with bars of 16 gives 70016.
  const int64_t len64 = B * ((std::max<int64_t>(W, 1) + B - 1) / B);
  if (len64 >= 65536)
    return morvane::fail("the song would be " + std::to_string(len64) + " steps long, more than a song holds");
  const std::size_t length = std::size_t(len64);
  song.pool.clear();
  song.cmds.clear();
  song.wheels.clear();
  for (auto& clips : song.arrangement) clips.clear();
  std::vector<std::pair<std::size_t, std::size_t>> instruments;  // part, instrument
  std::vector<ArpEntry> arps;
  const uint32_t P = pattern_length(bar, beat);
  for (const VoiceEvents& ve : voices) {
    std::size_t instr = 0;
    // Voices that play the same part share its instrument. The first part takes over instrument 0
    // of the blank song, later ones are appended, and once MAX_INSTRUMENTS is reached further
    // parts play instrument 0.
    auto known = std::find_if(instruments.begin(), instruments.end(), [&](auto& p) { return p.first == ve.part; });
    if (known != instruments.end()) {
      instr = known->second;
    } else if (instruments.empty()) {
      instruments.push_back({ve.part, 0});
      song.names[0] = file.parts[ve.part].name;
    } else if (song.names.size() < MAX_INSTRUMENTS) {
      instr = song.names.size();
      song.names.push_back(file.parts[ve.part].name);
      song.default_instrument(instr);
      instruments.push_back({ve.part, instr});
    }
    std::vector<uint8_t> steps(length * STEP_BYTES, 0), cells(length * CMD_BYTES, 0);
    const auto bends = bend_list(file, ve.part, o, scale);
    const uint8_t frames = ve.part < o.arpeggio_frames.size() ? o.arpeggio_frames[ve.part] : 0;
    for (std::size_t i = 0; i < ve.events.size(); ++i) {
      const StepEvent& ev = ve.events[i];
      if (ev.step < 0 || ev.step >= len64) continue;
      const std::size_t s = std::size_t(ev.step);
      // The wheel's offset where the note starts goes into the note itself, so a note struck on a
      // bent wheel starts at its sounding key.
      const int64_t r = bends.empty() ? 0 : bendfit::note_offset_at(bends, double(s));
      // Key 60 becomes note 49.
      int64_t n = int64_t(ev.key) + r - 11;
      if (n < 1 || n > 95) {
        ++counts.folded;
        // The fewest octaves that bring the note back: key 10 is note -1 and moves up one octave
        // to 11, key 120 is note 109 and moves down two to 85.
        if (n < 1) n += 12 * ((1 - n + 11) / 12);
        else n -= 12 * ((n - 95 + 11) / 12);
      }
      steps[s * 4] = uint8_t(n);
      steps[s * 4 + 2] = uint8_t(instr);
      if (!ev.intervals.empty()) {
        auto a = std::find_if(arps.begin(), arps.end(),
                              [&](const ArpEntry& e) { return e.intervals == ev.intervals && e.frames == frames; });
        // The cell names a lane in one byte, so 256 is the limit. Past it a new chord gets no ARP
        // and its step keeps the single note.
        if (a == arps.end() && song.lanes.size() < 256) {
          Lane lane;
          lane.data = ev.intervals;
          lane.start = 0;
          lane.end = uint8_t(ev.intervals.size() - 1);
          lane.repeat = 0;
          lane.speed = uint8_t(frames * 16);
          lane.len = uint8_t(ev.intervals.size());
          const std::size_t index = song.lanes.size();
          if (index != 0) {
            // The name leaves out the first interval: 0, 4, 7 is named "4-7".
            for (std::size_t k = 1; k < ev.intervals.size(); ++k)
              lane.name += (k > 1 ? "-" : "") + std::to_string(ev.intervals[k]);
            lane.kind = 5;
          }
          song.lanes.push_back(std::move(lane));
          arps.push_back({ev.intervals, frames, index});
          a = arps.end() - 1;
        }
        if (a != arps.end()) {
          cells[s * 3] = kArp;
          cells[s * 3 + 1] = uint8_t(a->lane & 0xFF);
        }
      }
      // A gate-off is written only where the note ends before the next one starts; if they meet,
      // the step belongs to the next note. One that would fall on the song's end is left out, as
      // there is no such step.
      const bool before_next = i + 1 >= ve.events.size() || ev.end < ve.events[i + 1].step;
      if (before_next && ev.end < len64) steps[std::size_t(ev.end) * 4] = kGateOff;
    }
    if (!bends.empty()) {
      std::vector<uint32_t> starts;
      // Only real notes count as starts; the range leaves out empty steps and gate-offs.
      for (std::size_t s = 0; s < length; ++s)
        if (steps[s * 4] >= 1 && steps[s * 4] <= 95) starts.push_back(uint32_t(s));
      for (const bendfit::BendPoint& p : bendfit::fit_note_bends(bends, starts, uint32_t(length), 10.0f)) {
        if (p.step >= length) continue;
        uint8_t* c = &cells[std::size_t(p.step) * 3];
        // A step has room for one command, and the arpeggios were written first, so they win over
        // a bend point on the same step.
        if (c[0] != 0) {
          ++counts.bends_on_arp;
          continue;
        }
        // The limits keep the value times 256 within a signed 16-bit number: 127.99 gives 32765.
        // An offset of 1.5 is 384, stored as 1 and 128.
        const double v = std::min(std::max(double(p.value), -128.0), 127.99);
        const auto q = uint16_t(int16_t(std::round(v * 256.0)));
        c[0] = kBnd;
        c[1] = uint8_t(q >> 8);
        c[2] = uint8_t(q & 0xFF);
      }
    }
    for (std::size_t at = 0; at < length; at += P) {
      const std::size_t n = std::min<std::size_t>(P, length - at);
      std::vector<uint8_t> ps(steps.begin() + std::ptrdiff_t(at * 4), steps.begin() + std::ptrdiff_t((at + n) * 4));
      std::vector<uint8_t> pc(cells.begin() + std::ptrdiff_t(at * 3), cells.begin() + std::ptrdiff_t((at + n) * 3));
      auto zero = [](const std::vector<uint8_t>& v) { return std::all_of(v.begin(), v.end(), [](uint8_t b) { return b == 0; }); };
      // An all-zero stretch gets neither pattern nor clip. That includes one where a note from an
      // earlier pattern is merely held, since holding writes no bytes.
      if (zero(ps) && zero(pc)) continue;
      std::size_t seq = song.pool.size();
      // A pattern is reused only if its steps and its commands both match. The pool and cmds run
      // in parallel, one entry each per pattern, so they must grow together.
      for (std::size_t p = 0; p < song.pool.size(); ++p)
        if (song.pool[p] == ps && song.cmds[p] == pc) {
          seq = p;
          break;
        }
      if (seq == song.pool.size()) {
        // A clip holds its pattern's index in one byte, hence the check before the pool grows.
        if (song.pool.size() >= MAX_PATTERNS)
          return morvane::fail("the song would need more than the 256 patterns a song holds");
        song.pool.push_back(std::move(ps));
        song.cmds.push_back(std::move(pc));
      }
      ClipInst clip;
      clip.start = uint32_t(at);
      clip.seq = uint8_t(seq);
      song.arrangement[ve.voice].push_back(clip);
    }
  }
  song.loop_a = 0;
  song.loop_r = 0;
  song.loop_b = uint32_t(length);
  song.loop_on = false;
  return {};
}

// The bytes a voice's order list takes in the player at the least: a transpose pair, one entry
// for each clip and one for each stretch of up to 255 silent steps before or between clips, and
// the closing jump. The player holds 255.
std::size_t order_list_bytes(const Song& song, std::size_t voice) {
  std::vector<std::pair<uint64_t, uint64_t>> spans;
  for (const ClipInst& c : song.arrangement[voice]) spans.push_back({c.start, c.start + song.clip_length(c)});
  std::sort(spans.begin(), spans.end());
  // The transpose pair and the closing jump. With them, 251 clips end to end take 255 bytes and
  // just fit.
  std::size_t bytes = 4;
  uint64_t at = 0;
  for (const auto& [start, end] : spans) {
    // Rounds up, so a gap of 255 steps takes one entry and 256 takes two.
    if (start > at) bytes += std::size_t((start - at + 254) / 255);
    bytes += 1;
    // Clips that overlap must not move the position back, or a later gap would be counted too
    // long.
    at = std::max(at, end);
  }
  return bytes;
}

std::string two_decimals(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f", v);
  return buf;
}

// The note of a file that changes its tempo: the song holds one tempo throughout, the nearest
// that whole frames a step come to the tempo the file holds longest.
std::string tempo_note(uint64_t changes, double file_bpm, double plays) {
  const std::string s =
      "The file changes its tempo " + std::to_string(changes) + " times; the song plays at ";
  // Compared as printed, so the note never gives the same figure twice as if the two differed.
  if (two_decimals(plays) == two_decimals(file_bpm))
    return s + "its " + two_decimals(file_bpm) + " BPM throughout";
  return s + two_decimals(plays) + " BPM throughout, as near as whole frames a step come to the file's " +
         two_decimals(file_bpm) + " BPM";
}

}  // namespace

// The tempo an import would play at, worked out with import_midi's own limits on the grid and the
// same fit. Where a beat does not fall on a step, which import_midi refuses, the file's tempo
// comes back unchanged.
double song_bpm(double file_bpm, uint32_t grid, std::array<uint8_t, 2> time_sig) {
  const uint32_t g = grid == 0 ? 1 : std::min<uint32_t>(grid, 16);
  const uint32_t den = std::max<uint32_t>(time_sig[1], 1);
  if ((4 * g) % den != 0) return file_bpm;
  return tempo::packed_bpm(tempo::fit_bpm(file_bpm, g, 4 * g / den, 1), g);
}

// Reads the file, settles grid and tempo, places the chosen parts on voices, writes the song and
// checks it against the player's limits. Any failure returns only a message, never a partial
// project.
morvane::Result<ImportResult> import_midi(std::span<const uint8_t> bytes, const MidiImportOptions& o) {
  auto file = read_parts(bytes);
  if (!file) return morvane::fail(file.error());
  Song song = Song::new_blank();
  const uint32_t g = o.grid == 0 ? 1 : std::min<uint32_t>(o.grid, 16);
  const uint32_t num = std::max<uint32_t>(file->time_sig[0], 1);
  const uint32_t den = std::max<uint32_t>(file->time_sig[1], 1);
  // A whole note has 4 * g steps, which the denominator must divide. In 6/8 on grid 4 a beat is 16
  // / 8 = 2 steps and a bar 12; in 4/16 on grid 2 it would be half a step.
  if ((4 * g) % den != 0)
    return morvane::fail("a beat of the file's " + std::to_string(file->time_sig[0]) + "/" +
                         std::to_string(file->time_sig[1]) +
                         " falls between two steps of this grid: pick a finer one");
  const uint32_t beat = 4 * g / den;
  const uint32_t bar = num * beat;
  ImportResult res;
  song.params.time_sig = file->time_sig;
  song.params.beat_ticks = uint8_t(beat);
  const uint32_t tempo = tempo::fit_bpm(file->bpm, g, beat, 1);
  // The fit packs two values in one number: the speed above the low 16 bits, the swing in them.
  song.params.speed = uint8_t(tempo >> 16);
  song.params.swing = uint16_t(tempo & 0xFFFF);
  if (file->tempo_changes >= 1)
    tally(res.changed, tempo_note(file->tempo_changes, file->bpm, tempo::packed_bpm(tempo, g)), 0);
  // The song holds one time signature: the file's later ones do not come across.
  if (file->time_sig_changes >= 1)
    tally(res.changed,
          "The file changes its time signature " +
              (file->time_sig_changes == 1 ? std::string("once")
                                           : std::to_string(file->time_sig_changes) + " times") +
              "; the song keeps its first, " + std::to_string(file->time_sig[0]) + "/" +
              std::to_string(file->time_sig[1]) + ", throughout, so its later bars are not the file's",
          0);
  // The file's song name is the export's title, as a GoatTracker song's name is.
  song.export_.title = morvane::first_utf8_chars(file->title, 31);
  // Pairs of voice and part. A voice with no part, or with a number past the file's parts, is left
  // out rather than refused.
  std::vector<std::pair<std::size_t, std::size_t>> assignments;
  for (std::size_t v = 0; v < 3; ++v)
    if (o.voices[v] && *o.voices[v] < file->parts.size()) assignments.push_back({v, *o.voices[v]});
  if (assignments.empty()) return morvane::fail("no voice has a part to play");
  std::vector<std::size_t> parts;
  for (const auto& a : assignments) parts.push_back(a.second);
  // Each part once, even if several voices play it, so its notes are not counted twice below.
  std::sort(parts.begin(), parts.end());
  parts.erase(std::unique(parts.begin(), parts.end()), parts.end());
  Scale scale{g, file->ticks_per_beat, 0};
  uint32_t off_grid = 0;
  for (std::size_t p : parts)
    for (const MidiNote& n : file->notes[p]) {
      const double x = scale.place(n.start);
      // The tolerance absorbs floating-point error. Tick 2000 at 480 a beat on grid 4 is step
      // 16.67, which counts.
      if (std::abs(x - std::round(x)) > 0.000001) ++off_grid;
    }
  if (off_grid > 0) tally(res.changed, "note moved onto the grid's nearest step", off_grid);
  if (o.start_at_first_bar) {
    uint32_t first = UINT32_MAX;
    for (std::size_t p : parts)
      if (!file->notes[p].empty()) first = std::min(first, file->notes[p].front().start);
    const int64_t s = round_step(scale.place(first));
    const int64_t B = bar;
    // Rounds down to the start of the first note's bar, below zero too, where plain division would
    // round up. Step 17 with bars of 16 gives an offset of 16, so the note lands on step 1 and
    // keeps its place in the bar. The offset must be set before the voices are built.
    const int64_t floor_div = s >= 0 ? s / B : -((-s + B - 1) / B);
    scale.offset = B * floor_div;
  }
  uint32_t dropped = 0;
  const auto voices = parts_to_voices(*file, o, scale, assignments, dropped);
  if (dropped > 0) tally(res.lost, "note of a chord, under the note its voice plays, or on a step another note took", dropped);
  Counters counts;
  if (auto ok = write_voices(song, *file, o, scale, bar, beat, voices, counts); !ok) return morvane::fail(ok.error());
  // Needs the finished arrangement, so it runs after write_voices.
  for (std::size_t v = 0; v < VOICES; ++v)
    if (const std::size_t n = order_list_bytes(song, v); n > 255)
      return morvane::fail("voice " + std::to_string(v + 1) + "'s order list would be " + std::to_string(n) +
                           " bytes, more than the 255 the player holds: import fewer bars, or a coarser grid");
  if (counts.folded > 0) tally(res.changed, "note outside the chip's range, moved by octaves into it", counts.folded);
  if (counts.bends_on_arp > 0) tally(res.lost, "pitch-wheel point on a step an ARP holds", counts.bends_on_arp);
  // Reported on every import; a count of 0 shows the text without a number.
  tally(res.lost, "Velocity", 0);
  if (file->dropped_events > 0)
    tally(res.lost, "program change, controller or pressure event: no voice takes them",
          uint32_t(std::min<uint64_t>(file->dropped_events, UINT32_MAX)));
  if (parts.size() < file->parts.size())
    tally(res.lost, "part given no voice", uint32_t(file->parts.size() - parts.size()));
  res.project = json::to_value(song.to_save());
  return res;
}

}  // namespace import::midi
