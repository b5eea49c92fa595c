// Record columns and capacity rows: the per-instrument columns in packed order, the hard-restart
// window, speed-table ids and lane-rate inputs, the capacity report's rows, and the blob's byte
// columns of triples.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "sidcore/base/result.h"
#include "sidcore/pack3/builders/lane_rates.h"
#include "sidcore/pack3/packed.h"
#include "sidcore/song/song.h"

namespace pack3 {

struct CapacityRow {
  std::vector<uint8_t> owners;  // ascending, each once
  std::vector<RowPlace> places;
  std::size_t start = 0;
  std::size_t len = 0;
  std::size_t bytes = 0;
  bool operator==(const CapacityRow&) const = default;
};

// A column (one byte a record) in packed order; an order entry past the column is a packer fault.
morvane::Result<std::vector<uint8_t>> gather_column(const std::vector<std::size_t>& order,
                                                    const std::vector<uint8_t>& column);
// The records in packed order as references, nothing copied.
template <class T>
morvane::Result<std::vector<std::reference_wrapper<const T>>> record_refs_in_order(
    const std::vector<std::size_t>& order, const std::vector<T>& records) {
  std::vector<std::reference_wrapper<const T>> out;
  out.reserve(order.size());
  for (std::size_t i : order) {
    if (i >= records.size())
      return morvane::fail("internal error: packed order names record " + std::to_string(i) +
                           " of " + std::to_string(records.size()));
    out.push_back(std::cref(records[i]));
  }
  return out;
}

// The same walk as copies, for records the caller goes on to change.
template <class T>
morvane::Result<std::vector<T>> records_in_order(const std::vector<std::size_t>& order,
                                                 const std::vector<T>& records) {
  auto refs = record_refs_in_order(order, records);
  if (!refs) return morvane::fail(refs.error());
  return std::vector<T>(refs->begin(), refs->end());
}

// The gate lead of each record's gate byte (bits 0-5) from its instrument's Gate lead, capped at
// the shortest tick s less 1; unsigned, so s = 0 sets no cap. A lead of 0 stays 0: the player then
// takes the voice's own lead, which the gate stagger may set apart from the others.
std::vector<uint8_t> gate_lead_column(const std::vector<uint8_t>& gates, uint32_t shortest_tick);

// The speed-table id of each record's glide (0 for instruments whose glide the player does not
// look up), appending the entries the table lacks.
using SpeedLookup = std::map<std::pair<uint8_t, uint8_t>, std::size_t>;
std::vector<uint8_t> speed_id_column(const std::vector<uint8_t>& instruments,
                                     const std::set<uint8_t>& looked_up,
                                     const std::array<uint8_t, MAX_INSTRUMENTS>& glides,
                                     std::vector<uint8_t>& spd_l, std::vector<uint8_t>& spd_r,
                                     SpeedLookup& lookup);
std::optional<std::string> speed_table_refusal(std::size_t entries);

// The lane-rate records of the records in packed order: flags from columns A-E (D counts when
// its byte is 5; E may be absent) or their defaults, then the instrument's five rates.
std::vector<LaneRateRecord> rate_inputs(const std::vector<std::size_t>& order,
                                        const std::array<const std::vector<uint8_t>*, 5>& columns,
                                        const std::array<uint8_t, 5>& defaults,
                                        const std::vector<uint8_t>& record_instruments,
                                        const std::array<std::array<uint8_t, 5>, MAX_INSTRUMENTS>& rates);

// The 16-bit note values low + 256 x high, pairwise up to the shorter table.
std::vector<uint16_t> note_frequencies(const std::vector<uint8_t>& lo, const std::vector<uint8_t>& hi);
// The swing table's bytes: each entry modulo 256.
std::vector<uint8_t> swing_value_bytes(const std::vector<uint16_t>& entries);

using Places = std::vector<std::vector<RowPlace>>;
// (the places are taken over: a caller that is done with them moves them in)
std::vector<CapacityRow> report_sequence_rows(const std::vector<std::vector<uint8_t>>& sequences,
                                              Places places, std::size_t count);
std::vector<CapacityRow> report_command_rows(Places places, std::size_t count);
std::vector<CapacityRow> report_orderlist_rows(const std::array<std::vector<uint8_t>, 3>& lists,
                                               std::array<std::vector<RowPlace>, 3> places);
// A command row as the swing report reads it: its kind (1 tempo, 6 swing) and program number.
struct SwingRowRef {
  uint8_t kind = 0;
  uint32_t program = 0;
};
std::vector<CapacityRow> report_swing_rows(const std::vector<uint32_t>& programs,
                                           const std::vector<SwingRowRef>& command_rows,
                                           const Places& places);
using Placements = std::map<std::size_t, std::pair<std::size_t, std::vector<uint8_t>>>;
std::vector<CapacityRow> report_program_rows(const Placements& placements);
std::vector<std::string> owner_labels(const std::vector<uint8_t>& owners);
// "instrument 03", "instruments 03, 07 (one shared program)", or the command's text.
std::string owner_text(const std::vector<uint8_t>& owners);

// The blob's byte columns of triples: a 32-bit column shifted, or a 16-bit column's low or high byte.
std::vector<uint8_t> byte_column(const std::vector<std::array<uint32_t, 3>>& triples,
                                 std::size_t column, uint32_t shift);
std::vector<uint8_t> half_column(const std::vector<std::array<uint16_t, 3>>& triples,
                                 std::size_t column, bool high);
// The blob's bend-point tables (bnp_slo to bnp_qhi) and bend-line tables (bnl_rfr to bnl_chi),
// named, in the blob's order; none for an empty list.
using NamedColumns = std::vector<std::pair<std::string, std::vector<uint8_t>>>;
NamedColumns bend_point_tables(const std::vector<BendPoint>& points);
NamedColumns bend_line_tables(const std::vector<BendLine>& lines);

}  // namespace pack3
