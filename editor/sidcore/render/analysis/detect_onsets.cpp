#include "sidcore/render/analysis/detect_onsets.h"

#include <algorithm>
#include <numeric>
#include <optional>
#include <string>

#include "csrc/sidchip/sidchip.h"
#include "sidcore/engine/device.h"
#include "sidcore/render/analysis/filter_response.h"
#include "sidcore/render/analysis/onset_run.h"

namespace takeheard {
namespace {

constexpr uint32_t kStep = 16;  // the envelope is read every 16 cycles

struct Write {
  uint64_t cycle = 0;
  uint8_t reg = 0, value = 0;
  bool env_reset = false;  // a struck live note restarts the voice's envelope counter
};

float ms(uint64_t cycles) { return float(double(cycles) * 1000.0 / kClock); }

// What a waiting event looks for, on its voice, from the cycle it took effect.
struct Watch {
  std::size_t event = 0;
  uint8_t voice = 0, type = 0;
  uint64_t from = 0, arrival = 0;
  bool gate_opened = false;  // a note start: the gate has opened, the envelope is watched
  uint8_t env_at_gate = 0;
  bool pitched = false;      // a note start: the player has written the voice's frequency since
  uint16_t frequency = 0;    // a tied change: the frequency when it took effect
};

}  // namespace

morvane::Result<OnsetRun> detect_onsets(engine::ImageRef image, uint8_t chip_model,
                                        std::span<const ProbeEvent> events, uint64_t frames,
                                        const std::function<bool()>& cancel) {
  auto made = engine::LivePlayer::for_image(std::move(image));
  if (!made) return morvane::fail(made.error());
  engine::LivePlayer& player = **made;
  player.restart();
  if (!player.fault().empty()) return morvane::fail(std::string(player.fault()));
  for (const ProbeEvent& e : events)
    if (e.source == 1 && e.kind == 1 && !player.routines().tick_tie) return morvane::fail("the image has no tie");

  const uint8_t model = chip_model == 1 ? 1 : 0;
  auto made_chip = onsets::run_chip(model);
  if (!made_chip) return morvane::fail(made_chip.error());
  filtershape::Chip chip = std::move(*made_chip);
  sid_chip* sid = chip.get();

  OnsetRun run;
  run.heard.resize(events.size());
  run.effect.resize(events.size());
  std::array<uint8_t, 25> regs{};
  std::vector<Watch> watching;

  // The live events by frame and cycle; the watched steps by step number.
  std::vector<std::size_t> live;
  for (std::size_t i = 0; i < events.size(); ++i)
    if (events[i].source == 1) live.push_back(i);
  std::stable_sort(live.begin(), live.end(), [&](std::size_t a, std::size_t b) {
    return events[a].frame != events[b].frame ? events[a].frame < events[b].frame : events[a].when < events[b].when;
  });
  std::size_t next_live = 0;

  // Watched from the cycle its writes land, timed from the cycle it arrived.
  auto watch = [&](std::size_t i, uint64_t cycle, uint64_t arrival) {
    const ProbeEvent& e = events[i];
    if (e.voice > 2) return;
    run.effect[i] = {true, arrival};
    Watch w;
    w.event = i;
    w.voice = uint8_t(e.voice);
    w.type = e.type;
    w.from = cycle;
    w.arrival = arrival;
    const std::size_t r = 7 * e.voice;
    w.frequency = uint16_t(regs[r] | regs[r + 1] << 8);
    watching.push_back(w);
  };
  auto heard = [&](const Watch& w, uint64_t cycle) {
    run.heard[w.event] = {true, ms(cycle - w.arrival)};
  };
  // A write lands: the histories, and the events it answers.
  auto land = [&](uint64_t cycle, uint8_t reg, uint8_t value) {
    if (reg > 24) return;
    const uint8_t before = regs[reg];
    sid_write(sid, reg, value);
    regs[reg] = value;
    if (reg >= 21) return;
    const uint8_t v = reg / 7, r = reg % 7;
    run.registers[v].emplace_back(cycle, uint16_t(r << 8 | value));
    if (r == 4) run.gates[v].emplace_back(cycle, value);
    for (std::size_t k = 0; k < watching.size();) {
      Watch& w = watching[k];
      bool done = false;
      if (w.voice == v && cycle >= w.from) {
        switch (w.type) {
          case 0:
            if (r <= 1) w.pitched = true;
            if (r == 4 && (value & 1) && !(before & 1) && !w.gate_opened) {
              w.gate_opened = true;
              w.env_at_gate = sid_voice_env3(sid, v);
            }
            break;
          case 1:
            if (r <= 1 && uint16_t(regs[7 * v] | regs[7 * v + 1] << 8) != w.frequency) heard(w, cycle), done = true;
            break;
          case 2:
            if (r == 4 && !(value & 1) && (before & 1)) heard(w, cycle), done = true;
            break;
          default:
            if (value != before) heard(w, cycle), done = true;
            break;
        }
      }
      if (done) {
        watching[k] = watching.back();
        watching.pop_back();
      } else {
        ++k;
      }
    }
  };
  // The envelopes after `cycle` cycles: a note start is heard when its envelope rises.
  auto sample = [&](uint64_t cycle) {
    for (std::size_t k = 0; k < watching.size();) {
      Watch& w = watching[k];
      const std::size_t r = 7 * w.voice;
      const bool running = w.pitched && (regs[r] | regs[r + 1]) != 0 && (regs[r + 4] & 0xF0) && !(regs[r + 4] & 0x08);
      if (w.type == 0 && w.gate_opened && running && sid_voice_env3(sid, w.voice) > w.env_at_gate) {
        heard(w, cycle);
        watching[k] = watching.back();
        watching.pop_back();
      } else {
        ++k;
      }
    }
  };
  for (const auto& w : player.writes()) land(0, w.reg, w.value);

  const uint64_t calls = std::max<uint8_t>(player.calls_per_frame(), 1);
  std::vector<Write> writes;
  struct Effect {
    uint64_t land = 0;
    std::size_t event = 0;
    uint64_t arrival = 0;
  };
  std::vector<Effect> effects;  // the steps begun and live events made in a frame
  struct Made {
    std::size_t first = 0, end = 0;  // the event's entries in the player's write log
    uint64_t at = 0;
  };
  std::vector<Made> ops;
  for (uint64_t n = 0; n < frames; ++n) {
    if (cancel && cancel()) return morvane::fail("stopped");
    const uint64_t base = n * kFrameCycles;
    const uint64_t start = player.cycles();
    writes.clear();
    effects.clear();
    ops.clear();
    uint64_t call = 0;
    // The live events that arrive before the next call (all that are left after the last one),
    // made at their cycles: their writes land together, no earlier than the calls' writes.
    auto make_live = [&](uint64_t before) {
      uint64_t played = base;
      const auto log = player.writes();
      for (std::size_t k = 0; k < log.size(); ++k) {
        const bool own = std::any_of(ops.begin(), ops.end(), [&](const Made& m) { return k >= m.first && k < m.end; });
        if (!own && log[k].cycle >= start)
          played = std::max(played, base + std::min<uint64_t>(log[k].cycle - start, kFrameCycles - 1));
      }
      for (; next_live < live.size(); ++next_live) {
        const std::size_t i = live[next_live];
        const ProbeEvent& e = events[i];
        if (e.frame > n || (e.frame == n && e.when >= before)) break;
        if (e.frame < n || e.voice > 2) continue;
        const uint8_t v = uint8_t(e.voice);
        const uint64_t arrival = base + std::min<uint64_t>(e.when, kFrameCycles - 1);
        const uint64_t at = std::max(arrival, played);
        const std::size_t first = player.writes().size();
        bool applied = true;
        switch (e.kind) {
          case 0:
            player.live_note(v, e.note, e.instrument, 0);
            writes.push_back({at, v, 0, true});
            break;
          case 1: applied = player.live_tie(v, e.note); break;
          case 2: player.poke(uint16_t(player.vars().v_gate + 7 * v), 0xFE); break;
          default: player.apply_command_row(v, e.note); break;
        }
        ops.push_back({first, player.writes().size(), at});
        if (applied) effects.push_back({at, i, arrival});
      }
    };
    auto between = [&] {
      ++call;
      make_live(call * kFrameCycles / calls);
    };
    using Between = decltype(between);
    player.play_frame([](engine::LivePlayer&, void* c) noexcept { (*static_cast<Between*>(c))(); }, &between);
    if (!player.fault().empty()) return morvane::fail(std::string(player.fault()));
    make_live(UINT64_MAX);
    if (!player.fault().empty()) return morvane::fail(std::string(player.fault()));
    const auto log = player.writes();
    for (std::size_t k = 0; k < log.size(); ++k) {
      const auto own = std::find_if(ops.begin(), ops.end(), [&](const Made& m) { return k >= m.first && k < m.end; });
      if (own != ops.end()) {
        writes.push_back({own->at, log[k].reg, log[k].value, false});
      } else {
        const uint64_t rel = log[k].cycle >= player.frame_start() ? log[k].cycle - player.frame_start() : 0;
        writes.push_back({base + std::min<uint64_t>(rel, kFrameCycles - 1), log[k].reg, log[k].value, false});
      }
    }
    for (const auto& [step_call, tick] : player.step_marks()) {
      const uint64_t at = base + uint64_t(step_call) * kFrameCycles / calls;
      for (std::size_t i = 0; i < events.size(); ++i)
        if (events[i].source == 0 && events[i].when == tick && !run.effect[i].took) {
          run.effect[i].took = true;  // marked now; watched from its call below
          effects.push_back({at, i, at});
        }
    }
    std::stable_sort(writes.begin(), writes.end(), [](const Write& a, const Write& b) { return a.cycle < b.cycle; });
    std::stable_sort(effects.begin(), effects.end(), [](const Effect& a, const Effect& b) { return a.land < b.land; });

    // The frame in steps of 16 cycles, each write and effect landing at its cycle.
    std::size_t w = 0, fx = 0;
    uint64_t now = base;
    const uint64_t end = base + kFrameCycles;
    while (now < end) {
      for (; fx < effects.size() && effects[fx].land <= now; ++fx) watch(effects[fx].event, effects[fx].land, effects[fx].arrival);
      for (; w < writes.size() && writes[w].cycle <= now; ++w) {
        if (writes[w].env_reset)
          sid_voice_env_reset(sid, writes[w].reg);
        else
          land(writes[w].cycle, writes[w].reg, writes[w].value);
      }
      // Only an opened note waits on its envelope; otherwise the chip runs to the next write.
      const bool rising = std::any_of(watching.begin(), watching.end(),
                                      [](const Watch& x) { return x.type == 0 && x.gate_opened; });
      uint64_t to = rising ? (now - base) / kStep * kStep + kStep + base : end;
      if (w < writes.size()) to = std::min(to, writes[w].cycle);
      if (fx < effects.size()) to = std::min(to, effects[fx].land);
      to = std::min(std::max(to, now + 1), end);
      sid_clock_silent(sid, int(to - now));
      now = to;
      if (rising) sample(now);
    }
    for (; fx < effects.size(); ++fx) watch(effects[fx].event, effects[fx].land, effects[fx].arrival);
  }
  return run;
}

}  // namespace takeheard
