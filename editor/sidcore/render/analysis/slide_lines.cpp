/*
 * Turns a song's slides into drawable lines by playing the song and reading back what the
 * frequency registers did, frame by frame. slide_lines records the run, gets the bend dots from
 * slides_to_bends, and passes the same run to lines_of_run. That lays each voice's clips out tick
 * by tick and lets Walk::voice decide from notes, commands and the automation lane where a slide
 * starts and which tick stops it. Walk::line then traces the registers over those frames. Times
 * are in ticks with fractions, and heights are semitones from the line's start.
 */
#include "sidcore/render/analysis/slide_lines.h"
#include "sidcore/base/pal.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <optional>
#include <unordered_set>

#include "sidcore/pack3/image/image.h"
#include "sidcore/render/analysis/trace.h"
#include "sidcore/song/song_tempo.h"
#include "sidcore/tables/freq.h"

namespace slides {
namespace {

// One tick of a voice: its step bytes, command cell and the clip's transpose.
struct TickStep {
  PatternStep step;
  PatternCommand cmd;
  int8_t transpose = 0;
  bool played = false;
};

bool stops_slide(uint8_t kind) {
  return kind == CMD_VBC || kind == CMD_FX || kind == CMD_VIB || kind == CMD_BND;
}
// Tests the effect value the run recorded for a frame. A line needs such a value on its first
// frame and ends at the first frame without one.
bool slide_fx(uint8_t fx) { return fx == 2 || fx == 3 || fx == 6; }

// Semitones from b up to a, negative when a is lower: 2000 over 1000 gives 12. A zero counts as 1
// to keep the logarithm finite.
float semis(double a, double b) {
  return float(12.0 * std::log2((a == 0 ? 1.0 : a) / (b == 0 ? 1.0 : b)));
}

// Holds references to the caller's data, so it must not outlive the lines_of_run call that builds
// it.
struct Walk {
  const Song& song;
  const std::vector<uint32_t>& table;
  const RunRecord& run;
  const std::unordered_map<uint32_t, std::size_t>& first;
  const std::vector<double>& position;
  uint32_t end_tick = 0;
  uint32_t calls = 1;
  bool vib_offset = false;
  std::unordered_set<uint32_t> table_values;

  uint32_t freq_of(int pitch) const {
    // The mask wraps pitches outside 0 to 127, which a transpose can produce: -1 becomes 127. An
    // index past the table gives 0.
    const std::size_t i = std::size_t(pitch) & 127;
    return i < table.size() ? table[i] : 0;
  }
  // With the high bit of l clear, the pair is a 16-bit speed: l = 1, r = 32 gives 288. With it
  // set, the speed is the gap to the next semitone shifted right by r: a gap of 300 with r = 2
  // gives 75. A result of 0 means no speed, and line then accepts no step but an arrival.
  uint32_t speed_entry(std::size_t entry, int pitch) const {  // entry counted from 1
    if (entry == 0 || entry > song.speeds.size()) return 0;
    const auto [l, r] = song.speeds[entry - 1];
    if (!(l & 0x80)) return uint32_t(l) << 8 | r;
    if (r >= 16) return 0;
    const int64_t d = int64_t(freq_of(pitch + 1)) - int64_t(freq_of(pitch));
    return d < 0 ? 0 : uint32_t(d) >> r;
  }

  // One line from its first frame; none when dropped.
  std::optional<SlideLine> line(uint8_t v, uint32_t tick, uint8_t kind, uint32_t speed,
                                std::optional<uint32_t> start_freq, uint32_t target, uint32_t stop_tick) const {
    const auto f0 = first.find(tick);
    if (f0 == first.end()) return std::nullopt;
    const std::size_t a = f0->second;
    // Relies on a run with at least one frame, which lines_of_run checks first. A stop tick that
    // was played ends the line on the frame before it.
    std::size_t z = run.size() - 1;  // the line's last frame
    if (stop_tick < end_tick)
      if (auto e = first.find(stop_tick); e != first.end()) z = e->second > 0 ? e->second - 1 : 0;
    if (!slide_fx(run.fx[a][v])) return std::nullopt;
    SlideLine l;
    l.start_tick = tick;
    l.kind = kind;
    l.points.push_back({0.0, 0.0f});
    // The slide's first step may already show in frame a, so the start is the register one frame
    // earlier, unless the caller gives it.
    uint32_t start = start_freq ? *start_freq : run.freqs[a > 0 ? a - 1 : 0][v];
    bool up = kind == 0 || (kind >= 2 && target >= start);
    if (kind == 1) up = false;
    uint64_t total = 0;
    bool moved = false;
    // The height comes from the summed steps rather than the raw register, and is held within
    // limits: start 1000, target 1300 and a total of 350 give 1300. Without a target the limits
    // are 0xFFFF going up and 1 going down.
    auto modelled = [&]() -> uint32_t {
      if (kind >= 2) {
        if (target >= start) return uint32_t(std::min<uint64_t>(uint64_t(start) + total, target));
        return total >= start - target ? target : uint32_t(start - total);
      }
      if (up) return uint32_t(std::min<uint64_t>(uint64_t(start) + total, 0xFFFF));
      return total >= start ? 1 : uint32_t(start - total);
    };
    for (std::size_t j = a; j <= z && j < run.size(); ++j) {
      if (j > a && !slide_fx(run.fx[j][v])) break;
      const uint32_t p = run.freqs[j > 0 ? j - 1 : 0][v], c = run.freqs[j][v];
      const int64_t d = up ? int64_t(c) - int64_t(p) : int64_t(p) - int64_t(c);
      // A register change counts as sliding when it goes the right way and is a whole number of
      // speed steps, at most one per player call. With speed 40 and 2 calls, 40 and 80 count, 60
      // and 120 do not. Testing speed first also prevents a division by zero.
      bool movement = d > 0 && speed > 0 && d % speed == 0 && uint64_t(d / speed) <= calls;
      if (speed == 0) movement = false;
      bool arrival = false;
      // The last step onto the target can be shorter than the speed, so it would fail the multiple
      // test and is accepted by its destination instead.
      if (kind >= 2 && !l.arrived && p != target && c == target) movement = arrival = true;
      if (!movement && !moved) {
        const int64_t back = up ? int64_t(c) - speed : int64_t(c) + speed;
        // With vib_offset the previous frame may sit off the note's table value, which spoils the
        // first difference. Going up at speed 40 from 5030 to 5040, the change of 10 is rejected,
        // but 5040 - 40 = 5000 is in the table, so the slide starts at 5000 with one step done.
        if (vib_offset && speed > 0 && back > 0 && back <= 0xFFFF && table_values.count(uint32_t(back))) {
          start = uint32_t(back);
          if (kind >= 2) up = target >= start;
          if (j > a) l.points.push_back({position[j - 1] - tick, 0.0f});
          moved = true;
          total = speed;
          l.points.push_back({position[j] - tick, semis(modelled(), start)});
        } else {
          // Until something moves, the start follows the register, and a slide with a target picks
          // its direction again from there.
          start = c;
          if (kind >= 2) up = target >= start;
        }
        continue;
      }
      if (!movement) continue;
      // Ends the flat stretch on the frame before the first movement; otherwise the line would
      // slope from the tick's start.
      if (!moved && j > a) l.points.push_back({position[j - 1] - tick, 0.0f});
      moved = true;
      total += uint64_t(std::llabs(int64_t(c) - int64_t(p)));
      // Replaces the sum with the full distance, so the arrival point lands exactly on the target
      // even if earlier steps were missed.
      if (arrival) total = uint64_t(std::llabs(int64_t(target) - int64_t(start)));
      l.points.push_back({position[j] - tick, semis(modelled(), start)});
      if (arrival) {
        l.arrived = true;
        l.arrival = position[j] - tick;
      }
    }
    // The start's height over the target, so a slide that rises to its target has a negative
    // interval.
    if (kind >= 2) l.interval = semis(start, target);
    return l;
  }

  std::vector<SlideLine> voice(uint8_t v, const std::vector<TickStep>& steps,
                               const std::map<uint32_t, LaneEvent>& lane) const {
    std::vector<SlideLine> out;
    auto lane_at = [&](uint32_t t) -> const LaneEvent* {
      auto it = lane.find(t);
      return it == lane.end() ? nullptr : &it->second;
    };
    // The first later tick below the end that holds a note or a stopping command.
    std::vector<uint32_t> stop_after(steps.size() + 1, end_tick);
    // Filled backwards, each entry copying the next unless its own tick stops. The slide at t
    // reads entry t + 1, so its own note or command does not stop it.
    for (std::size_t t = steps.size(); t-- > 0;) {
      const TickStep& s = steps[t];
      const LaneEvent* e = lane_at(uint32_t(t));
      const bool stops = (s.played && s.step.note >= 1 && s.step.note <= 95) ||
                         stops_slide(s.cmd.kind) || (e && stops_slide(e->kind));
      stop_after[t] = stops ? uint32_t(t) : stop_after[t + 1];
    }
    int pitch = 0;
    uint8_t instrument = 0;
    bool sounded = false;
    bool remembered = false;  // the last line's kind and speed
    uint8_t kept_kind = 0;
    uint32_t kept_speed = 0;
    for (uint32_t t = 0; t < steps.size(); ++t) {
      const TickStep& s = steps[t];
      const LaneEvent* e = lane_at(t);
      const uint8_t n = s.step.note, f = s.step.flags;
      const bool has_note = s.played && n >= 1 && n <= 95;
      const bool before = sounded;
      if (has_note) {
        pitch = (f & PatternStep::NO_TRANSPOSE) ? n : n + s.transpose;
        const bool glides_in = (f & PatternStep::GLIDE) && !(f & PatternStep::TIE);
        // A note that glides in keeps the previous instrument, which also supplies the default
        // glide speed below.
        if (!glides_in && s.step.instr != 0) instrument = s.step.instr;
        sounded = true;
      }
      if (!sounded) continue;
      const uint32_t stop = t + 1 < steps.size() ? stop_after[t + 1] : end_tick;
      const uint32_t target = freq_of(pitch);
      std::optional<SlideLine> made;
      uint8_t kind = 0;
      uint32_t speed = 0;
      std::array<uint8_t, 5> source{uint8_t(f & 0xB0), s.step.vel, 0, 0, 0};
      uint8_t from_lane = 0;
      bool starts = false;
      // The step's own slide command comes first, then the lane's, then a glide flag. A pattern FX
      // with p1 = 0 starts nothing itself, but leaves the lane its turn.
      if (s.cmd.kind == CMD_FX && s.cmd.p1 >= 1 && s.cmd.p1 <= 3) {
        kind = s.cmd.p1 - 1;
        speed = speed_entry(s.cmd.p2, pitch);
        source[2] = s.cmd.kind, source[3] = s.cmd.p1, source[4] = s.cmd.p2;
        starts = true;
      } else if (e && e->kind == CMD_FX && e->p1 >= 1 && e->p1 <= 3) {
        kind = e->p1 - 1;
        speed = speed_entry(e->p2, pitch);
        source[2] = e->kind, source[3] = e->p1, source[4] = e->p2;
        from_lane = 1;
        starts = true;
      } else if (has_note && (f & PatternStep::GLIDE) && !(f & PatternStep::TIE) && before) {
        kind = 3;
        // The velocity byte is a speed table entry under this flag and the speed itself without
        // it; a plain zero falls back to the instrument's glide speed.
        if (f & PatternStep::GLIDE_SPEED)
          speed = speed_entry(s.step.vel, pitch);
        else
          speed = s.step.vel != 0 ? s.step.vel : (instrument < MAX_INSTRUMENTS ? song.instr_glide[instrument] : 0);
        source[2] = s.cmd.kind, source[3] = s.cmd.p1, source[4] = s.cmd.p2;
        starts = true;
      }
      if (starts) {
        made = line(v, t, kind, speed, std::nullopt, target, stop);
        remembered = true;
        kept_kind = kind;
        kept_speed = speed;
      } else if (has_note && (f & PatternStep::TIE) && remembered) {
        const auto fr = first.find(t);
        if (fr != first.end() && slide_fx(run.fx[fr->second][v])) {
          kind = kept_kind;
          speed = kept_speed;
          source[2] = s.cmd.kind, source[3] = s.cmd.p1, source[4] = s.cmd.p2;
          made = line(v, t, kind, speed, target, target, stop);
        } else {
          remembered = false;
        }
      } else if (has_note || stops_slide(s.cmd.kind) || (e && stops_slide(e->kind))) {
        remembered = false;
      }
      if (made) {
        made->source = source;
        made->from_lane = from_lane;
        out.push_back(std::move(*made));
      }
    }
    return out;
  }
};

}  // namespace

std::vector<double> frame_positions(const RunRecord& run) {
  std::vector<double> position(run.size());
  for (std::size_t i = 0; i < run.size();) {
    std::size_t k = i;
    while (k < run.size() && run.ticks[k] == run.ticks[i]) ++k;
    // Frames of one tick share it evenly: four frames on tick 5 sit at 5, 5.25, 5.5 and 5.75.
    for (std::size_t j = i; j < k; ++j) position[j] = run.ticks[i] + double(j - i) / double(k - i);
    i = k;
  }
  return position;
}

std::vector<VoiceStep> voice_steps(const Song& song, std::size_t voice) {
  std::vector<VoiceStep> out;
  if (voice >= VOICES) return out;
  for (const VisibleSpan& sp : song.visible_spans(voice)) {
    const ClipInst& clip = song.arrangement[voice][sp.clip];
    for (uint32_t j = 0; j < sp.len; ++j) {
      VoiceStep s;
      s.step = sp.step + j;
      s.tick = sp.tick + j;
      s.bytes = song.pattern_step(clip.seq, s.step).value_or(PatternStep{});
      s.command = song.pattern_command(clip.seq, s.step).value_or(PatternCommand{});
      s.pattern = clip.seq;
      s.transpose = int8_t(clip.transpose);
      out.push_back(s);
    }
  }
  std::stable_sort(out.begin(), out.end(), [](const VoiceStep& a, const VoiceStep& b) { return a.tick < b.tick; });
  return out;
}

std::array<std::vector<SlideLine>, 3> lines_of_run(const Song& song, const RunRecord& run,
                                                   const std::vector<uint32_t>& table, uint32_t calls,
                                                   bool vib_offset, uint32_t end_tick) {
  std::array<std::vector<SlideLine>, 3> out;
  if (run.size() == 0) return out;
  const auto first = first_frames(run);
  const std::vector<double> position = frame_positions(run);
  Walk w{song, table, run, first, position, end_tick, calls, vib_offset,
         std::unordered_set<uint32_t>(table.begin(), table.end())};
  for (uint8_t v = 0; v < 3; ++v) {
    std::vector<TickStep> steps(end_tick);
    for (const VisibleSpan& sp : song.visible_spans(v)) {
      const ClipInst& clip = song.arrangement[v][sp.clip];
      // The steps vector has end_tick entries, so a span reaching past it is cut here.
      for (uint32_t j = 0; j < sp.len && sp.tick + j < end_tick; ++j) {
        TickStep& s = steps[sp.tick + j];
        s.step = song.pattern_step(clip.seq, sp.step + j).value_or(PatternStep{});
        s.cmd = song.pattern_command(clip.seq, sp.step + j).value_or(PatternCommand{});
        s.transpose = int8_t(clip.transpose);
        s.played = true;
      }
    }
    std::map<uint32_t, LaneEvent> lane;
    // emplace keeps the first event when several share a tick.
    for (const LaneEvent& e : song.automation[v]) lane.emplace(e.tick, e);
    out[v] = w.voice(v, steps, lane);
  }
  return out;
}

morvane::Result<SlideLines> slide_lines(const Song& song, const std::atomic<bool>& stop) {
  auto player = player_for_song(song);
  if (!player) return morvane::fail(player.error());
  const pack3::PlayerImage& image = *(*player)->image();
  const pack3::Packed& packed = image.packed;
  std::vector<uint32_t> table;
  const std::size_t notes = std::min(packed.freq_lo.size(), packed.freq_hi.size());
  for (std::size_t i = 0; i < notes; ++i) table.push_back(packed.freq_lo[i] | uint32_t(packed.freq_hi[i]) << 8);
  if (table.empty()) {  // a player that makes its table itself: the song's own table
    const pack3::FrequencyTable ft = pack3::song_frequency_table(song.params);
    for (std::size_t i = 0; i < ft.note_count && i < 128; ++i) table.push_back(ft.entry(i));
  }
  const uint32_t calls = song.params.multispeed_mode == 1 ? 1 : std::max<uint32_t>(1, song::song_calls_per_frame(song.params));
  uint32_t end_tick = 0;
  for (std::size_t v = 0; v < VOICES; ++v)
    for (const VisibleSpan& sp : song.visible_spans(v)) end_tick = std::max(end_tick, sp.tick + sp.len);

  SlideLines out;
  auto run = record_run(**player, end_tick, true, &stop);
  // Checked before the run itself, so a requested stop is reported as a failure, while a run that
  // yields nothing returns empty lines.
  if (stop.load()) return morvane::fail(kRunStopped);
  if (!run) return out;

  // Fills the SlideBends part of the result from the same run, so dots and lines describe the same
  // playback.
  static_cast<SlideBends&>(out) = slides_to_bends(song, first_frames(*run), run->freqs);
  const std::vector<double> position = frame_positions(*run);
  std::array<envelope::EnvelopeModel, 3> models{};
  const auto levels = envelope::levels_per_frame(run->writes, models);
  out.frames.resize(run->size());
  for (std::size_t i = 0; i < run->size(); ++i) out.frames[i] = {position[i], levels[i]};

  out.lines = lines_of_run(song, *run, table, calls, packed.axes.VIB_OFFSET != 0, end_tick);
  return out;
}

}  // namespace slides
