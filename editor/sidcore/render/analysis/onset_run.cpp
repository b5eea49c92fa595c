/*
 * Plays a song image on a live player, feeds its register writes to an emulated chip and measures
 * how late each note on a beat is heard. The expected onsets are worked out first; the run then
 * opens a window per voice when such a tick is stepped, fills it with level samples and hands it
 * to the measurement when it ends or the voice's next note begins. The register mirror, filters
 * and level history carry over from frame to frame, so a frame must be played, its windows opened
 * and its writes applied in that order. The sorted records are finally reduced to a median delay
 * for each set of voices.
 */
#include "sidcore/render/analysis/onset_run.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <string>

#include "csrc/sidchip/sidchip.h"
#include "sidcore/engine/device.h"
#include "sidcore/render/analysis/filter_response.h"
#include "sidcore/render/analysis/onsets.h"
#include "sidcore/render/render.h"

namespace onsets {
namespace {

constexpr uint64_t kFrame = kFrameCycles;
constexpr uint32_t kBaseBack = 9'852;  // half a frame before the note's frame

// The chip model's cutoff frequencies, measured once per model for the process.
morvane::Result<filtershape::CutoffTable> shared_cutoff_table(uint8_t model) {
  // The lock is held through the measuring, so two threads never measure at once, and the caller
  // gets a copy. A failed measurement is not stored, so the next call tries again.
  static std::mutex lock;
  static std::array<std::optional<filtershape::CutoffTable>, 2> tables;
  const std::size_t i = model == 1 ? 1 : 0;
  std::lock_guard guard(lock);
  if (!tables[i]) {
    filtershape::Chip chip = filtershape::probe_chip(model == 1 ? 1 : 0, 0);
    auto t = filtershape::cutoff_table(chip.get(), model == 1 ? 1 : 0);
    if (!t) return morvane::fail(t.error());
    tables[i] = *t;
  }
  return *tables[i];
}

struct Voice {
  VoiceFilter filter;
  std::vector<std::pair<uint64_t, float>> history;  // (cycle, level), oldest first
  // Entries before this index have expired but are still in the vector; readers must start here.
  std::size_t history_front = 0;
  std::optional<OnsetWindow> window;
};

// Collects the write-log length after every call of a multispeed frame.
struct CallEnds {
  std::array<std::size_t, 256> at{};
  std::size_t count = 0;
};
void note_call_end(engine::LivePlayer& p, void* context) noexcept {
  auto* ends = static_cast<CallEnds*>(context);
  // Calls past the 256th are not noted, which keeps the callback inside its fixed array.
  if (ends->count < ends->at.size()) ends->at[ends->count++] = p.writes().size();
}

// Each voice has seven registers with its frequency in the first two: 0, 1, 7, 8, 14 and 15. The
// upper limit is needed because 21 and 22 also leave remainders 0 and 1 but belong to the filter.
bool is_frequency_register(uint8_t reg) { return reg % 7 <= 1 && reg < 21; }

}  // namespace

morvane::Result<std::array<ExpectedTable, 3>> expected_onsets(const engine::LivePlayer& player,
                                                              uint32_t end_tick) {
  const pack3::PlayerImage* image = player.image();
  if (!image) return morvane::fail("the player has no image");
  if (!image->host_index)
    return morvane::fail(image->host_index_error.empty() ? "the image has no host index" : image->host_index_error);
  const hostidx::HostIndex& index = *image->host_index;
  std::array<ExpectedTable, 3> out;
  for (std::size_t v = 0; v < 3; ++v) {
    for (uint32_t t = 0; t < end_tick; ++t) {
      const auto pos = hostidx::position(index, v, t);
      // The table stops at the first tick without a record, so it can be shorter than end_tick and
      // its readers must check the size.
      if (!pos || !pos->record) break;
      out[v].resize(t + 1);
      const hostidx::SeqTick& e = *pos->record;
      // A note counts only on its first tick: with duration 4 that is where ticks_left is 3. Ties
      // and glides carry on an earlier sound, so their ticks stay empty like those of held notes.
      const bool first_step = uint32_t(e.ticks_left) + 1 == e.duration;
      if (!first_step || e.note < 1 || e.note > 125 || (e.tie & 1) || (e.glide & 1)) continue;
      const hostidx::OrderEntry& entry = index.voices[v][pos->entry];
      out[v][t] = ExpectedOnset{uint8_t(e.note + entry.transpose), player.song_instrument(pos->instrument),
                                e.note_delay};
    }
  }
  return out;
}

void measure_window(std::vector<OnsetRecord>& records, uint8_t chip_model, const OnsetWindow& w, uint8_t voice) {
  Capture c;
  c.samples.reserve(w.trace.size());
  for (const LevelSample& s : w.trace)
    c.samples.push_back({s.offset, s.level, s.frequency, s.pulse, s.envelope, s.control});
  // The capture counts cycles from the window's start. Both subtractions stay at zero or above
  // because neither the onset nor the expected cycle can lie before the frame that opened the
  // window.
  c.reference_cycle = uint32_t(w.onset - w.start);
  c.cue_cycle = uint32_t(w.expected - w.start);
  c.attack_check = 1;
  c.attack_cycle = c.cue_cycle;
  c.baseline = w.base_level;
  c.noise = w.base_spread;
  c.prior = {w.frequency, w.pulse, w.control, w.envelope};
  c.tag = w.tick;
  c.carried_key = w.note;
  c.carried = {voice, w.instrument};
  std::vector<NoteOnset> found;
  note_onset(found, chip_model, c);
  OnsetRecord r;
  r.tick = w.tick;
  r.voice = voice;
  r.instrument = w.instrument;
  r.note = w.note;
  // A record is added even when no onset was found; present is then 0 and beat_delay_median passes
  // over it.
  r.present = uint8_t(found.front().onset_found);
  r.delay = found.front().onset_time;
  r.peak = found.front().peak;
  records.push_back(r);
}

morvane::Result<filtershape::Chip> run_chip(uint8_t model) {
  filtershape::Chip chip = filtershape::probe_chip(model, render::DAC_MODE);
  if (!chip) return morvane::fail("no chip could be made for the onset run");
  if (sid_set_sampling(chip.get(), kClock, 48'000, 1) != 0) return morvane::fail("the chip refused its sampling");
  engine::settle_sid(chip.get(), 40'000);
  return chip;
}

morvane::Result<std::vector<OnsetRecord>> onset_run(engine::ImageRef image, uint8_t chip_model,
                                                    uint8_t beat_ticks, uint32_t end_tick,
                                                    const Cancel& cancel) {
  auto made = engine::LivePlayer::for_image(std::move(image));
  if (!made) return morvane::fail(made.error());
  engine::LivePlayer& player = **made;
  player.restart();
  const uint8_t model = chip_model == 1 ? 1 : 0;
  auto table = shared_cutoff_table(model);
  if (!table) return morvane::fail(table.error());
  auto expected = expected_onsets(player, end_tick);
  if (!expected) return morvane::fail(expected.error());

  auto made_chip = run_chip(model);
  if (!made_chip) return morvane::fail(made_chip.error());
  filtershape::Chip chip = std::move(*made_chip);
  sid_chip* sid = chip.get();
  std::array<uint8_t, 25> regs{};
  // The writes made by the restart go to the chip and the mirror alike, so both begin the first
  // frame in the same state. Registers above 24 have no place in the mirror.
  for (const auto& w : player.writes()) {
    if (w.reg > 24) continue;
    sid_write(sid, w.reg, w.value);
    regs[w.reg] = w.value;
  }

  const pack3::AxisFlags& axes = player.image()->packed.axes;
  const uint64_t delay_base = (axes.FW_KEEP && !axes.BUF_UP) ? 1 : 0;
  const uint64_t c = std::max<uint8_t>(player.calls_per_frame(), 1);
  // A note's delay counts whole frames when BUF_VOICE is set and single calls otherwise: at two
  // calls a frame, a delay of 3 means 6 calls or 3.
  const uint64_t delay_unit = axes.BUF_VOICE ? c : 1;
  // At least 1, since the beat test below divides by it.
  const uint32_t beat = std::max<uint32_t>(beat_ticks, 1);

  std::array<Voice, 3> voices;
  // Works out all three voices' filters from the mirror, so it has to run again whenever a
  // register from 21 up changes.
  auto refilter = [&] {
    for (int v = 0; v < 3; ++v) voice_filter(voices[std::size_t(v)].filter, regs, v, model, *table);
  };
  refilter();
  std::vector<OnsetRecord> records;
  // Measures and drops the voice's open window, and does nothing without one, so callers need not
  // check first.
  auto close = [&](std::size_t v) {
    if (!voices[v].window) return;
    voices[v].window->state = OnsetWindow::State::closed;
    measure_window(records, model, *voices[v].window, uint8_t(v));
    voices[v].window.reset();
  };

  bool past_end = false;
  CallEnds ends;
  // A ceiling on the frames played, so the loop ends even if the song never steps to end_tick.
  const uint64_t last_frame = uint64_t(end_tick) * 256 + 64;
  for (uint64_t n = 0;; ++n) {
    const bool any_open = std::any_of(voices.begin(), voices.end(), [](const Voice& v) { return v.window.has_value(); });
    // Reaching the end tick stops new windows only; frames go on playing until the open ones are
    // full.
    if (past_end && !any_open) break;
    if (cancel && cancel()) return morvane::fail("stopped");
    // The callback appends to the list, so it is emptied before each frame.
    ends.count = 0;
    player.play_frame(&note_call_end, &ends);
    // A player routine that ran past its cap plays nothing more: refused, not run to the limit.
    if (!player.fault().empty()) return morvane::fail(std::string(player.fault()));
    const auto writes = player.writes();
    const uint64_t base = n * kFrame;

    if (!past_end) {
      for (const auto& [call, tick] : player.step_marks()) {
        if (tick >= end_tick) {
          past_end = true;
          break;
        }
        for (std::size_t v = 0; v < 3; ++v) {
          const ExpectedTable& t = (*expected)[v];
          if (tick >= t.size() || !t[tick]) continue;
          // This comes before the beat test because a note off the beat also ends the previous
          // window; its sound would otherwise run into that trace.
          close(v);
          if (tick % beat != 0) continue;
          const ExpectedOnset& e = *t[tick];
          Voice& voice = voices[v];
          OnsetWindow w;
          const uint64_t call_number = n * c + call;
          w.expected_call = e.delay * delay_unit + call_number + delay_base;
          // Splits the call number into whole frames and a part of one. At two calls a frame, call
          // 27 falls in frame 13, half a frame in.
          w.expected = (w.expected_call / c) * kFrame + (w.expected_call % c) * kFrame / c;
          w.onset = base + uint64_t(call) * kFrame / c;
          w.start = base;
          w.end = w.onset + kWindowCycles;
          // The base level is the mean of the recent history and the spread its largest distance
          // from that mean: levels 1, 2 and 3 give 2 and 1. The guard keeps the subtraction from
          // wrapping in frame 0.
          const uint64_t from = base >= kBaseBack ? base - kBaseBack : 0;
          double sum = 0;
          std::size_t count = 0;
          for (std::size_t h = voice.history_front; h < voice.history.size(); ++h)
            if (voice.history[h].first >= from) sum += voice.history[h].second, ++count;
          if (count) {
            w.base_level = float(sum / double(count));
            for (std::size_t h = voice.history_front; h < voice.history.size(); ++h)
              if (voice.history[h].first >= from)
                w.base_spread = std::max(w.base_spread, std::abs(voice.history[h].second - w.base_level));
          }
          const std::size_t r = 7 * v;
          // The frame's writes have been logged but not yet applied, so the mirror and the
          // envelope still show the voice as it was before the new note. Opening the window after
          // the writes would lose that state.
          w.frequency = uint16_t(regs[r] | regs[r + 1] << 8);
          w.pulse = uint16_t((regs[r + 3] & 0x0F) << 8 | regs[r + 2]);
          w.control = regs[r + 4];
          w.envelope = sid_voice_env3(sid, int(v));
          w.tick = tick;
          w.instrument = e.instrument;
          w.note = e.note;
          w.trace.reserve(16'384);
          voice.window = std::move(w);
        }
        if (past_end) break;
      }
    }

    // The frame in sample steps, its writes landing at their offsets.
    auto sample = [&](uint64_t x) {
      for (std::size_t v = 0; v < 3; ++v) {
        Voice& voice = voices[v];
        const float level = voice.filter.step(sid_voice_level(sid, int(v)));
        voice.history.emplace_back(x, level);
        while (voice.history_front < voice.history.size() &&
               voice.history[voice.history_front].first + kHistoryCycles < x)
          ++voice.history_front;
        // Expired entries are erased in bulk, as erasing at the front for each sample would move
        // the whole vector every time. The index must return to 0 with the erase.
        if (voice.history_front > 4096) {
          voice.history.erase(voice.history.begin(), voice.history.begin() + std::ptrdiff_t(voice.history_front));
          voice.history_front = 0;
        }
        if (!voice.window) continue;
        OnsetWindow& w = *voice.window;
        const std::size_t r = 7 * v;
        w.trace.push_back({uint32_t(x - w.start), level, uint16_t(regs[r] | regs[r + 1] << 8),
                           uint16_t((regs[r + 3] & 0x0F) << 8 | regs[r + 2]), sid_voice_env3(sid, int(v)),
                           regs[r + 4]});
        // Closing destroys the window that w refers to, so nothing may use w after this.
        if (x >= w.end) close(v);
      }
    };
    std::size_t next = 0;
    // The call that made the next write. If the calls end at log lengths 10 and 18, write 9
    // belongs to call 0 and write 10 to call 1.
    std::size_t call_of_next = 0;
    uint32_t p = 0;
    bool dirty = false;
    while (p < kFrame) {
      while (next < writes.size()) {
        const auto& w = writes[next];
        const uint64_t rel = w.cycle >= player.frame_start() ? w.cycle - player.frame_start() : 0;
        // Offsets are held between 0 and the frame's last cycle, so no logged write is left over
        // when the frame ends.
        const uint32_t off = uint32_t(std::min<uint64_t>(rel, kFrame - 1));
        if (off > p) break;
        while (call_of_next < ends.count && next >= ends.at[call_of_next]) ++call_of_next;
        if (w.reg <= 24) {
          sid_write(sid, w.reg, w.value);
          // The comparison needs the old value, so it must stand before the mirror is updated.
          if (regs[w.reg] != w.value && w.reg >= 21) dirty = true;
          regs[w.reg] = w.value;
          if (is_frequency_register(w.reg)) {
            Voice& voice = voices[w.reg / 7];
            const uint64_t write_call = n * c + call_of_next;
            // Only the first frequency write in a call later than the expected one is marked; the
            // change of state keeps later writes from moving the mark.
            if (voice.window && voice.window->state == OnsetWindow::State::open &&
                write_call > voice.window->expected_call) {
              voice.window->pitch_mark = base + off;
              voice.window->state = OnsetWindow::State::marked;
            }
          }
        }
        ++next;
      }
      if (dirty) refilter(), dirty = false;
      // The step runs to the next multiple of kStep, cut short by the next write or the frame's
      // end. With a step of 16, cycle 40 leads to 48, or to 44 if a write is due there. Writes due
      // by p are already applied, so the next one lies ahead and the loop always advances.
      uint32_t to = (p / kStep + 1) * kStep;
      if (next < writes.size()) {
        const uint64_t rel = writes[next].cycle >= player.frame_start() ? writes[next].cycle - player.frame_start() : 0;
        to = std::min<uint32_t>(to, uint32_t(std::min<uint64_t>(rel, kFrame - 1)));
      }
      to = std::min<uint32_t>(to, uint32_t(kFrame));
      sid_clock_silent(sid, int(to - p));
      p = to;
      sample(base + p);
    }
    if (n == last_frame) break;
  }
  // Windows close in order of time, not of tick, and the median needs all records of a tick side
  // by side.
  std::stable_sort(records.begin(), records.end(), [](const OnsetRecord& a, const OnsetRecord& b) {
    return a.tick != b.tick ? a.tick < b.tick : a.voice < b.voice;
  });
  return records;
}

// Takes the earliest delay among the chosen voices on each tick, then the median over the ticks.
// Delays 5 and 3 on one tick and 7 on another give 3 and 7, so the median is 5. Bit v of the mask
// admits voice v; a mask that admits no record gives no value.
std::optional<double> beat_delay_median(std::span<const OnsetRecord> records, uint8_t mask) {
  std::vector<float> beats;
  std::optional<uint32_t> key;
  for (const OnsetRecord& r : records) {
    if (!r.present || !((mask >> (r.voice & 7)) & 1)) continue;
    if (key && *key == r.tick) {
      float& d = beats.back();
      // A NaN delay gives way to any later record of the tick, and a NaN never replaces a number
      // because the comparison is false.
      if (std::isnan(d) || r.delay < d) d = r.delay;
      continue;
    }
    key = r.tick;
    beats.push_back(r.delay);
  }
  if (beats.empty()) return std::nullopt;
  // NaN is sorted after all numbers; a plain less-than would not give std::sort a consistent
  // order.
  std::sort(beats.begin(), beats.end(), [](float a, float b) {
    return std::isnan(b) ? !std::isnan(a) : (!std::isnan(a) && a < b);
  });
  const std::size_t k = beats.size();
  return k % 2 ? double(beats[k / 2]) : (double(beats[k / 2 - 1]) + double(beats[k / 2])) / 2.0;
}

morvane::Result<OnsetTable> measure_onsets(engine::ImageRef image, uint8_t sid_model, uint8_t beat_ticks,
                                           uint8_t /*time_sig*/, uint32_t end_tick, const Cancel& cancel) {
  auto records = onset_run(std::move(image), sid_model, beat_ticks, end_tick, cancel);
  if (!records) return morvane::fail(records.error());
  OnsetTable table{};
  // One run serves all eight voice sets, with the index as the mask: entry 5 covers voices 0 and
  // 2, and entry 0 has no value.
  for (uint8_t m = 0; m < 8; ++m) table[m] = beat_delay_median(*records, m);
  return table;
}

}  // namespace onsets
