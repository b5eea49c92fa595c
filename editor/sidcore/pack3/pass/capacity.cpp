/*
 * Reshapes a packing's working data into byte columns, and its tables into rows for the capacity
 * report. The functions are free-standing and keep no state between calls; speed_id_column alone
 * writes to its caller's data, growing the speed table and its lookup. The column functions give
 * one element per input entry, split into low and high bytes where a value is wider than a byte.
 * The report functions give one CapacityRow per table entry, with the places that use it or the
 * instruments that own it.
 */
#include "sidcore/pack3/pass/capacity.h"

#include <algorithm>

#include "sidcore/tables/words.h"

namespace pack3 {

morvane::Result<std::vector<uint8_t>> gather_column(const std::vector<std::size_t>& order,
                                                    const std::vector<uint8_t>& column) {
  return records_in_order(order, column);
}

// Holds each gate value below the shortest tick and then keeps its low six bits. With a shortest
// tick of 3 the cap is 2, so a gate of 5 becomes 2 and a gate of 1 stays.
std::vector<uint8_t> gate_lead_column(const std::vector<uint8_t>& gates, uint32_t shortest_tick) {
  const uint32_t cap = shortest_tick - 1u;  // wraps for 0: no cap
  std::vector<uint8_t> out;
  out.reserve(gates.size());
  // The cap comes before the mask: with a cap of 2, $41 gives 2, where masking first would give 1.
  for (uint8_t g : gates) out.push_back(uint8_t(std::min<uint32_t>(g, cap) & 0x3F));
  return out;
}

// Gives each instrument the 1-based number of its glide speed in the speed table, or 0 for no
// entry. Equal glides share one entry through the lookup: from an empty table, glides $20, $20,
// $30 give 1, 1, 2 and append two entries. The two halves of the table must be equally long on
// entry, as one number indexes both.
std::vector<uint8_t> speed_id_column(const std::vector<uint8_t>& instruments,
                                     const std::set<uint8_t>& looked_up,
                                     const std::array<uint8_t, MAX_INSTRUMENTS>& glides,
                                     std::vector<uint8_t>& spd_l, std::vector<uint8_t>& spd_r,
                                     SpeedLookup& lookup) {
  std::vector<uint8_t> out;
  for (uint8_t i : instruments) {
    // The range test also guards the read of glides below.
    if (!looked_up.contains(i) || i >= MAX_INSTRUMENTS) {
      out.push_back(0);
      continue;
    }
    const auto key = std::make_pair(uint8_t(0), glides[i]);
    auto it = lookup.find(key);
    if (it == lookup.end()) {
      spd_l.push_back(0);
      spd_r.push_back(glides[i]);
      // The size is taken after the push, which makes the first entry number 1 and leaves 0 free.
      it = lookup.emplace(key, spd_l.size()).first;
    }
    out.push_back(uint8_t(it->second));  // above 255 the song is refused
  }
  return out;
}

// Entry 256 would narrow to 0 in speed_id_column and read as no entry, so 255 is the last count
// accepted.
std::optional<std::string> speed_table_refusal(std::size_t entries) {
  if (entries <= 255) return std::nullopt;
  return std::to_string(entries) + " speed-table entries: more than the 255 a command's byte can name";
}

// Builds ten values per record: five flags from the columns, then the instrument's five rates. The
// columns are read by position p, so they must already be in record order, while
// record_instruments is read by the record number order[p].
std::vector<LaneRateRecord> rate_inputs(const std::vector<std::size_t>& order,
                                        const std::array<const std::vector<uint8_t>*, 5>& columns,
                                        const std::array<uint8_t, 5>& defaults,
                                        const std::vector<uint8_t>& record_instruments,
                                        const std::array<std::array<uint8_t, 5>, MAX_INSTRUMENTS>& rates) {
  std::vector<LaneRateRecord> out;
  for (std::size_t p = 0; p < order.size(); ++p) {
    LaneRateRecord r{};
    auto at = [&](std::size_t c) -> std::optional<uint8_t> {
      const auto* col = columns[c];
      if (!col || p >= col->size()) return std::nullopt;
      return (*col)[p];
    };
    for (std::size_t c = 0; c < 3; ++c) {
      auto v = at(c);
      r[c] = v && *v != 0 ? 1 : defaults[c];
    }
    // In this column the value 5 alone sets the flag; any other value, or a missing one, takes the
    // default.
    auto d = at(3);
    r[3] = d && *d == 5 ? 1 : defaults[3];
    auto e = at(4);
    r[4] = !columns[4] ? defaults[4] : (e && *e != 0 ? 1 : defaults[4]);
    const std::size_t rec = order[p];
    // A record past the list counts as instrument 0 and takes its rates; an instrument number out
    // of range leaves the rates at 0.
    const uint8_t instr = rec < record_instruments.size() ? record_instruments[rec] : 0;
    if (instr < MAX_INSTRUMENTS)
      for (std::size_t k = 0; k < 5; ++k) r[5 + k] = rates[instr][k];
    out.push_back(r);
  }
  return out;
}

// Joins the columns up to the shorter one's length; high $11 and low $25 give $1125.
std::vector<uint16_t> note_frequencies(const std::vector<uint8_t>& lo, const std::vector<uint8_t>& hi) {
  std::vector<uint16_t> out;
  const std::size_t n = std::min(lo.size(), hi.size());
  for (std::size_t k = 0; k < n; ++k) out.push_back(uint16_t(hi[k] * 256 + lo[k]));
  return out;
}

std::vector<uint8_t> swing_value_bytes(const std::vector<uint16_t>& entries) {
  std::vector<uint8_t> out;
  for (uint16_t e : entries) out.push_back(uint8_t(e & 0xFF));
  return out;
}

// Rows stop at the shorter of count and the sequences; a sequence without an entry in places still
// gets a row, with none listed.
std::vector<CapacityRow> report_sequence_rows(const std::vector<std::vector<uint8_t>>& sequences,
                                              Places places, std::size_t count) {
  std::vector<CapacityRow> out;
  out.reserve(std::min(count, sequences.size()));
  for (std::size_t k = 0; k < count && k < sequences.size(); ++k) {
    CapacityRow r;
    if (k < places.size()) r.places = std::move(places[k]);
    r.start = k + 1;
    r.len = 1;
    r.bytes = sequences[k].size();
    out.push_back(std::move(r));
  }
  return out;
}

std::vector<CapacityRow> report_command_rows(Places places, std::size_t count) {
  std::vector<CapacityRow> out;
  out.reserve(count);
  for (std::size_t k = 0; k < count; ++k) {
    CapacityRow r;
    if (k < places.size()) r.places = std::move(places[k]);
    r.start = k + 1;
    r.len = 1;
    out.push_back(std::move(r));
  }
  return out;
}

// Unlike the other tables, start here counts from 0, being the voice itself.
std::vector<CapacityRow> report_orderlist_rows(const std::array<std::vector<uint8_t>, 3>& lists,
                                               std::array<std::vector<RowPlace>, 3> places) {
  std::vector<CapacityRow> out;
  out.reserve(3);
  for (std::size_t v = 0; v < 3; ++v) {
    CapacityRow r;
    r.places = std::move(places[v]);
    r.start = v;
    r.len = lists[v].size();
    out.push_back(std::move(r));
  }
  return out;
}

// Gathers, for each program, the places of the command rows of kind 1 or 6 that name it; places
// runs parallel to command_rows. A program at offset 4 gets start 5 and covers table positions 5
// to 8.
std::vector<CapacityRow> report_swing_rows(const std::vector<uint32_t>& programs,
                                           const std::vector<SwingRowRef>& command_rows,
                                           const Places& places) {
  std::vector<CapacityRow> out;
  for (uint32_t b : programs) {
    CapacityRow r;
    for (std::size_t k = 0; k < command_rows.size(); ++k) {
      const SwingRowRef& c = command_rows[k];
      if ((c.kind == 1 || c.kind == 6) && c.program == b && k < places.size())
        r.places.insert(r.places.end(), places[k].begin(), places[k].end());
    }
    // Places come in grouped by command row; the stable sort puts them in song order and keeps row
    // order where tick and voice are equal.
    std::stable_sort(r.places.begin(), r.places.end(), [](const RowPlace& a, const RowPlace& c) {
      return std::tie(a.tick, a.voice) < std::tie(c.tick, c.voice);
    });
    r.start = std::size_t(b) + 1;
    r.len = 4;
    out.push_back(std::move(r));
  }
  return out;
}

std::vector<CapacityRow> report_program_rows(const Placements& placements) {
  std::vector<CapacityRow> out;
  for (const auto& [pos, entry] : placements) {
    CapacityRow r;
    r.owners = entry.second;
    // unique drops neighbouring repeats only, so the sort must come first: 5, 2, 5 becomes 2, 5.
    std::sort(r.owners.begin(), r.owners.end());
    r.owners.erase(std::unique(r.owners.begin(), r.owners.end()), r.owners.end());
    r.start = pos;
    r.len = entry.first;
    out.push_back(std::move(r));
  }
  return out;
}

std::vector<std::string> owner_labels(const std::vector<uint8_t>& owners) {
  std::vector<std::string> out;
  for (uint8_t o : owners) out.push_back(hex2(o, true));
  return out;
}

// The wording follows the number of labels, so owners must hold no repeats: one instrument listed
// twice would read as a shared program.
std::string owner_text(const std::vector<uint8_t>& owners) {
  const auto labels = owner_labels(owners);
  if (labels.empty()) return "a program placed by a command, which no instrument owns";
  if (labels.size() == 1) return "instrument " + labels[0];
  std::string joined;
  for (const auto& l : labels) joined += (joined.empty() ? "" : ", ") + l;
  return "instruments " + joined + " (one shared program)";
}

// Takes one byte out of one field of each triple: $123456 with shift 8 gives $34. The remainders
// keep the index inside the triple and the shift below the word's 32 bits.
std::vector<uint8_t> byte_column(const std::vector<std::array<uint32_t, 3>>& triples,
                                 std::size_t column, uint32_t shift) {
  std::vector<uint8_t> out;
  out.reserve(triples.size());
  for (const auto& t : triples) out.push_back(uint8_t((t[column % 3] >> (shift % 32)) & 0xFF));
  return out;
}

std::vector<uint8_t> half_column(const std::vector<std::array<uint16_t, 3>>& triples,
                                 std::size_t column, bool high) {
  std::vector<uint8_t> out;
  out.reserve(triples.size());
  for (const auto& t : triples) out.push_back(uint8_t(high ? t[column % 3] >> 8 : t[column % 3] & 0xFF));
  return out;
}

// No points give no columns at all, rather than six empty ones.
NamedColumns bend_point_tables(const std::vector<BendPoint>& points) {
  if (points.empty()) return {};
  std::vector<std::array<uint16_t, 3>> t;
  t.reserve(points.size());
  for (const BendPoint& r : points) t.push_back({r.s, r.k, r.q});
  return {{"bnp_slo", half_column(t, 0, false)}, {"bnp_shi", half_column(t, 0, true)},
          {"bnp_klo", half_column(t, 1, false)}, {"bnp_khi", half_column(t, 1, true)},
          {"bnp_qlo", half_column(t, 2, false)}, {"bnp_qhi", half_column(t, 2, true)}};
}

// The rate is spread over three bytes, lowest first: $012345 gives $45, $23, $01. Bits above 24 in
// the rate, and above 16 in the target and the count, are dropped.
NamedColumns bend_line_tables(const std::vector<BendLine>& lines) {
  if (lines.empty()) return {};
  std::vector<std::array<uint32_t, 3>> t;
  t.reserve(lines.size());
  for (const BendLine& r : lines) t.push_back({r.r, r.t, r.c});
  return {{"bnl_rfr", byte_column(t, 0, 0)},  {"bnl_rlo", byte_column(t, 0, 8)},
          {"bnl_rhi", byte_column(t, 0, 16)}, {"bnl_tlo", byte_column(t, 1, 0)},
          {"bnl_thi", byte_column(t, 1, 8)},  {"bnl_clo", byte_column(t, 2, 0)},
          {"bnl_chi", byte_column(t, 2, 8)}};
}

}  // namespace pack3
