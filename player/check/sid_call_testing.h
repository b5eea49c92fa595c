// The exported .sid as a SID player runs it, for the figures a musician compares with other
// players: the file's data with its load address, the cycles of the header's init and of each
// play call as a SID player makes the call. And the songs init is measured on: every fixture
// song that imports, and the random songs pushed near each table's cap.
#pragma once

#include "player/check/random_song_testing.h"
#include "player/check/song_run_testing.h"

#include "sidcore/m6502/cpu6502.h"
#include "sidcore/pack3/psid/psid_writer.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace player::testing {

// What a SID player's call costs around the routine itself. The CPU's run_call counts from the
// routine's first instruction through its rts; the player's driver adds its jsr (6 cycles) and
// the 5 cycles of its own code around the call: 11 cycles a call, as GoatTracker's figures
// were taken.
inline constexpr uint32_t kCallerCycles = 11;

// One frame's raster time: cycles a line times lines.
inline constexpr uint32_t kPalFrameCycles = 63 * 312;   // 19,656
inline constexpr uint32_t kNtscFrameCycles = 65 * 263;  // 17,095

inline constexpr std::size_t kPsidHeader = 0x7C;

// The song's compact export as the PSID export writes it (no placement search).
inline morvane::Result<pack3::PsidExport> compact_sid(const Song& song) {
  pack3::export_::LayoutOptions o;
  o.compact = true;
  return pack3::write_psid(song, "figures", "", "2026", o);
}

struct SidCalls {
  uint32_t data_bytes = 0;   // the file past its header: load address, memory image, timer stub
  uint32_t init_cycles = 0;  // the header's init, the caller's cycles included
  uint32_t peak = 0;         // the dearest play call, the caller's cycles included
  double mean = 0;           // per play call, the caller's cycles included
  uint8_t calls = 1;         // play calls a frame
  std::string error;
};

inline uint16_t psid_word(const pack3::Bytes& f, std::size_t at) {
  return static_cast<uint16_t>(f[at] << 8 | f[at + 1]);
}

// Loads the file's data at its load address into an empty 64 KB memory, runs the header's init
// once and then `frames` frames of play calls (the layout's calls a frame), as a SID player does.
inline SidCalls run_sid(const pack3::PsidExport& sid, int frames) {
  SidCalls out;
  const pack3::Bytes& f = sid.file;
  if (f.size() < kPsidHeader + 3) {
    out.error = "the file is shorter than its header";
    return out;
  }
  out.data_bytes = static_cast<uint32_t>(f.size() - kPsidHeader);
  const uint16_t load = static_cast<uint16_t>(f[kPsidHeader] | f[kPsidHeader + 1] << 8);
  const uint16_t init = psid_word(f, 0x0A), play = psid_word(f, 0x0C);
  if (load + (f.size() - kPsidHeader - 2) > 0x10000) {
    out.error = "the data runs past $FFFF";
    return out;
  }
  auto mem = std::make_unique<cpu6502::CpuMemory>();
  std::copy(f.begin() + kPsidHeader + 2, f.end(), mem->ram.begin() + load);
  cpu6502::Cpu6502 cpu;
  if (auto r = cpu.run_call(*mem, init); !r) {
    out.error = "init: " + r.error();
    return out;
  }
  out.init_cycles = static_cast<uint32_t>(cpu.cycles) + kCallerCycles;
  out.calls = std::max<uint8_t>(1, sid.layout.calls_per_frame);
  uint64_t sum = 0, n = 0;
  for (int fr = 0; fr < frames; ++fr)
    for (uint8_t c = 0; c < out.calls; ++c) {
      cpu.cycles = 0;
      if (auto r = cpu.run_call(*mem, play); !r) {
        out.error = "frame " + std::to_string(fr) + ": " + r.error();
        return out;
      }
      mem->log.clear();
      const uint32_t used = static_cast<uint32_t>(cpu.cycles) + kCallerCycles;
      out.peak = std::max(out.peak, used);
      sum += used, ++n;
    }
  out.mean = n ? static_cast<double>(sum) / static_cast<double>(n) : 0.0;
  return out;
}

// A song init is measured on, by where it came from.
struct InitSong {
  std::string name;
  Song song;
};

// Every fixture song the importer reads (GoatTracker, SID Factory II, SID-Wizard); the files
// it refuses are named in `refused`. None when the fixtures folder is absent.
inline std::vector<InitSong> fixture_init_songs(const char* fixtures, std::vector<std::string>* refused = nullptr) {
  std::vector<InitSong> out;
  for (const char* folder : {"goattracker", "goattracker-old", "sf2", "swm"}) {
    const std::filesystem::path dir = std::filesystem::path(fixtures) / folder;
    if (!std::filesystem::is_directory(dir)) continue;
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
      const std::string ext = e.path().extension().string();
      if (ext == ".sng" || ext == ".sf2" || ext == ".swm" || ext == ".sws") files.push_back(e.path());
    }
    std::sort(files.begin(), files.end());
    for (const auto& p : files) {
      auto song = gt_song(p);  // (the importer reads every format by its magic)
      const std::string name = std::string(folder) + "/" + p.filename().string();
      if (song)
        out.push_back({name, std::move(*song)});
      else if (refused)
        refused->push_back(name + ": " + song.error());
    }
  }
  return out;
}

// The random songs pushed near each table's cap, a few fixed seeds each (the seeds the
// differential test's near-cap songs use).
inline std::vector<InitSong> near_cap_init_songs(uint32_t seeds = 12) {
  std::vector<InitSong> out;
  for (uint8_t c = 1; c < static_cast<uint8_t>(NearCap::count); ++c)
    for (uint32_t seed = 1; seed <= seeds; ++seed) {
      SeededDice d(1000 * c + seed);
      Built b = random_song(d, static_cast<NearCap>(c));
      out.push_back({std::string(near_cap_name(static_cast<NearCap>(c))) + " seed " +
                         std::to_string(1000 * c + seed),
                     std::move(b.song)});
    }
  return out;
}

}  // namespace player::testing
