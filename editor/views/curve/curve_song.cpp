// The curve editor's reads of the song and its own edits: a typed cell, "Set to the loop's
// value", the loop handle's quiet move and the filter submenu's control bits.
#include "views/curve/curve_editor.h"

#include "sidcore/store/lib.h"
#include "ui/editor_prefs.h"

#include <algorithm>

namespace curve {

// Reads rows, loop and trace, so read_curve calls it last, once all three are filled in. The
// floors of 1 and 2 keep an empty curve from giving zero lengths.
void derive(CurveData& c) {
  c.offsets = song::curve_row_offsets(c.rows);
  c.frames = std::max<std::size_t>(c.trace.values.size(), 1);
  // A loop target past the end is pulled back to the last row.
  c.loop_row = c.rows.empty() ? 0 : std::min(c.loop, c.rows.size() - 1);
  std::size_t p = 0;
  for (std::size_t r = c.loop_row; r < c.rows.size(); ++r) p += song::row_frames(c.rows[r]);
  c.loop_frames = std::max<std::size_t>(p, 1);
  const std::size_t F = c.frames;
  // Adds a third of the curve, rounded up, or one loop pass if that is shorter. With 30 frames and
  // a 20-frame loop, extent is 30 + 10 = 40 and total is 50.
  c.extent = std::max<std::size_t>(F + std::min<std::size_t>((F + 2) / 3, c.loop_frames), 2);
  c.total = std::max<std::size_t>(F + c.loop_frames, 2);
}

std::optional<CurveData> read_curve(uint8_t instrument, uint8_t slot) {
  std::optional<CurveData> out = lib::with_song([&](const Song* s) -> std::optional<CurveData> {
    if (!s || instrument >= MAX_INSTRUMENTS || slot < 2 || slot > 4) return std::nullopt;
    // Lane 0 counts as no lane, here and in set_filter_controls_quietly.
    const uint16_t l = s->instr_lanes[instrument][slot];
    if (l == 0 || l >= s->lanes.size() || s->lanes[l].rows.empty()) return std::nullopt;
    const Lane& lane = s->lanes[l];
    CurveData c;
    c.instrument = instrument, c.slot = slot, c.lane = l;
    c.rows = lane.rows;
    c.loop = lane.repeat;
    c.ctl = lane.ctl;
    c.range = CurveRange::for_slot(slot);
    c.seeded = slot == 3 && s->cutoff_seeded();
    c.start_byte = s->instruments[instrument][13];
    c.start = s->curve_start_value(instrument, slot);
    return c;
  });
  if (!out) return out;
  out->trace = song::curve_trace(out->rows, out->range, out->start);
  // An empty trace gets one sample at the start value, with a kind to match.
  if (out->trace.values.empty()) out->trace.values = {int32_t(out->start)}, out->trace.kinds = {0};
  derive(*out);
  return out;
}

void Frame::reread() {
  // If the curve can no longer be read, the old copy stays, yet edited is set all the same. A
  // successful read replaces the rows, so a reference to a single row doesn't survive this call.
  if (std::optional<CurveData> again = read_curve(c.instrument, c.slot)) c = std::move(*again);
  edited = true;
}

void set_point_to_loop_value(const CurveData& c, DotRef d, int64_t value, bool relative) {
  const bool absolute = !relative;
  lib::edit_song("Set to the loop's value", [&](Song& s) {
    // The rewrite and the drag share one edit_song call, and the rewrite has to come first. The
    // test looks at the caller's copy c, not at s.
    if (d.row == 0 && !c.seeded && (c.rows.empty() || song::is_ramp(c.rows.front()))) s.curve_rewrite(c.instrument, c.slot);
    s.curve_drag(c.instrument, c.slot, d.row, d.kind == DotKind::Landing, value, absolute);
  });
}

void typed_edit(const CurveData& c, const RowEdit& e, bool relative) {
  if (e.text == e.opened) return;
  const std::optional<CurveData> now = read_curve(e.instrument, e.slot);
  // The song may have changed while the field was open. The typing is dropped unless the row still
  // equals the snapshot taken when the cell opened.
  if (!now || e.cell.row >= now->rows.size() || !(now->rows[e.cell.row] == e.snapshot)) return;
  const TypedChange t = typed_change(*now, e.cell.row, e.cell.column, e.text, e.before, e.dot_frame);
  if (t.kind == TypedChange::None) return;
  const bool absolute = !relative;
  const bool jump = e.dot.kind == DotKind::Landing;
  (void)c;
  lib::edit_song("Curve row edit", [&](Song& s) {
    switch (t.kind) {
      case TypedChange::ToValue: s.curve_drag(e.instrument, e.slot, e.dot.row, jump, t.amount, absolute); break;
      case TypedChange::BySlope:
        // The last four arguments are two flag and amount pairs, frame first and value second.
        // Here the value moves and the frame is left alone; ToFrame below does the reverse.
        if (absolute) s.curve_move_dot(e.instrument, e.slot, now->rows, now->start_byte, e.dot.row, jump, false, 0, true, t.amount);
        else s.curve_set_value(e.instrument, e.slot, e.dot.row, jump, t.amount);
        break;
      case TypedChange::ToFrame:
        if (absolute) s.curve_move_dot(e.instrument, e.slot, now->rows, now->start_byte, e.dot.row, jump, true, t.amount, false, 0);
        else s.curve_row_set(e.instrument, e.slot, e.dot.row, t.amount);
        break;
      case TypedChange::None: break;
    }
  });
}

void set_curve_loop_quietly(uint8_t instrument, uint8_t slot, std::size_t row) {
  lib::set_song_quietly([&](Song& s) { s.curve_set_loop(instrument, slot, row); });
}

// Rows run from first up to but not including end, cut short at the end of ctl.
void set_filter_controls_quietly(uint8_t instrument, std::size_t first, std::size_t end, uint8_t mask, uint8_t value) {
  lib::set_song_quietly([&](Song& s) {
    if (instrument >= MAX_INSTRUMENTS) return;
    const uint16_t l = s.instr_lanes[instrument][3];
    if (l == 0 || l >= s.lanes.size()) return;
    std::vector<uint8_t>& ctl = s.lanes[l].ctl;
    // Bits outside mask keep their setting: 0x31 with mask 0x0F and value 0x04 becomes 0x34.
    for (std::size_t r = first; r < end && r < ctl.size(); ++r) ctl[r] = uint8_t((ctl[r] & ~mask) | (value & mask));
  });
}

}  // namespace curve
