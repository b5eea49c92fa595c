// The documented NMOS 6502 over one flat 64 KB memory: cycle counts per instruction, binary
// arithmetic only (D is stored but ignored), no interrupts, and a log of every SID register store.
//
// Thread contract: a Cpu6502 and its CpuMemory belong to one thread (the audio callback, a render
// or a worker); nothing here locks, and step/run allocate only when the write log grows.
#pragma once

#include "sidcore/base/result.h"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace cpu6502 {

// The SID's write registers: $D400-$D418.
inline constexpr uint16_t kSidBase = 0xD400;
inline constexpr uint8_t kSidRegisters = 25;

// One logged SID register store.
struct RegWrite {
  // The cycles count at the start of the instruction that stored; the result of a
  // read-modify-write comes one cycle after the unchanged byte it writes first.
  uint64_t cycle = 0;
  uint8_t reg = 0;      // 0..24: address - $D400
  uint8_t value = 0;
  bool operator==(const RegWrite&) const = default;
};

// The memory: every address reads back the last byte stored (no ROM, no I/O, no mirrors).
struct CpuMemory {
  std::array<uint8_t, 65536> ram{};
  std::vector<RegWrite> log;  // appended by stores to $D400-$D418; the caller clears it

  uint8_t read(uint16_t addr) const { return ram[addr]; }
  // Stores a byte, logging it first when it hits a SID write register.
  void write(uint64_t cycle, uint16_t addr, uint8_t value) {
    if (static_cast<uint16_t>(addr - kSidBase) < kSidRegisters)
      log.push_back({cycle, static_cast<uint8_t>(addr - kSidBase), value});
    ram[addr] = value;
  }
  // Copies bytes in from `addr`, wrapping at $FFFF.
  void load(uint16_t addr, std::span<const uint8_t> bytes);
};

// Status register bits.
namespace flag {
inline constexpr uint8_t C = 0x01, Z = 0x02, I = 0x04, D = 0x08, B = 0x10, U = 0x20, V = 0x40,
                         N = 0x80;
}

// The instruction cap of one routine run.
inline constexpr uint64_t kRunCap = 5'000'000;

// How a bounded run (Cpu6502::run) ended.
enum class Halt : uint8_t {
  returned,    // pc reached $FFFF
  stopped,     // pc reached a stop address, which was not executed
  looped,      // an instruction jumped to itself: with no interrupts it would repeat forever
  limit,       // the instruction limit was reached
  bad_opcode,  // an undocumented opcode; pc is one past it
};

// The register file. A fresh processor is the default value; bits 4 and 5 of p stay set.
struct Cpu6502 {
  uint64_t cycles = 0;  // cycles executed since the caller last set it
  uint32_t extra = 0;   // page-cross and taken-branch cycles of the current instruction
  uint16_t pc = 0;
  uint8_t a = 0, x = 0, y = 0;
  uint8_t sp = 0xFD;  // the stack is $0100 + sp
  uint8_t p = 0x30;

  bool operator==(const Cpu6502&) const = default;

  // Executes the instruction at pc; returns its cycles (also added to `cycles`), or
  // "unimplemented opcode $xx at $xxxx" for a byte outside the documented set.
  morvane::Result<uint64_t> step(CpuMemory& mem);

  // Calls the routine at `addr` with a return trap at $FFFF and runs it until it returns.
  // Fails with "run_call(0xXXXX) did not return" when the 5,000,000th instruction is reached.
  morvane::Result<void> run_call(CpuMemory& mem, uint16_t addr);
  // As run_call from `start`, but also ends (before executing it) at any of `stops`.
  morvane::Result<void> run_until(CpuMemory& mem, uint16_t start, std::span<const uint16_t> stops);

  // Runs from pc for at most `limit` instructions, ending as Halt says; a debugging and test
  // primitive (run_call and run_until are the routine runners).
  Halt run(CpuMemory& mem, uint64_t limit, std::span<const uint16_t> stops = {});

  // The read-modify-write operations on memory; each stores the unchanged byte, then the result
  // one cycle later, and a SID register logs both.
  void inc(CpuMemory& mem, uint16_t addr);
  void dec(CpuMemory& mem, uint16_t addr);
  void asl(CpuMemory& mem, uint16_t addr);
  void lsr(CpuMemory& mem, uint16_t addr);
  void rol(CpuMemory& mem, uint16_t addr);
  void ror(CpuMemory& mem, uint16_t addr);
  // Binary add with carry into a; SBC is adc(255 - operand).
  void adc(uint8_t operand);
  // Reads a (zp),Y operand at pc, advances pc, counts the page-cross cycle in `extra`.
  uint16_t ind_y_address(const CpuMemory& mem);
};

// The routine runner under its module name.
inline morvane::Result<void> run_call(Cpu6502& cpu, CpuMemory& mem, uint16_t addr) {
  return cpu.run_call(mem, addr);
}

}  // namespace cpu6502
