// Test helpers: a song image played through the audio callback, frame by frame, as its frame
// records tell it; and a PSID file run on the CPU emulation as a SID player calls it.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "sidcore/engine/callback.h"
#include "sidcore/engine/control.h"
#include "sidcore/m6502/psid.h"
#include "sidcore/pack3/image/image.h"
#include "sidcore/song/song.h"

namespace engine::testing {

// One frame's SID writes as (register, value).
using Frame = std::vector<std::pair<uint8_t, uint8_t>>;

struct Run {
  Frame init;                 // the writes before the first play call
  std::vector<Frame> frames;  // one per frame
  std::string error;
};

// A new song's default instrument playing a short tune on all three voices: a note every
// other step, a gate-off now and then, two clips a voice.
inline Song melody_song() {
  Song s = Song::new_blank();
  s.pool.clear();
  s.cmds.clear();
  for (auto& v : s.arrangement) v.clear();
  for (uint8_t c = 0; c < 3; ++c) {
    std::vector<uint8_t> steps(32 * 4, 0), cmds(32 * 3, 0);
    for (std::size_t k = 0; k < 32; k += 2) {
      steps[k * 4] = k % 8 == 6 ? 96 : static_cast<uint8_t>(36 + 12 * c + (k * 5) % 12);
      steps[k * 4 + 2] = 0;
    }
    s.pool.push_back(steps);
    s.cmds.push_back(cmds);
  }
  for (uint8_t v = 0; v < 3; ++v)
    for (uint8_t c = 0; c < 2; ++c) {
      ClipInst ci;
      ci.start = uint32_t{c} * 32;
      ci.seq = static_cast<uint8_t>((v + c) % 3);
      s.arrangement[v].push_back(ci);
    }
  return s;
}

// The image of a song as the store builds it for playback, or none (the failure added).
inline std::shared_ptr<const pack3::PlayerImage> song_image(const Song& song) {
  auto built = pack3::PlayerImage::build_quiet(song, pack3::PackOptions::for_song(song, ""), 0x0800);
  if (!built) {
    ADD_FAILURE() << built.error();
    return nullptr;
  }
  return std::make_shared<const pack3::PlayerImage>(std::move(*built));
}

// Every owned engine struct back to its start (the image waiting for the callback too) and the
// images the callback let go dropped, so that tests start alike.
inline void reset_requests() {
  lib::reset_requests();
  lib::drain_retired_images();
}

// Plays `image` from its start through stream_callback (48 kHz stereo float, the 6581) until
// the player's tick has passed `end_tick` (or looped) and `extra` more frames have played,
// at most `max_frames` frames; the frames come from the replay ring's records.
inline Run play_through_callback(const std::shared_ptr<const lib::BuiltImage>& image,
                                 uint32_t end_tick, std::size_t extra, std::size_t max_frames) {
  Run run;
  reset_requests();
  auto st = make_playback_state(48'000, 2, 1);
  if (!st) {
    run.error = st.error();
    return run;
  }
  FRAME_FEED.signal_path_open = 1;
  lib::PUBLISHED.pending_image.put(image);
  CALLBACK_REQUESTS.restart = 1;
  lib::TRANSPORT_SHARED.transport_state = 1;
  std::vector<float> buffer(512 * 2);
  bool first = true;
  std::size_t stop_at = max_frames;
  uint32_t last_tick = 0;
  FrameRecord r;
  while (run.frames.size() < stop_at) {
    stream_callback(**st, SampleFormat::f32, buffer.data(), buffer.size(), false, 0);
    if (!(*st)->has_player) {
      run.error = "no player: " + status_line(**st);
      break;
    }
    while (FRAME_FEED.replay_frames.pop(r)) {
      if (r.left_out != 0) {
        run.error = "a frame record left writes out";
        return run;
      }
      Frame pre, f;
      for (std::size_t i = 0; i < r.count; ++i) (i < r.pre_count ? pre : f).emplace_back(r.reg(i), r.value(i));
      if (first) run.init = std::move(pre);
      else if (!pre.empty()) run.error = "writes outside the play routine in frame " + std::to_string(run.frames.size());
      first = false;
      run.frames.push_back(std::move(f));
    }
    const uint32_t tick = (*st)->player->tick();
    if (stop_at == max_frames && (tick >= end_tick || tick < last_tick))
      stop_at = std::min(max_frames, run.frames.size() + extra);
    last_tick = tick;
  }
  if (run.frames.size() > stop_at) run.frames.resize(stop_at);
  lib::TRANSPORT_SHARED.transport_state = 0;
  FRAME_FEED.signal_path_open = 0;
  lib::drain_retired_images();
  return run;
}

// Runs a PSID file as a player does: init once, then play as often a frame as the header's
// speed flags and CIA 1 timer A (as init left it) ask: 19,656 / (timer + 1), rounded.
inline Run run_psid(std::span<const uint8_t> bytes, std::size_t frames) {
  Run run;
  auto file = cpu6502::load_psid(bytes);
  if (!file) {
    run.error = file.error();
    return run;
  }
  auto mem = std::make_unique<cpu6502::CpuMemory>();
  file->copy_into(*mem);
  cpu6502::Cpu6502 cpu;
  if (auto ok = cpu.run_call(*mem, file->init); !ok) {
    run.error = "init: " + ok.error();
    return run;
  }
  for (const auto& w : mem->log) run.init.emplace_back(w.reg, w.value);
  mem->log.clear();
  const bool cia = bytes.size() >= 22 && (bytes[18] | bytes[19] | bytes[20] | bytes[21]) != 0;
  const unsigned timer = mem->ram[0xDC04] | (mem->ram[0xDC05] << 8);
  unsigned calls = 1;
  if (cia && timer != 0) calls = std::max(1u, std::min(255u, (19'656u + (timer + 1) / 2) / (timer + 1)));
  for (std::size_t f = 0; f < frames; ++f) {
    for (unsigned c = 0; c < calls; ++c)
      if (auto ok = cpu.run_call(*mem, file->play); !ok) {
        run.error = "frame " + std::to_string(f) + ": " + ok.error();
        return run;
      }
    Frame w;
    for (const auto& x : mem->log) w.emplace_back(x.reg, x.value);
    mem->log.clear();
    run.frames.push_back(std::move(w));
  }
  return run;
}

}  // namespace engine::testing
