/*
 * Checks how the emulated CPU starts, stops and fails when it runs a routine. Each test pokes a
 * few machine code bytes into a fresh Machine, runs them and looks at the registers, the cycle
 * count, the write log or the error text. run_call and run_until report trouble as a sentence,
 * while run returns a Halt value and starts from whatever pc the caller has set.
 */
#include "sidcore/m6502/cpu6502.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace cpu6502 {
namespace {

// The memory is held on the heap and the CPU by value. Each Machine starts fresh, so no state
// passes from one test or case to another.
struct Machine {
  std::unique_ptr<CpuMemory> mem = std::make_unique<CpuMemory>();
  Cpu6502 cpu;
  void poke(uint16_t at, std::vector<uint8_t> bytes) { mem->load(at, bytes); }
};

TEST(RunCall, RtsAloneReturnsThroughTheTrap) {
  Machine m;
  m.poke(0x1000, {0x60});
  m.cpu.a = 5;
  m.cpu.x = 6;
  ASSERT_TRUE(m.cpu.run_call(*m.mem, 0x1000));
  // The 6 cycles are those of rts. It pulls $FFFE from the stack, adds one and lands on $FFFF,
  // leaving sp at $FF; a and x keep what the caller put in them.
  EXPECT_EQ(m.cpu, (Cpu6502{6, 0, 0xFFFF, 5, 6, 0, 0xFF, 0x30}));
  EXPECT_EQ(m.mem->ram[0x01FE], 0xFE);
  EXPECT_EQ(m.mem->ram[0x01FF], 0xFF);
}

// The end address is tested before anything executes, so the cycle count stays at 123. It also
// shows that the call does not reset the count.
TEST(RunCall, AddressFFFFRunsNothing) {
  Machine m;
  m.cpu.cycles = 123;
  ASSERT_TRUE(run_call(m.cpu, *m.mem, 0xFFFF));
  EXPECT_EQ(m.cpu.cycles, 123u);
  EXPECT_EQ(m.cpu.pc, 0xFFFF);
}

TEST(RunCall, KeepsTheLogAndAppendsToIt) {
  Machine m;
  m.mem->log.push_back({1, 2, 3});
  m.poke(0x1000, {0xA9, 0x0F, 0x8D, 0x18, 0xD4, 0x60});  // lda #$0f; sta $d418; rts
  ASSERT_TRUE(m.cpu.run_call(*m.mem, 0x1000));
  EXPECT_EQ(m.mem->log, (std::vector<RegWrite>{{1, 2, 3}, {2, 24, 0x0F}}));
}

// With the return address wiped and sp at $12, the routine gets back only if the call sets up both
// the stack bytes and sp again.
TEST(RunCall, TheTrapIsRewrittenBeforeEveryRun) {
  Machine m;
  m.poke(0x1000, {0x60});
  m.mem->ram[0x01FE] = 0;
  m.mem->ram[0x01FF] = 0;
  m.cpu.sp = 0x12;
  ASSERT_TRUE(m.cpu.run_call(*m.mem, 0x1000));
  EXPECT_EQ(m.cpu.pc, 0xFFFF);
}

TEST(RunCall, ALoopOnItselfFailsAtTheCap) {
  Machine m;
  m.poke(0x1003, {0x4C, 0x03, 0x10});
  auto r = m.cpu.run_call(*m.mem, 0x1003);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "run_call(0x1003) did not return");
  // Each jmp takes three cycles, so this is the count after exactly kRunCap instructions.
  EXPECT_EQ(m.cpu.cycles, 3 * kRunCap);
}

// pla takes the low byte of the trap address, so rts no longer finds $FFFE on the stack.
TEST(RunCall, PullingOneByteTooManyNeverReturns) {
  Machine m;
  m.poke(0x1000, {0x68, 0x60});        // pla; rts: returns to $0100 ($01FF, $0200 pulled)
  m.poke(0x0100, {0x4C, 0x00, 0x01});  // jmp $0100
  auto r = m.cpu.run_call(*m.mem, 0x1000);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "run_call(0x1000) did not return");
}

TEST(RunCall, AnUndocumentedOpcodeIsAnError) {
  Machine m;
  m.poke(0x1000, {0xEA, 0xEA, 0xEA, 0x02});
  auto r = m.cpu.run_call(*m.mem, 0x1000);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "unimplemented opcode $02 at $1003");
  // Three nops at two cycles each; the refused opcode adds none.
  EXPECT_EQ(m.cpu.cycles, 6u);
}

// A routine of exactly `n` instructions: three counted loops and NOPs, then RTS.
std::vector<uint8_t> routine_of(uint64_t n) {
  // A counter loaded with 0 runs 256 rounds, since dex and dey wrap before they reach zero again.
  // One middle round is ldx, 512 instructions of dex and bne, dey and bne: 515. One outer round is
  // therefore 131843.
  const uint64_t per_outer = 1 + 256 * 515 + 2;  // ldy #0, 256 x (ldx #0, 512 dex/bne, dey, bne), dec, bne
  uint64_t k = 37;
  // The 37 outer rounds alone take 4878191 instructions, so a much smaller n would wrap this
  // unsigned value.
  uint64_t rest = n - (2 + k * per_outer + 1 + 1 + 1);  // lda/sta, ldy #m, ldx #j, rts
  // m and later j become one-byte loop counters, and a 0 would mean 256 rounds, so n must leave
  // both between 1 and 255.
  uint64_t m = rest / 515;
  rest -= m * 515;
  uint64_t j = rest / 2;
  // A round of dex and bne is two instructions, so one nop makes up an odd rest: 264 gives j = 132
  // and no nop, 263 gives j = 131 and one.
  uint64_t nops = rest - 2 * j;
  std::vector<uint8_t> c = {
      0xA9, static_cast<uint8_t>(k), 0x85, 0x10,  // lda #k; sta $10
      0xA0, 0x00,                                 // O: ldy #0
      0xA2, 0x00,                                 // M: ldx #0
      0xCA, 0xD0, 0xFD,                           // I: dex; bne I
      0x88, 0xD0, 0xF8,                           // dey; bne M
      0xC6, 0x10, 0xD0, 0xF2,                     // dec $10; bne O
      0xA0, static_cast<uint8_t>(m),              // ldy #m
      0xA2, 0x00, 0xCA, 0xD0, 0xFD, 0x88, 0xD0, 0xF8,
      0xA2, static_cast<uint8_t>(j),              // ldx #j
      0xCA, 0xD0, 0xFD,
  };
  c.insert(c.end(), nops, 0xEA);
  c.push_back(0x60);
  return c;
}

// A routine of kRunCap - 1 instructions returns, but one of exactly kRunCap fails although its
// last instruction is the rts.
TEST(RunCall, TheCapCountsInstructionsFromOne) {
  for (uint64_t n : {kRunCap - 1, kRunCap}) {
    SCOPED_TRACE(n);
    Machine m;
    m.poke(0x1000, routine_of(n));
    auto r = m.cpu.run_call(*m.mem, 0x1000);
    if (n < kRunCap) {
      EXPECT_TRUE(r) << r.error();
      EXPECT_EQ(m.cpu.pc, 0xFFFF);
    } else {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error(), "run_call(0x1000) did not return");
    }
  }
}

// The instruction at a stop address is not executed: two nops make 4 cycles and the rts at $1002
// stays unrun. A stop at the start address runs nothing, and without stops the routine ends at
// $FFFF. The stops need not be sorted.
TEST(RunUntil, StopsBeforeAStopAddress) {
  Machine m;
  m.poke(0x1000, {0xEA, 0xEA, 0x60});
  const uint16_t inside[] = {0x2000, 0x1002};
  ASSERT_TRUE(m.cpu.run_until(*m.mem, 0x1000, inside));
  EXPECT_EQ(m.cpu.pc, 0x1002);
  EXPECT_EQ(m.cpu.cycles, 4u);

  Machine s;
  s.poke(0x1000, {0x60});
  const uint16_t at_start[] = {0x1000};
  ASSERT_TRUE(s.cpu.run_until(*s.mem, 0x1000, at_start));
  EXPECT_EQ(s.cpu.pc, 0x1000);
  EXPECT_EQ(s.cpu.cycles, 0u);

  Machine e;
  e.poke(0x1000, {0x60});
  ASSERT_TRUE(e.cpu.run_until(*e.mem, 0x1000, {}));
  EXPECT_EQ(e.cpu.pc, 0xFFFF);
}

TEST(RunUntil, NamesItselfWhenItDoesNotReturn) {
  Machine m;
  m.poke(0x1000, {0x4C, 0x00, 0x10});
  const uint16_t stops[] = {0x3000};
  auto r = m.cpu.run_until(*m.mem, 0x1000, stops);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "run_until(0x1000) did not return");
}

}  // namespace
}  // namespace cpu6502

namespace cpu6502 {
namespace {

TEST(Run, EndsAsItsHaltSays) {
  struct Case {
    const char* name;
    std::vector<uint8_t> code;  // at $1000
    uint64_t limit;
    std::vector<uint16_t> stops;
    Halt halt;
    uint16_t pc;
  };
  // No return address is set up here, so the first case jumps to $FFFF itself. A loop leaves pc on
  // the looping instruction, the limit leaves it on the next one to run, and a bad opcode at $1001
  // leaves it one past, at $1002.
  const Case cases[] = {
      {"returns through $FFFF", {0x4C, 0xFF, 0xFF}, 10, {}, Halt::returned, 0xFFFF},
      {"stops before a stop address", {0xEA, 0xEA, 0xEA}, 10, {0x1002}, Halt::stopped, 0x1002},
      {"a branch to itself loops", {0xEA, 0xD0, 0xFE}, 10, {}, Halt::looped, 0x1001},
      {"a jump to itself loops", {0x4C, 0x00, 0x10}, 10, {}, Halt::looped, 0x1000},
      {"runs out of instructions", {0xEA, 0xEA, 0xEA, 0xEA}, 3, {}, Halt::limit, 0x1003},
      {"an undocumented opcode", {0xEA, 0xFF}, 10, {}, Halt::bad_opcode, 0x1002},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Machine m;
    m.poke(0x1000, c.code);
    m.cpu.pc = 0x1000;
    EXPECT_EQ(m.cpu.run(*m.mem, c.limit, c.stops), c.halt);
    EXPECT_EQ(m.cpu.pc, c.pc);
  }
}

}  // namespace
}  // namespace cpu6502
