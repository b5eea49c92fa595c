/*
 * Plays a PSID file on the emulated 6502 and collects its writes one frame at a time. load copies
 * the data into RAM, runs init and derives the calls per frame; play_frame then refills mem.log
 * with one frame's writes. Both run code through call, where a failure clears loaded, so
 * play_frame runs nothing until a later load succeeds.
 */
#include "sidcore/engine/export_audition.h"
#include "sidcore/base/pal.h"

#include <algorithm>
#include <cstring>

namespace engine {
namespace {

uint16_t big_endian(std::span<const uint8_t> b, std::size_t at) {
  return static_cast<uint16_t>(b[at] << 8 | b[at + 1]);
}

}  // namespace

// Address 0xFFFF succeeds without running anything.
bool ExportAudition::call(uint16_t address) noexcept {
  if (address == 0xFFFF) return true;
  auto ok = cpu.run_call(mem, address);
  if (ok) return true;
  fault_len_ = std::min(ok.error().size(), fault_.size());
  std::memcpy(fault_.data(), ok.error().data(), fault_len_);
  loaded = false;
  return false;
}

bool ExportAudition::load(std::span<const uint8_t> file) noexcept {
  loaded = false;
  fault_len_ = 0;
  // The PSID header: data offset at 6, load, init and play addresses at 8, 10 and 12 (big
  // endian), speed flags at 18-21; a load address of 0 means the data's first two bytes hold it.
  if (file.size() < 22 ||
      (std::memcmp(file.data(), "PSID", 4) != 0 && std::memcmp(file.data(), "RSID", 4) != 0)) {
    static constexpr std::string_view kShort = "not a PSID file";
    fault_len_ = kShort.size();
    std::memcpy(fault_.data(), kShort.data(), fault_len_);
    return false;
  }
  std::size_t data = big_endian(file, 6);
  uint16_t at = big_endian(file, 8);
  if (at == 0 && data + 2 <= file.size()) {
    at = static_cast<uint16_t>(file[data] | file[data + 1] << 8);
    data += 2;
  }
  mem.ram.fill(0);
  // Addresses wrap at 64K: with at = 0xFFFF, the second byte lands at 0x0000.
  for (std::size_t i = data; i < file.size(); ++i) mem.ram[static_cast<uint16_t>(at + (i - data))] = file[i];
  mem.log.clear();
  cpu = {};
  play = big_endian(file, 12);
  if (!call(big_endian(file, 10))) return false;
  const bool cia = (file[18] | file[19] | file[20] | file[21]) != 0;
  const unsigned timer = mem.ram[0xDC04] | mem.ram[0xDC05] << 8;
  calls = 1;
  // Rounds frame cycles / (timer + 1) to the nearest count, so a period of half a frame gives 2.
  // The clamp fits uint8_t and keeps play_frame from dividing by 0.
  if (cia && timer != 0)
    calls = static_cast<uint8_t>(
        std::max(1u, std::min(255u, (morvane::kPalFrameCycles + (timer + 1) / 2) / (timer + 1))));
  loaded = true;
  return true;
}

uint64_t ExportAudition::play_frame() noexcept {
  const uint64_t start = cpu.cycles;
  mem.log.clear();
  const uint64_t spacing = morvane::kPalFrameCycles / calls;
  uint64_t prev_end = start;
  for (uint8_t k = 0; k < calls && loaded; ++k) {
    const uint64_t b = cpu.cycles;
    const std::size_t first = mem.log.size();
    if (!call(play)) break;
    if (calls > 1) {
      // With 10,000-cycle spacing, a first call of 12,000 cycles pushes the second to start +
      // 12,000. target never falls below b, so the unsigned shift cannot underflow.
      const uint64_t target = std::max(start + k * spacing, prev_end);
      for (std::size_t i = first; i < mem.log.size(); ++i) mem.log[i].cycle += target - b;
      prev_end = target + (cpu.cycles - b);
    }
  }
  return start;
}

}  // namespace engine
