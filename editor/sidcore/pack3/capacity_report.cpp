/*
 * Words the details of a capacity report and answers two lookups on it: which table is too full,
 * and which placement covers a given row. The text depends on the detail's line kind, which also
 * decides what its numbers mean.
 */
#include "sidcore/pack3/capacity_report.h"

#include <charconv>

#include "sidcore/pack3/hex_text.h"

namespace pack3 {

namespace {

// Appends the decimal digits of `n`.
void append_number(std::string& t, uint64_t n) {
  // The largest 64-bit value has 20 digits, so the conversion cannot run out of room.
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
  t.append(digits, end);
}

}  // namespace

std::string CapacityDetail::text() const {
  if (line == Line::none || !placement) return {};
  const PlacementRow& p = *placement;
  std::string t;
  switch (line) {
    case Line::none:
      break;
    case Line::sequence:
      t.reserve(12 + 32 * p.places.size());
      t = "sequence ";
      // start counts from 1 and is shown from 0: start 5 reads "sequence 4:".
      append_number(t, p.start - 1);
      t += ':';
      for (const RowPlace& at : p.places) {
        t += " (clip ";
        t += at.clip;
        t += ", voice ";
        append_number(t, at.voice + 1u);
        t += ", tick ";
        append_number(t, at.tick);
        t += ')';
      }
      break;
    case Line::command:
      t = "row ";
      append_number(t, p.start);
      t += ": kind ";
      append_number(t, numbers[0]);
      t += " (";
      append_number(t, numbers[1]);
      t += ", ";
      append_number(t, numbers[2]);
      t += ')';
      break;
    case Line::orderlist:
      t = "voice ";
      append_number(t, p.start);
      t += ": ";
      append_number(t, p.length);
      t += " bytes";
      break;
    case Line::swing:
      t = "tempo ";
      append_number(t, numbers[0]);
      t += " swing $" + hex2_lower(numbers[1] >> 8) + hex2_lower(numbers[1] & 0xFF) + " at ";
      append_number(t, p.start - 1);
      t += ", ";
      append_number(t, numbers[2]);
      t += " tick(s)";
      break;
    case Line::program: {
      append_number(t, p.start);
      t += '-';
      // The range includes its last row: start 5 with length 3 reads "5-7".
      append_number(t, p.start + p.length - 1);
      t += ' ';
      if (p.owners.empty()) t += "(a command's program)";
      for (std::size_t k = 0; k < p.owners.size(); ++k) t += (k ? ", " : "") + hex2_upper(p.owners[k]);
      break;
    }
  }
  return t;
}

// Soft entries are passed over, and a table filled exactly to its cap still fits. The pointer
// refers into the report, so it lasts only while that vector is unchanged.
const CapacityEntry* first_table_over_cap(const std::vector<CapacityEntry>& report) {
  for (const CapacityEntry& e : report)
    if (!e.soft && e.used > e.cap) return &e;
  return nullptr;
}

// Testing start first keeps the subtraction from wrapping. Start 5 with length 3 covers rows 5 to
// 7, length 0 covers none, and the first match wins.
const PlacementRow* cost_span_at(const CapacityEntry& table, uint64_t row) {
  for (const CapacityDetail& d : table.details)
    if (d.placement && d.placement->start <= row && row - d.placement->start < d.placement->length)
      return &*d.placement;
  return nullptr;
}

}  // namespace pack3
