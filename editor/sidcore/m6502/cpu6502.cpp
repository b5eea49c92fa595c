// The core runs millions of instructions in every test; keep it optimised in debug builds too.
#pragma GCC optimize("O2")

#include "sidcore/m6502/cpu6502.h"

#include "sidcore/m6502/opcodes.h"

#include <cstdio>
#include <string>

namespace cpu6502 {

void CpuMemory::load(uint16_t addr, std::span<const uint8_t> bytes) {
  for (uint8_t b : bytes) ram[addr++] = b;
}

namespace {

#define MV_INLINE [[gnu::always_inline]] inline

// One instruction's worth of work on a local copy of the registers, so that byte stores into
// memory (which may alias anything) do not force the registers out of machine registers.
struct Core {
  Cpu6502 c;
  CpuMemory* mem;  // null only for the arithmetic entry point, which touches no memory

  MV_INLINE uint8_t rd(uint16_t a) const { return mem->ram[a]; }
  MV_INLINE void wr(uint16_t a, uint8_t v) { mem->write(c.cycles, a, v); }
  MV_INLINE uint8_t fetch() { return mem->ram[c.pc++]; }
  MV_INLINE uint16_t fetch16() {
    uint16_t lo = fetch();
    return static_cast<uint16_t>(lo | fetch() << 8);
  }
  MV_INLINE uint16_t word_zp(uint8_t z) const {  // a pointer in page 0 wraps within it
    return static_cast<uint16_t>(rd(z) | rd(static_cast<uint8_t>(z + 1)) << 8);
  }
  MV_INLINE void cross(uint16_t base, uint16_t e) {
    if ((base ^ e) & 0xFF00) c.extra = 1;
  }

  // Effective addresses.
  MV_INLINE uint16_t zp() { return fetch(); }
  MV_INLINE uint16_t zpx() { return static_cast<uint8_t>(fetch() + c.x); }
  MV_INLINE uint16_t zpy() { return static_cast<uint8_t>(fetch() + c.y); }
  MV_INLINE uint16_t abs() { return fetch16(); }
  MV_INLINE uint16_t absi(uint8_t i) { return static_cast<uint16_t>(fetch16() + i); }
  MV_INLINE uint16_t absi_read(uint8_t i) {
    uint16_t base = fetch16();
    uint16_t e = static_cast<uint16_t>(base + i);
    cross(base, e);
    return e;
  }
  MV_INLINE uint16_t indx() { return word_zp(static_cast<uint8_t>(fetch() + c.x)); }
  MV_INLINE uint16_t indy() { return static_cast<uint16_t>(word_zp(fetch()) + c.y); }
  MV_INLINE uint16_t indy_read() {
    uint16_t base = word_zp(fetch());
    uint16_t e = static_cast<uint16_t>(base + c.y);
    cross(base, e);
    return e;
  }

  // Flags.
  MV_INLINE void set(uint8_t f, bool on) { c.p = on ? (c.p | f) : (c.p & ~f); }
  MV_INLINE uint8_t nz(uint8_t v) {
    c.p = static_cast<uint8_t>((c.p & ~(flag::N | flag::Z)) | (v & flag::N) | (v ? 0 : flag::Z));
    return v;
  }

  // Operations.
  MV_INLINE void adc(uint8_t v) {
    unsigned sum = c.a + v + (c.p & flag::C);
    uint8_t r = static_cast<uint8_t>(sum);
    set(flag::C, sum > 0xFF);
    set(flag::V, (c.a ^ r) & (v ^ r) & 0x80);
    c.a = nz(r);
  }
  MV_INLINE void sbc(uint8_t v) { adc(static_cast<uint8_t>(0xFF - v)); }
  MV_INLINE void cmp(uint8_t r, uint8_t v) {
    set(flag::C, r >= v);
    nz(static_cast<uint8_t>(r - v));
  }
  MV_INLINE void bit(uint8_t v) {
    set(flag::Z, (c.a & v) == 0);
    c.p = static_cast<uint8_t>((c.p & ~(flag::N | flag::V)) | (v & (flag::N | flag::V)));
  }
  MV_INLINE uint8_t asl(uint8_t v) {
    set(flag::C, v & 0x80);
    return nz(static_cast<uint8_t>(v << 1));
  }
  MV_INLINE uint8_t lsr(uint8_t v) {
    set(flag::C, v & 1);
    return nz(v >> 1);
  }
  MV_INLINE uint8_t rol(uint8_t v) {
    uint8_t r = static_cast<uint8_t>(v << 1 | (c.p & flag::C));
    set(flag::C, v & 0x80);
    return nz(r);
  }
  MV_INLINE uint8_t ror(uint8_t v) {
    uint8_t r = static_cast<uint8_t>(v >> 1 | (c.p & flag::C) << 7);
    set(flag::C, v & 1);
    return nz(r);
  }
  MV_INLINE uint8_t inc(uint8_t v) { return nz(static_cast<uint8_t>(v + 1)); }
  MV_INLINE uint8_t dec(uint8_t v) { return nz(static_cast<uint8_t>(v - 1)); }
  // The processor writes the unchanged byte back, then the result one cycle later; the log
  // gets both (a SID register sees a gate bit twice), the second stamped one cycle on.
  template <class F>
  MV_INLINE void rmw(uint16_t a, F f) {
    uint8_t v = rd(a);
    wr(a, v);
    mem->write(c.cycles + 1, a, (this->*f)(v));
  }

  // Stack and control transfer; stack stores are never SID stores, so they skip the log.
  MV_INLINE void push(uint8_t v) { mem->ram[0x100 + c.sp--] = v; }
  MV_INLINE uint8_t pull() { return mem->ram[0x100 + ++c.sp]; }
  MV_INLINE void branch(bool taken) {
    int8_t off = static_cast<int8_t>(fetch());
    if (!taken) return;
    uint16_t t = static_cast<uint16_t>(c.pc + off);
    c.extra = ((t ^ c.pc) & 0xFF00) ? 2 : 1;
    c.pc = t;
  }
  // The high address byte is read after the pushes, as the processor does: a push that
  // overwrites it (a JSR in the stack page) changes where the call goes.
  MV_INLINE void jsr() {
    uint8_t lo = fetch();
    uint16_t ret = c.pc;  // the address of JSR's last byte
    push(static_cast<uint8_t>(ret >> 8));
    push(static_cast<uint8_t>(ret));
    uint8_t hi = rd(ret);
    c.pc = static_cast<uint16_t>(lo | hi << 8);
  }
  MV_INLINE void rts() {
    uint16_t lo = pull();
    c.pc = static_cast<uint16_t>((lo | pull() << 8) + 1);
  }
  MV_INLINE void brk() {
    uint16_t ret = static_cast<uint16_t>(c.pc + 1);
    push(static_cast<uint8_t>(ret >> 8));
    push(static_cast<uint8_t>(ret));
    push(c.p | flag::B | flag::U);
    c.p |= flag::I;
    c.pc = static_cast<uint16_t>(rd(0xFFFE) | rd(0xFFFF) << 8);
  }
  MV_INLINE void rti() {
    c.p = pull() | flag::B | flag::U;
    uint16_t lo = pull();
    c.pc = static_cast<uint16_t>(lo | pull() << 8);
  }
  MV_INLINE void jmp_ind() {  // the high byte comes from the same page as the low byte
    uint16_t ptr = fetch16();
    uint16_t hi_at = static_cast<uint16_t>((ptr & 0xFF00) | ((ptr + 1) & 0x00FF));
    c.pc = static_cast<uint16_t>(rd(ptr) | rd(hi_at) << 8);
  }

  // Executes the instruction at pc; returns false, with pc past the opcode, for an undocumented one.
  MV_INLINE bool exec(uint8_t op);
  // Runs one instruction and charges its cycles; 0 for an undocumented opcode.
  MV_INLINE uint32_t step() {
    c.extra = 0;
    uint8_t op = fetch();
    if (!exec(op)) return 0;
    uint32_t n = kOpcodes[op].cycles + c.extra;
    c.cycles += n;
    return n;
  }
};

bool Core::exec(uint8_t op) {
  uint8_t& a = c.a;
  uint8_t& x = c.x;
  uint8_t& y = c.y;
  switch (op) {
    // Loads.
    case 0xA9: nz(a = fetch()); break;
    case 0xA5: nz(a = rd(zp())); break;
    case 0xB5: nz(a = rd(zpx())); break;
    case 0xAD: nz(a = rd(abs())); break;
    case 0xBD: nz(a = rd(absi_read(x))); break;
    case 0xB9: nz(a = rd(absi_read(y))); break;
    case 0xA1: nz(a = rd(indx())); break;
    case 0xB1: nz(a = rd(indy_read())); break;
    case 0xA2: nz(x = fetch()); break;
    case 0xA6: nz(x = rd(zp())); break;
    case 0xB6: nz(x = rd(zpy())); break;
    case 0xAE: nz(x = rd(abs())); break;
    case 0xBE: nz(x = rd(absi_read(y))); break;
    case 0xA0: nz(y = fetch()); break;
    case 0xA4: nz(y = rd(zp())); break;
    case 0xB4: nz(y = rd(zpx())); break;
    case 0xAC: nz(y = rd(abs())); break;
    case 0xBC: nz(y = rd(absi_read(x))); break;
    // Stores.
    case 0x85: wr(zp(), a); break;
    case 0x95: wr(zpx(), a); break;
    case 0x8D: wr(abs(), a); break;
    case 0x9D: wr(absi(x), a); break;
    case 0x99: wr(absi(y), a); break;
    case 0x81: wr(indx(), a); break;
    case 0x91: wr(indy(), a); break;
    case 0x86: wr(zp(), x); break;
    case 0x96: wr(zpy(), x); break;
    case 0x8E: wr(abs(), x); break;
    case 0x84: wr(zp(), y); break;
    case 0x94: wr(zpx(), y); break;
    case 0x8C: wr(abs(), y); break;
    // Logic and arithmetic.
    case 0x09: nz(a |= fetch()); break;
    case 0x05: nz(a |= rd(zp())); break;
    case 0x15: nz(a |= rd(zpx())); break;
    case 0x0D: nz(a |= rd(abs())); break;
    case 0x1D: nz(a |= rd(absi_read(x))); break;
    case 0x19: nz(a |= rd(absi_read(y))); break;
    case 0x01: nz(a |= rd(indx())); break;
    case 0x11: nz(a |= rd(indy_read())); break;
    case 0x29: nz(a &= fetch()); break;
    case 0x25: nz(a &= rd(zp())); break;
    case 0x35: nz(a &= rd(zpx())); break;
    case 0x2D: nz(a &= rd(abs())); break;
    case 0x3D: nz(a &= rd(absi_read(x))); break;
    case 0x39: nz(a &= rd(absi_read(y))); break;
    case 0x21: nz(a &= rd(indx())); break;
    case 0x31: nz(a &= rd(indy_read())); break;
    case 0x49: nz(a ^= fetch()); break;
    case 0x45: nz(a ^= rd(zp())); break;
    case 0x55: nz(a ^= rd(zpx())); break;
    case 0x4D: nz(a ^= rd(abs())); break;
    case 0x5D: nz(a ^= rd(absi_read(x))); break;
    case 0x59: nz(a ^= rd(absi_read(y))); break;
    case 0x41: nz(a ^= rd(indx())); break;
    case 0x51: nz(a ^= rd(indy_read())); break;
    case 0x69: adc(fetch()); break;
    case 0x65: adc(rd(zp())); break;
    case 0x75: adc(rd(zpx())); break;
    case 0x6D: adc(rd(abs())); break;
    case 0x7D: adc(rd(absi_read(x))); break;
    case 0x79: adc(rd(absi_read(y))); break;
    case 0x61: adc(rd(indx())); break;
    case 0x71: adc(rd(indy_read())); break;
    case 0xE9: sbc(fetch()); break;
    case 0xE5: sbc(rd(zp())); break;
    case 0xF5: sbc(rd(zpx())); break;
    case 0xED: sbc(rd(abs())); break;
    case 0xFD: sbc(rd(absi_read(x))); break;
    case 0xF9: sbc(rd(absi_read(y))); break;
    case 0xE1: sbc(rd(indx())); break;
    case 0xF1: sbc(rd(indy_read())); break;
    case 0xC9: cmp(a, fetch()); break;
    case 0xC5: cmp(a, rd(zp())); break;
    case 0xD5: cmp(a, rd(zpx())); break;
    case 0xCD: cmp(a, rd(abs())); break;
    case 0xDD: cmp(a, rd(absi_read(x))); break;
    case 0xD9: cmp(a, rd(absi_read(y))); break;
    case 0xC1: cmp(a, rd(indx())); break;
    case 0xD1: cmp(a, rd(indy_read())); break;
    case 0xE0: cmp(x, fetch()); break;
    case 0xE4: cmp(x, rd(zp())); break;
    case 0xEC: cmp(x, rd(abs())); break;
    case 0xC0: cmp(y, fetch()); break;
    case 0xC4: cmp(y, rd(zp())); break;
    case 0xCC: cmp(y, rd(abs())); break;
    case 0x24: bit(rd(zp())); break;
    case 0x2C: bit(rd(abs())); break;
    // Read-modify-write.
    case 0x0A: a = asl(a); break;
    case 0x06: rmw(zp(), &Core::asl); break;
    case 0x16: rmw(zpx(), &Core::asl); break;
    case 0x0E: rmw(abs(), &Core::asl); break;
    case 0x1E: rmw(absi(x), &Core::asl); break;
    case 0x4A: a = lsr(a); break;
    case 0x46: rmw(zp(), &Core::lsr); break;
    case 0x56: rmw(zpx(), &Core::lsr); break;
    case 0x4E: rmw(abs(), &Core::lsr); break;
    case 0x5E: rmw(absi(x), &Core::lsr); break;
    case 0x2A: a = rol(a); break;
    case 0x26: rmw(zp(), &Core::rol); break;
    case 0x36: rmw(zpx(), &Core::rol); break;
    case 0x2E: rmw(abs(), &Core::rol); break;
    case 0x3E: rmw(absi(x), &Core::rol); break;
    case 0x6A: a = ror(a); break;
    case 0x66: rmw(zp(), &Core::ror); break;
    case 0x76: rmw(zpx(), &Core::ror); break;
    case 0x6E: rmw(abs(), &Core::ror); break;
    case 0x7E: rmw(absi(x), &Core::ror); break;
    case 0xE6: rmw(zp(), &Core::inc); break;
    case 0xF6: rmw(zpx(), &Core::inc); break;
    case 0xEE: rmw(abs(), &Core::inc); break;
    case 0xFE: rmw(absi(x), &Core::inc); break;
    case 0xC6: rmw(zp(), &Core::dec); break;
    case 0xD6: rmw(zpx(), &Core::dec); break;
    case 0xCE: rmw(abs(), &Core::dec); break;
    case 0xDE: rmw(absi(x), &Core::dec); break;
    // Registers.
    case 0xE8: nz(++x); break;
    case 0xC8: nz(++y); break;
    case 0xCA: nz(--x); break;
    case 0x88: nz(--y); break;
    case 0xAA: nz(x = a); break;
    case 0xA8: nz(y = a); break;
    case 0x8A: nz(a = x); break;
    case 0x98: nz(a = y); break;
    case 0xBA: nz(x = c.sp); break;
    case 0x9A: c.sp = x; break;
    // Flags.
    case 0x18: c.p &= ~flag::C; break;
    case 0x38: c.p |= flag::C; break;
    case 0x58: c.p &= ~flag::I; break;
    case 0x78: c.p |= flag::I; break;
    case 0xB8: c.p &= ~flag::V; break;
    case 0xD8: c.p &= ~flag::D; break;
    case 0xF8: c.p |= flag::D; break;
    case 0xEA: break;
    // Stack.
    case 0x48: push(a); break;
    case 0x08: push(c.p | flag::B | flag::U); break;
    case 0x68: nz(a = pull()); break;
    case 0x28: c.p = pull() | flag::B | flag::U; break;
    // Control transfer.
    case 0x10: branch(!(c.p & flag::N)); break;
    case 0x30: branch(c.p & flag::N); break;
    case 0x50: branch(!(c.p & flag::V)); break;
    case 0x70: branch(c.p & flag::V); break;
    case 0x90: branch(!(c.p & flag::C)); break;
    case 0xB0: branch(c.p & flag::C); break;
    case 0xD0: branch(!(c.p & flag::Z)); break;
    case 0xF0: branch(c.p & flag::Z); break;
    case 0x4C: c.pc = fetch16(); break;
    case 0x6C: jmp_ind(); break;
    case 0x20: jsr(); break;
    case 0x60: rts(); break;
    case 0x00: brk(); break;
    case 0x40: rti(); break;
    default: return false;
  }
  return true;
}

#undef MV_INLINE

std::string unimplemented(uint8_t op, uint16_t at) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "unimplemented opcode $%02x at $%04x", op, at);
  return buf;
}

std::string did_not_return(const char* who, uint16_t addr) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%s(0x%04x) did not return", who, addr);
  return buf;
}

// The return trap: an RTS at stack level $FD pulls $FFFE and continues at $FFFF.
void arm_trap(Cpu6502& cpu, CpuMemory& mem, uint16_t start) {
  mem.ram[0x01FE] = 0xFE;
  mem.ram[0x01FF] = 0xFF;
  cpu.sp = 0xFD;
  cpu.pc = start;
}

// The one run loop: from cpu.pc, at most `limit` instructions, ending before a stop address,
// at $FFFF, on an undocumented opcode, or (when asked) after an instruction that jumped to itself.
struct RunEnd {
  Halt halt;
  uint64_t executed;  // instructions completed
};
template <bool kDetectLoop>
RunEnd run_loop(Cpu6502& cpu, CpuMemory& mem, uint64_t limit, std::span<const uint16_t> stops) {
  Core core{cpu, &mem};
  Halt end = Halt::limit;
  uint64_t n = 0;
  for (; n < limit; ++n) {
    bool stopped = false;
    for (uint16_t s : stops) stopped |= core.c.pc == s;
    if (stopped) {
      end = Halt::stopped;
      break;
    }
    uint16_t at = core.c.pc;
    if (core.step() == 0) {
      end = Halt::bad_opcode;
      break;
    }
    if (core.c.pc == 0xFFFF) {
      end = Halt::returned;
      ++n;
      break;
    }
    if (kDetectLoop && core.c.pc == at) {
      end = Halt::looped;
      ++n;
      break;
    }
  }
  cpu = core.c;
  return {end, n};
}

// A routine run within the cap: the cap counts the instruction that reaches $FFFF too.
morvane::Result<void> run_routine(Cpu6502& cpu, CpuMemory& mem, std::span<const uint16_t> stops,
                          const char* who, uint16_t start) {
  if (cpu.pc == 0xFFFF) return {};
  RunEnd end = run_loop<false>(cpu, mem, kRunCap, stops);
  if (end.halt == Halt::bad_opcode) {
    auto at = static_cast<uint16_t>(cpu.pc - 1);
    return morvane::fail(unimplemented(mem.ram[at], at));
  }
  // The cap is tested before the return: reaching $FFFF on the last allowed instruction fails.
  if (end.executed == kRunCap) return morvane::fail(did_not_return(who, start));
  return {};
}

}  // namespace

morvane::Result<uint64_t> Cpu6502::step(CpuMemory& mem) {
  uint16_t at = pc;
  Core core{*this, &mem};
  uint32_t n = core.step();
  *this = core.c;
  if (n == 0) return morvane::fail(unimplemented(mem.ram[at], at));
  return n;
}

Halt Cpu6502::run(CpuMemory& mem, uint64_t limit, std::span<const uint16_t> stops) {
  return run_loop<true>(*this, mem, limit, stops).halt;
}

morvane::Result<void> Cpu6502::run_call(CpuMemory& mem, uint16_t addr) {
  arm_trap(*this, mem, addr);
  return run_routine(*this, mem, {}, "run_call", addr);
}

morvane::Result<void> Cpu6502::run_until(CpuMemory& mem, uint16_t start,
                                         std::span<const uint16_t> stops) {
  arm_trap(*this, mem, start);
  return run_routine(*this, mem, stops, "run_until", start);
}

// The public read-modify-write entry points: one instruction's operation, stamped with `cycles`.
#define MV_RMW(name)                                      \
  void Cpu6502::name(CpuMemory& mem, uint16_t addr) {     \
    Core core{*this, &mem};                                \
    core.rmw(addr, &Core::name);                          \
    *this = core.c;                                       \
  }
MV_RMW(inc)
MV_RMW(dec)
MV_RMW(asl)
MV_RMW(lsr)
MV_RMW(rol)
MV_RMW(ror)
#undef MV_RMW

void Cpu6502::adc(uint8_t operand) {
  Core core{*this, nullptr};
  core.adc(operand);
  *this = core.c;
}

uint16_t Cpu6502::ind_y_address(const CpuMemory& mem) {
  Core core{*this, const_cast<CpuMemory*>(&mem)};
  uint16_t e = core.indy_read();
  *this = core.c;
  return e;
}

}  // namespace cpu6502
