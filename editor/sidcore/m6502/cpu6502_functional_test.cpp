// Runs the published 6502 functional test image: every section before the decimal-mode one must
// pass, and the run may stop only in a trap of the decimal section (decimal mode is not built).
#include "sidcore/m6502/cpu6502.h"

#include <gtest/gtest.h>

#include "sidcore/base/fixtures.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <cctype>
#include <string_view>
#include <set>
#include <string>
#include <vector>

namespace cpu6502 {
namespace {

const std::string kDir = MORVANE_FIXTURES "/cpu6502/";

// What the listing says about the decimal add/subtract section.
struct DecimalSection {
  uint16_t start = 0;          // its `sed`
  std::set<uint16_t> traps;    // the `b?? *` and `jmp *` loops inside it or its check routine
};

std::string_view trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// A listing line "xxxx : bytes  [>]  source" or "xxxx :          label".
struct ListingLine {
  uint16_t addr = 0;
  bool label = false;
  std::string_view text;  // the source (comment dropped), or the label
};

std::optional<ListingLine> parse_line(std::string_view line) {
  if (line.size() < 8 || line.substr(4, 3) != " : ") return std::nullopt;
  for (int i = 0; i < 4; ++i)
    if (!std::isxdigit(static_cast<unsigned char>(line[i]))) return std::nullopt;
  ListingLine l;
  l.addr = static_cast<uint16_t>(std::stoul(std::string(line.substr(0, 4)), nullptr, 16));
  std::string_view rest = line.substr(7);
  if (std::isspace(static_cast<unsigned char>(rest[0]))) {
    l.label = true;
    l.text = trim(rest);
    return l.text.empty() || l.text.find(' ') != std::string_view::npos ? std::nullopt
                                                                        : std::optional(l);
  }
  size_t i = 0;
  while (i < rest.size() && std::isxdigit(static_cast<unsigned char>(rest[i]))) ++i;
  rest = trim(rest.substr(i));
  if (!rest.empty() && rest[0] == '>') rest = trim(rest.substr(1));
  l.text = trim(rest.substr(0, rest.find(';')));
  return l;
}

// `bne *`, `beq *`, ... or `jmp *`: a loop on itself.
bool is_trap(std::string_view text) {
  if (text.size() < 5 || !(text[0] == 'b' || text.starts_with("jmp"))) return false;
  return trim(text.substr(3)) == "*";
}

// Reads the section from the listing: from the `sed` after the "decimal add/subtract test"
// comment to the label `tdad7`, plus the routine `chkdad` up to its `rts`.
std::optional<DecimalSection> read_listing(const std::string& path) {
  std::ifstream in(path);
  if (!in) return std::nullopt;
  enum { before, comment_seen, in_section, after_section, in_check, done } at = before;
  DecimalSection s;
  std::string line;
  while (std::getline(in, line)) {
    if (at == before && line.find("; decimal add/subtract test") != std::string::npos) {
      at = comment_seen;
      continue;
    }
    auto l = parse_line(line);
    if (!l) continue;
    if (l->label) {
      if (at == in_section && l->text == "tdad7") at = after_section;
      if (at == after_section && l->text == "chkdad") at = in_check;
      continue;
    }
    if (at == comment_seen && l->text == "sed") {
      s.start = l->addr;
      at = in_section;
    }
    if ((at == in_section || at == in_check) && is_trap(l->text)) s.traps.insert(l->addr);
    if (at == in_check && l->text == "rts") at = done;
  }
  if (at != done || s.traps.empty()) return std::nullopt;
  return s;
}

TEST(FunctionalTest, PassesEverySectionBeforeDecimalMode) {
  std::ifstream bin(kDir + "6502_functional_test.bin", std::ios::binary);
  MORVANE_NEED_FIXTURE(!bin, "no functional test image in " << kDir);
  std::vector<uint8_t> image((std::istreambuf_iterator<char>(bin)), {});
  ASSERT_EQ(image.size(), 65536u);
  auto section = read_listing(kDir + "6502_functional_test.lst");
  MORVANE_NEED_FIXTURE(!section, "no readable listing beside the image in " << kDir);
  EXPECT_EQ(section->start, 0x336D);

  auto mem = std::make_unique<CpuMemory>();
  mem->load(0x0000, image);
  Cpu6502 cpu;
  cpu.pc = 0x0400;
  // No test before the decimal section may trap (a trap is an instruction jumping to itself).
  const uint16_t decimal[] = {section->start};
  Halt first = cpu.run(*mem, 100'000'000, decimal);
  char where[64];
  std::snprintf(where, sizeof where, "$%04x in test case $%02x", cpu.pc, mem->ram[0x0200]);
  ASSERT_EQ(first, Halt::stopped) << "did not reach the decimal section at $336d; stuck at " << where;
  // Decimal mode is not built: the run must then stop in one of that section's traps.
  Halt second = cpu.run(*mem, 100'000'000);
  std::snprintf(where, sizeof where, "$%04x in test case $%02x", cpu.pc, mem->ram[0x0200]);
  ASSERT_EQ(second, Halt::looped) << where;
  EXPECT_TRUE(section->traps.contains(cpu.pc)) << "stuck at " << where;
}

}  // namespace
}  // namespace cpu6502
