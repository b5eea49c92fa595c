// The assembler's result: the emitted bytes with their load address, the sorted labels and the
// zero-page range.
#include "sidcore/m6502/asm6502_state.h"

#include <algorithm>

namespace asm6502 {

morvane::Result<AsmOutput> Asm::finish() && {
  std::unique_ptr<State> st = std::move(s_);
  const auto& w = st->written;
  auto first = std::find(w.begin(), w.end(), 1);
  if (first == w.end()) return morvane::fail("asm6502: nothing was emitted");
  auto lo = static_cast<uint16_t>(first - w.begin());
  auto hi = static_cast<uint16_t>(w.rend() - std::find(w.rbegin(), w.rend(), 1) - 1);

  // A caller-bound label that the source places inside the emitted code would be a second,
  // different address for one name.
  std::vector<std::pair<std::string, uint64_t>> clashes;
  for (const auto& [name, at] : st->bound_labels)
    if (at >= lo && at <= hi) clashes.emplace_back(name, at);
  if (!clashes.empty()) {
    const auto& [name, at] = *std::min_element(clashes.begin(), clashes.end());
    return morvane::fail("asm6502: " + quoted(name) + " is bound by the caller but the file defines it at $" +
                         hex(at, 4) + ", inside the emitted image $" + hex(lo, 4) + "..$" + hex(hi, 4));
  }

  AsmOutput out;
  out.start = lo;
  out.bytes.reserve(size_t{hi} - lo + 3);
  out.bytes.push_back(static_cast<uint8_t>(lo));
  out.bytes.push_back(static_cast<uint8_t>(lo >> 8));
  out.bytes.insert(out.bytes.end(), st->image.begin() + lo, st->image.begin() + hi + 1);
  // Sort indices, not the named pairs: names are compared only at equal addresses.
  auto& list = st->symbol_list;
  std::vector<uint32_t> order(list.size());
  for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
    if (list[a].second != list[b].second) return list[a].second < list[b].second;
    return list[a].first != list[b].first ? list[a].first < list[b].first : a < b;
  });
  out.symbols.reserve(list.size());
  for (uint32_t i : order) out.symbols.push_back(std::move(list[i]));
  out.zero_page_range = st->zero_page_range;
  return out;
}

}  // namespace asm6502
