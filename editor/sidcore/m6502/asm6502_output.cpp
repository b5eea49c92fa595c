// The assembler's result: the emitted bytes with their load address, the sorted labels and the
// zero-page range.
#include "sidcore/m6502/asm6502_state.h"

#include <algorithm>

namespace asm6502 {
namespace {

morvane::Result<AsmOutput> output(const Asm::State& st) {
  if (st.lowest > st.highest) return morvane::fail("asm6502: nothing was emitted");
  auto lo = static_cast<uint16_t>(st.lowest);
  auto hi = static_cast<uint16_t>(st.highest);

  // A caller-bound label that the source places inside the emitted code would be a second,
  // different address for one name.
  const std::string_view* clash = nullptr;
  uint64_t clash_at = 0;
  for (const std::string_view& name : st.bound_labels) {
    uint64_t at = st.symbols.find(name)->label_at;
    if (at >= lo && at <= hi && (!clash || name < *clash)) {
      clash = &name;
      clash_at = at;
    }
  }
  if (clash)
    return morvane::fail("asm6502: " + quoted(*clash) +
                         " is bound by the caller but the file defines it at $" + hex(clash_at, 4) +
                         ", inside the emitted image $" + hex(lo, 4) + "..$" + hex(hi, 4));

  AsmOutput out;
  out.start = lo;
  out.bytes.reserve(size_t{hi} - lo + 3);
  out.bytes.push_back(static_cast<uint8_t>(lo));
  out.bytes.push_back(static_cast<uint8_t>(lo >> 8));
  out.bytes.insert(out.bytes.end(), st.image.begin() + lo, st.image.begin() + hi + 1);
  // Sort indices, not the named pairs: names are compared only at equal addresses.
  const auto& list = st.symbol_list;
  std::vector<uint32_t> order(list.size());
  for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
    if (list[a].second != list[b].second) return list[a].second < list[b].second;
    return list[a].first != list[b].first ? list[a].first < list[b].first : a < b;
  });
  out.symbols.reserve(list.size());
  for (uint32_t i : order) out.symbols.emplace_back(std::string(list[i].first), list[i].second);
  out.zero_page_range = st.zero_page_range;
  return out;
}

}  // namespace

morvane::Result<AsmOutput> Asm::finish() && {
  std::unique_ptr<State> st = std::move(s_);
  auto out = output(*st);
  release_state(std::move(st));
  return out;
}

}  // namespace asm6502
