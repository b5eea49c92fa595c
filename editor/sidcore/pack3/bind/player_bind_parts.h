// What the binding files share: the byte-column helpers, the wave table's compact forms, the
// compact export's immediates and the instrument columns and command parameters its code no
// longer reads, and the compact blob's order. Internal to the bindings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "sidcore/pack3/bind/blob_share.h"
#include "sidcore/pack3/packed.h"

namespace pack3::bind_parts {

// A byte column of 16-bit values (high false: low bytes).
template <class T, class F>
Bytes column(const std::vector<T>& rows, F&& f) {
  Bytes b;
  b.reserve(rows.size());
  for (const T& r : rows) b.push_back(static_cast<uint8_t>(f(r)));
  return b;
}

// An empty column in the blob's form: one 0.
inline Bytes or_zero(const Bytes& b) { return b.empty() ? Bytes{0} : b; }

// WT_PRE and WT_PRE0 (player_bind.cpp): the compact image's wave rows stored with $10 taken off.
bool wave_pre(const Packed& p);
bool wave_pre0(const Packed& p);

// The compact export's immediates and the reads it drops (compact_immediates.cpp).
std::vector<std::pair<const char*, uint8_t>> envelope_immediates(const Packed& p);
std::optional<uint8_t> vib_depth_k(const Packed& p);
std::optional<uint8_t> vib_rate_k(const Packed& p);
bool vparam_unread(const Packed& p);
std::vector<std::pair<const char*, uint8_t>> command_immediates(const Packed& p);
bool compact_reads_param(const Packed& p, bool second);
bool compact_reads(const Packed& p, std::string_view name);
bool swing_mask(const Packed& p);

// The compact blob's order (blob_order.cpp).
// The units compact_order moves: the shared block (its tables' indices, block.front() standing
// for it), the order lists from ol_at (one unit, stored as `ols` where shared, else end to end
// in their order: v_oloff holds offsets from ol0), seq_lo, seq_hi and streams at seq_at on, and
// every other table alone; joins[i]: table i is read only inside its bytes and may start inside
// the end of the table before it (the shared block and the shared order lists likewise);
// inside[i]: so too, and its bytes are final, so it may lie anywhere inside a host's bytes where
// they hold its own (it then takes no bytes of its own, and leaves the block where it is in it),
// and where it stays in the order it may start inside the end of the table before it and host
// the next.
struct CompactUnits {
  std::vector<size_t> block;
  size_t ol_at = 0, seq_at = 0;
  bool ol_shared = false;
  const SharedBytes* ols = nullptr;
  bool hi_free = true;  // seq_hi may go (no developer trim names it)
  // SEQ_HI_N: seq_hi may also go where the sequences' starts (`starts`, from streams' label, in
  // number order) lie in at most hi_n + 1 pages (seqnext then takes the page from compares)
  uint32_t hi_n = 0;
  std::vector<uint32_t> starts;
  std::vector<bool> joins;
  // hosts[i]: table i's bytes are final here (not seq_lo/seq_hi, which the layout fills, nor
  // cmd_lo/cmd_hi, which wait for the handlers), so a joining table may start inside its end:
  // its own bytes stay as they are
  std::vector<bool> hosts;
  std::vector<bool> inside;
};

// The tables' offsets; pad: under SEQ_PAGE or SEQ_HI_K the zeros in seq_hi's place (0: seq_hi
// goes), none where seq_hi stays.
struct CompactPlace {
  std::vector<uint32_t> off;
  std::optional<uint32_t> pad;
  std::vector<size_t> order;  // the units in blob order (compact_order's search)
};
CompactPlace compact_order(const std::vector<BlobTable>& t, const CompactUnits& u, uint16_t blob_addr);

}  // namespace pack3::bind_parts
