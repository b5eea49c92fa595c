// Where the player's cycles and bytes go on real songs: the default song and the GoatTracker
// fixture songs, exported in the compact layout, run for 3,000 frames one instruction at a
// time. Each instruction's cycles go to the code label at or below its address, so the report
// shows, per song, the peak frames with the labels they spent their cycles in, the labels'
// share of all frames, and the code bytes between each label and the next.
//
//   morvane_player_profile [frames] [peak frames shown] [frame listed, else the worst]
//
// The digest (SID writes / state) lets two versions of the player be compared on the songs:
// equal digests mean the same writes in the same order and the same state after every call.
// PROFILE_STATE=1 also prints the state of the first 400 frames; PROFILE_BLOB=1 the blob's
// sections and their sizes, PROFILE_BLOB=hex their bytes too; PROFILE_CODE=1 lists the whole
// code instruction by instruction, PROFILE_CODE=syms the bindings and symbols too.
// PROFILE_SKIP=mask leaves the writes to the registers of those voices (bit 0 voice 0) out of
// the digest.
#include "player/check/song_run_testing.h"
#include "sidcore/base/dev_switch.h"
#include "sidcore/m6502/asm6502.h"
#include "sidcore/pack3/bind/player_bind.h"
#include "sidcore/pack3/psid/layout.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

int g_listed = -1;  // the frame whose instructions are listed; -1 the worst
unsigned g_skip = 0;  // PROFILE_SKIP: a mask of voices whose register writes the digest leaves out

struct Labels {
  std::vector<std::pair<uint16_t, std::string>> sorted;  // code labels by address
  uint16_t code_end = 0;
  // The label at or below `pc`: its index in `sorted`, or -1 outside the code.
  int at(uint16_t pc) const {
    if (sorted.empty() || pc < sorted.front().first || pc >= code_end) return -1;
    auto it = std::upper_bound(sorted.begin(), sorted.end(), pc,
                               [](uint16_t v, const auto& e) { return v < e.first; });
    return static_cast<int>(it - sorted.begin()) - 1;
  }
};

Labels code_labels(const pack3::PlayerImage& img) {
  Labels l;
  const uint16_t init = img.symbols.get("init").value_or(0);
  l.code_end = img.symbols.get("code_end").value_or(0);
  std::map<uint16_t, std::string> by_addr;  // one name per address: the first in name order
  for (const auto& [name, addr] : img.symbols.map)
    if (addr >= init && addr < l.code_end && !by_addr.count(addr)) by_addr[addr] = name;
  l.sorted.assign(by_addr.begin(), by_addr.end());
  return l;
}

// One call of `addr`, stepping: the cycles of each label index it ran.
bool profiled_call(cpu6502::Cpu6502& cpu, cpu6502::CpuMemory& mem, uint16_t addr, const Labels& labels,
                   std::vector<uint64_t>& per_label, uint64_t& total, std::map<uint16_t, uint64_t>* per_pc = nullptr) {
  mem.ram[0x01FE] = 0xFE;  // the return trap: rts lands on $FFFF
  mem.ram[0x01FF] = 0xFF;
  cpu.sp = 0xFD;
  cpu.pc = addr;
  total = 0;
  std::fill(per_label.begin(), per_label.end(), 0);
  for (int n = 0; cpu.pc != 0xFFFF; ++n) {
    if (n > 1'000'000) return false;
    const uint16_t pc = cpu.pc;
    const int at = labels.at(pc);
    auto c = cpu.step(mem);
    if (!c) {
      std::fprintf(stderr, "%s\n", c.error().c_str());
      return false;
    }
    total += *c;
    if (per_pc) (*per_pc)[pc] += *c;
    if (at >= 0) per_label[static_cast<size_t>(at)] += *c;
  }
  return true;
}

// The instructions a call ran, in address order, with their cycles.
void print_listing(const pack3::PlayerImage& img, const Labels& labels, const std::map<uint16_t, uint64_t>& per_pc) {
  std::map<uint16_t, std::string> names;
  for (const auto& [name, addr] : img.symbols.map)
    if (!names.count(addr)) names[addr] = name;
  std::array<const asm6502::Instruction*, 256> ops{};
  for (const asm6502::Instruction& i : asm6502::instruction_table()) ops[i.opcode] = &i;
  for (const auto& [pc, cycles] : per_pc) {
    const int l = labels.at(pc);
    std::string where = l < 0 ? "?" : labels.sorted[static_cast<size_t>(l)].second;
    if (l >= 0 && pc != labels.sorted[static_cast<size_t>(l)].first)
      where += "+" + std::to_string(pc - labels.sorted[static_cast<size_t>(l)].first);
    const asm6502::Instruction* in = ops[img.memory[pc]];
    std::string text = in ? std::string(in->mnemonic) : "???";
    if (in) {
      const uint16_t w = static_cast<uint16_t>(img.memory[static_cast<uint16_t>(pc + 1)] |
                                               img.memory[static_cast<uint16_t>(pc + 2)] << 8);
      const uint8_t b = img.memory[static_cast<uint16_t>(pc + 1)];
      auto named = [&](uint16_t a) {
        auto it = names.upper_bound(a);
        if (it == names.begin()) return std::to_string(a);
        --it;
        return it->second + (a == it->first ? "" : "+" + std::to_string(a - it->first));
      };
      switch (in->form) {
        case asm6502::Form::implied: break;
        case asm6502::Form::immediate: text += " #" + std::to_string(b); break;
        case asm6502::Form::absolute: text += " " + named(w); break;
        case asm6502::Form::absolute_x: text += " " + named(w) + ",x"; break;
        case asm6502::Form::absolute_y: text += " " + named(w) + ",y"; break;
        case asm6502::Form::relative: text += " " + named(static_cast<uint16_t>(pc + 2 + static_cast<int8_t>(b))); break;
        case asm6502::Form::zero_page: text += " zp" + std::to_string(b); break;
        case asm6502::Form::zero_page_y: text += " (zp" + std::to_string(b) + "),y"; break;
      }
    }
    std::printf("    %04x %-22s %-28s %4llu\n", pc, where.c_str(), text.c_str(), static_cast<unsigned long long>(cycles));
  }
}

void profile(const char* name, const morvane::Result<Song>& song, int frames, int shown) {
  if (!song) {
    std::printf("%s: %s\n", name, song.error().c_str());
    return;
  }
  pack3::export_::LayoutOptions compact;
  compact.compact = true;
  auto layout = pack3::export_::compact_layout(*song, compact);
  if (!layout) {
    std::printf("%s: no compact layout: %s\n", name, layout.error().c_str());
    return;
  }
  const pack3::PlayerImage& img = layout->image;
  const Labels labels = code_labels(img);
  auto mem = std::make_unique<cpu6502::CpuMemory>();
  std::copy(img.memory.begin(), img.memory.end(), mem->ram.begin());
  cpu6502::Cpu6502 cpu;
  std::vector<uint64_t> per(labels.sorted.size()), sum(labels.sorted.size());
  uint64_t total = 0;
  if (!profiled_call(cpu, *mem, layout->init, labels, per, total)) return;
  std::printf("== %s: init writes", name);
  for (const cpu6502::RegWrite& w : mem->log) std::printf(" $%02x=%02x", w.reg, w.value);
  std::printf("\n");
  struct Frame {
    int index;
    uint64_t cycles;
    std::vector<uint64_t> per;
  };
  std::vector<Frame> worst;
  uint64_t all = 0;
  const uint8_t calls = std::max<uint8_t>(1, layout->calls_per_frame);
  // a digest of every SID write (register and value, in order) and of the state after each
  // call: two players that agree on it play the song alike and keep the same state
  uint64_t digest = 1469598103934665603ull, state_digest = digest;
  const auto mix = [&](uint8_t b) { digest = (digest ^ b) * 1099511628211ull; };
  // the state by name (scratch bytes left out), so that a layout change keeps the digest
  const uint16_t sb = img.symbols.get("state_begin").value_or(0), se = img.symbols.get("state_end").value_or(0);
  std::vector<std::pair<std::string, uint16_t>> vars;
  for (const auto& [var, at] : img.symbols.map)
    if (at >= sb && at < se && var != "tmp" && var != "init_flag" && var != "row_i" && var.rfind("state_", 0) != 0)
      if (var != "v_ollo" && var != "v_olhi" && var != "v_seqlo" && var != "v_seqhi" && var != "v_oloff")
        vars.emplace_back(var, at);
  std::vector<std::pair<uint16_t, uint16_t>> pointers;
  for (const auto& [lo, hi] : {std::pair{"v_ollo", "v_olhi"}, std::pair{"v_seqlo", "v_seqhi"}})
    pointers.emplace_back(img.symbols.get(lo).value_or(0), img.symbols.get(hi).value_or(0));
  for (int f = 0; f < frames; ++f)
    for (uint8_t c = 0; c < calls; ++c) {
      mem->log.clear();
      if (!profiled_call(cpu, *mem, layout->play, labels, per, total)) return;
      for (const cpu6502::RegWrite& w : mem->log)
        if (w.reg >= 21 || !(g_skip & (1u << (w.reg / 7)))) mix(w.reg), mix(w.value);
      mix(0xEE);
      std::swap(digest, state_digest);
      for (const auto& [var, at] : vars)
        for (int v = 0; v < (var.rfind("v_", 0) == 0 ? 3 : 1); ++v) mix(mem->ram[static_cast<uint16_t>(at + 7 * v)]);
      for (const auto& [lo, hi] : pointers)  // addresses into the blob, as offsets
        for (int v = 0; v < 3; ++v) {
          const int off = (mem->ram[static_cast<uint16_t>(lo + 7 * v)] | mem->ram[static_cast<uint16_t>(hi + 7 * v)] << 8) - img.blob_addr;
          mix(static_cast<uint8_t>(off)), mix(static_cast<uint8_t>(off >> 8));
        }
      std::swap(digest, state_digest);
      if (morvane::dev_switch_set("PROFILE_STATE") && f < 400) {  // the state by name, frame by frame
        std::printf("f%d:", f);
        for (const auto& [var, at] : vars)
          for (int v = 0; v < (var.rfind("v_", 0) == 0 ? 3 : 1); ++v)
            std::printf(" %s%d=%02x", var.c_str(), v, mem->ram[static_cast<uint16_t>(at + 7 * v)]);
        std::printf("\n");
      }
      all += total;
      for (size_t i = 0; i < per.size(); ++i) sum[i] += per[i];
      worst.push_back({f, total, per});
      std::sort(worst.begin(), worst.end(), [](const Frame& a, const Frame& b) { return a.cycles > b.cycles; });
      if (worst.size() > static_cast<size_t>(shown)) worst.pop_back();
    }
  const uint16_t init = img.symbols.get("init").value_or(0);
  std::printf("== %s: export %zu bytes (code %u, blob %zu), peak %llu, mean %.1f cycles, digest %016llx/%016llx\n", name,
              layout->data.size() - 2, static_cast<unsigned>(labels.code_end - init), img.blob.size(),
              static_cast<unsigned long long>(worst.empty() ? 0 : worst.front().cycles),
              static_cast<double>(all) / (frames * calls), static_cast<unsigned long long>(digest), static_cast<unsigned long long>(state_digest));
  if (const auto blob = morvane::dev_switch("PROFILE_BLOB")) {  // the blob's sections by offset, each up to the next
    auto sections = img.sections;
    std::stable_sort(sections.begin(), sections.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    for (size_t i = 0; i < sections.size(); ++i) {
      const uint32_t end = i + 1 < sections.size() ? sections[i + 1].second : static_cast<uint32_t>(img.blob.size());
      std::printf("    blob %-20s %5u at %u\n", sections[i].first.c_str(), end - sections[i].second, sections[i].second);
      if (*blob == "hex") {  // and the bytes
        for (uint32_t o = sections[i].second; o < end; ++o)
          std::printf("%s%02x", (o - sections[i].second) % 32 ? " " : "\n      ", img.blob[o]);
        if (end > sections[i].second) std::printf("\n");
      }
    }
  }
  if (morvane::dev_switch_set("PROFILE_CODE")) {  // the whole code, instruction by instruction
    std::map<uint16_t, uint64_t> every;
    std::array<uint8_t, 256> length{};
    for (const asm6502::Instruction& i : asm6502::instruction_table())
      length[i.opcode] = asm6502::form_length(i.form);
    for (uint32_t pc = init; pc < labels.code_end;) {
      every[static_cast<uint16_t>(pc)] = 0;
      pc += length[img.memory[pc]] ? length[img.memory[pc]] : 1;
    }
    print_listing(img, labels, every);
    if (morvane::dev_switch("PROFILE_CODE") == "syms") {  // the bindings, then the symbols
      if (auto defs = pack3::law_defs(img.packed, img.player_addr))
        for (const asm6502::SymbolBinding& b : *defs) std::printf("    bind %s %lld\n", b.name.c_str(), static_cast<long long>(b.value));
    }
    if (morvane::dev_switch("PROFILE_CODE") == "syms")
      for (const auto& [sym, value] : img.symbols.map) std::printf("    = %s %u\n", sym.c_str(), value);
  }
  for (const Frame& fr : worst) {
    std::printf("  frame %d: %llu cycles\n", fr.index, static_cast<unsigned long long>(fr.cycles));
    for (size_t i = 0; i < fr.per.size(); ++i)
      if (fr.per[i]) std::printf("    %-22s %5llu\n", labels.sorted[i].second.c_str(),
                                 static_cast<unsigned long long>(fr.per[i]));
  }
  if (!worst.empty()) {
    // the worst call again, instruction by instruction
    std::copy(img.memory.begin(), img.memory.end(), mem->ram.begin());
    cpu = {};
    profiled_call(cpu, *mem, layout->init, labels, per, total);
    std::map<uint16_t, uint64_t> per_pc;
    const int target = g_listed >= 0 ? g_listed : worst.front().index;
    for (int f = 0; f <= target; ++f)
      for (uint8_t c = 0; c < calls; ++c) profiled_call(cpu, *mem, layout->play, labels, per, total, f == target && c == 0 ? &per_pc : nullptr);
    print_listing(img, labels, per_pc);
  }
  std::printf("  all frames (mean cycles a call) and code bytes and address per label:\n");
  for (size_t i = 0; i < labels.sorted.size(); ++i) {
    const uint16_t next = i + 1 < labels.sorted.size() ? labels.sorted[i + 1].first : labels.code_end;
    std::printf("    %-22s %8.2f %5u  $%04x\n", labels.sorted[i].second.c_str(),
                static_cast<double>(sum[i]) / (frames * calls),
                static_cast<unsigned>(next - labels.sorted[i].first), labels.sorted[i].first);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int frames = argc > 1 ? std::atoi(argv[1]) : 3000;
  const int shown = argc > 2 ? std::atoi(argv[2]) : 3;
  if (argc > 3) g_listed = std::atoi(argv[3]);
  if (const auto skip = morvane::dev_switch("PROFILE_SKIP")) g_skip = static_cast<unsigned>(std::atoi(skip->c_str()));
  profile("default", player::testing::default_song(), frames, shown);
  for (const char* n : player::testing::gt_fixture_names()) {
    const auto file = player::testing::gt_fixture_dir(MORVANE_FIXTURES) / n;
    profile(n, player::testing::gt_song(file), frames, shown);
  }
  return 0;
}
