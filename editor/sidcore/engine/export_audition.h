// Audition the export: the exported PSID file played in place of the live player, as a SID
// player plays it (init once, then play as often a frame as its CIA timer asks), so the musician
// hears exactly what the file holds.
//
// Thread contract: the control side stores the file's bytes in AUDITION.emu_image and raises
// AUDITION.emu_image_load and AUDITION.export_audition (any thread but the audio thread); the callback try-locks
// AUDITION.emu_image and owns the ExportAudition (audio thread), which reads the header without
// allocating and never ends the process: a routine that does not return unloads it with a fault.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "sidcore/m6502/cpu6502.h"
#include "sidcore/publish/publish.h"

namespace engine {

// Audition the export: on, the PSID file's bytes and the request to load them. One owned
// struct; reset() (UI thread) switches it off and empties the file.
struct AuditionRequests {
  ResetAtomic<uint8_t> export_audition{0};
  ResetAtomic<uint8_t> emu_image_load{0};
  Slot<std::vector<uint8_t>> emu_image;
  void reset() {
    export_audition.reset();
    emu_image_load.reset();
    emu_image.reset();
  }
};
inline AuditionRequests AUDITION;

struct ExportAudition {
  cpu6502::CpuMemory mem;
  cpu6502::Cpu6502 cpu;
  uint16_t play = 0;
  uint8_t calls = 1;
  bool loaded = false;

  // UI thread: the memory's write log reserved.
  ExportAudition() { mem.log.reserve(16'384); }
  // Audio thread: loads the file and runs its init; false (not loaded) for a file shorter than
  // its header or a routine that does not return, with the reason in fault().
  bool load(std::span<const uint8_t> file) noexcept;
  // Audio thread: one frame of play calls, call k moved to k / calls of the frame unless the
  // previous call ran long; gives the cycle count at the frame's start. The writes are in mem.log.
  uint64_t play_frame() noexcept;
  std::string_view fault() const noexcept { return {fault_.data(), fault_len_}; }

 private:
  bool call(uint16_t address) noexcept;
  std::array<char, 120> fault_{};
  std::size_t fault_len_ = 0;
};

}  // namespace engine
