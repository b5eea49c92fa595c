/*
 * Renumbers ARP cells in copied command lists, reads instrument data out of the stored song, and
 * merges knob values into several instruments at once. The readers run inside `lib::with_song` and
 * turn an absent song into nullopt; the knob functions edit in place inside
 * `lib::set_song_quietly`. Targets out of range are skipped, so one bad entry doesn't stop the
 * rest.
 */
#include "live/take_ops.h"

#include "sidcore/store/lib.h"

namespace live {

namespace {
constexpr uint8_t kArp = 16;  // the ARP command's kind; its p1 is an arpeggio number
}

std::vector<std::vector<uint8_t>> remap_arp_cells(std::span<const std::vector<uint8_t>> cells,
                                                  std::span<const std::pair<bool, uint8_t>> table) {
  // The input stays untouched because the edits go to this copy. Trailing bytes that don't fill a
  // 3-byte cell are left as they are.
  std::vector<std::vector<uint8_t>> out(cells.begin(), cells.end());
  for (auto& list : out)
    for (std::size_t i = 0; i + 2 < list.size(); i += 3) {
      if (list[i] != kArp) continue;
      const uint8_t n = list[i + 1];
      // With table[2] = (true, 5), the cell {16, 2, 0} becomes {16, 5, 0}. A number past the table
      // counts as unmapped and clears the cell.
      if (n < table.size() && table[n].first) list[i + 1] = table[n].second;
      else list[i] = list[i + 1] = list[i + 2] = 0;
    }
  return out;
}

std::optional<uint8_t> instr_record_byte(std::size_t i, std::size_t j) {
  if (i * 19 + j >= 1216 || j >= 19) return std::nullopt;
  return lib::with_song([&](const Song* s) -> std::optional<uint8_t> {
    if (!s) return std::nullopt;
    return s->instruments[i][j];
  });
}

std::optional<std::array<uint8_t, 3>> instr_vibrato_bytes(std::size_t i) {
  if (i > 63) return std::nullopt;
  return lib::with_song([&](const Song* s) -> std::optional<std::array<uint8_t, 3>> {
    if (!s) return std::nullopt;
    return s->instr_vibrato[i];
  });
}

std::optional<uint8_t> highest_instrument() {
  return lib::with_song([](const Song* s) -> std::optional<uint8_t> {
    if (!s) return std::nullopt;
    // An empty name list gives 0 rather than wrapping below zero; 70 names give 63.
    return uint8_t(std::min<std::size_t>(s->names.empty() ? 0 : s->names.size() - 1, 63));
  });
}

std::optional<std::string> knob_set_vibrato(std::span<const uint8_t> targets, uint8_t which, uint8_t value,
                                            uint8_t mask, uint8_t open) {
  if (which > 2) return std::nullopt;
  std::optional<std::string> refusal;
  lib::set_song_quietly([&](Song& s) {
    for (uint8_t t : targets) {
      if (t > 63) continue;
      std::array<uint8_t, 3> bytes = s.instr_vibrato[t];
      // Bits outside the mask survive: 0x35 with mask 0x0F and value 0x0A gives 0x3A.
      bytes[which] = uint8_t((bytes[which] & ~mask) | (value & mask));
      // A refusal for another target is dropped, and the loop goes on to the remaining targets.
      if (auto r = s.set_instr_vibrato(t, bytes); !r && t == open) refusal = r.error();
    }
  });
  return refusal;
}

void knob_set_envelope_nibble(std::span<const uint8_t> targets, std::size_t byte, uint8_t shift, uint8_t value) {
  if (shift != 0 && shift != 4) return;
  const uint8_t mask = uint8_t(15u << shift);
  lib::set_song_quietly([&](Song& s) {
    for (uint8_t t : targets)
      if (std::size_t(t) * 19 + byte < 1216 && byte < 19)
        s.instruments[t][byte] = uint8_t((s.instruments[t][byte] & ~mask) | ((value << shift) & mask));
  });
}

}  // namespace live
