/*
 * Turns the instrument panel's actions into changes of the song's lanes and curves. An
 * instrument's slot holds a lane number into the song's pool, so several instruments can point at
 * one lane, and a change to that lane reaches them all. Most functions wrap one Song operation in
 * edit_song under a label, while the dragging ones use set_song_quietly. Results leave the edit
 * through captured locals, whose starting values are the answer when nothing was done. The last
 * two functions only read the export settings and the layout text.
 */
#include "sidcore/store/lib_instr_edits.h"

#include "sidcore/pack3/psid/layout.h"
#include "sidcore/pack3/psid/psid_writer.h"

namespace lib {

namespace {

// Slots run from 0 to 5; slot 1 holds the waveform program and slot 5 the arpeggio.
constexpr std::size_t kSlots = 6;

bool in_range(std::size_t instr, uint8_t slot) { return instr < MAX_INSTRUMENTS && slot < kSlots; }

// A lane of the pool other than the template lane 0.
bool own_lane(const Song& s, uint16_t lane) { return lane != 0 && lane < s.lanes.size(); }

pack3::export_::LayoutOptions layout_options(const ExportSettings& e) {
  pack3::export_::LayoutOptions o;
  o.base = e.base;
  o.zp = e.zp;
  o.search = e.search;
  o.compact = e.compact;
  return o;
}

}  // namespace

void set_lane_speed(std::size_t instr, uint8_t slot, uint8_t speed) {
  edit_song("Set lane speed", [&](Song& s) {
    if (!in_range(instr, slot)) return;
    // The lane number is taken from this call, not read from the slot beforehand, and checked
    // against the pool before use.
    const uint16_t n = s.ensure_instr_lane(instr, slot);
    // The speed is kept in the high nibble: 3 is stored as 0x30. Only the low four bits of the
    // argument survive the shift, so 18 is stored as 0x20.
    if (n < s.lanes.size() && !s.lanes[n].data.empty())
      s.lanes[n].speed = static_cast<uint8_t>(speed << 4);
  });
}

void toggle_fixed_note(std::size_t instr, uint8_t slot, std::size_t step, bool fixed, uint8_t note) {
  edit_song("Toggle fixed note",
            [&](Song& s) { s.set_pitch_step_fixed(instr, slot, step, fixed, note); });
}

void hold_curve(std::size_t instr, uint8_t slot, std::size_t row) {
  edit_song("Hold curve", [&](Song& s) { s.curve_hold_from(instr, slot, row); });
}

void make_curve_ramp(std::size_t instr, uint8_t slot, std::size_t row) {
  edit_song("Make curve ramp", [&](Song& s) { s.curve_make_ramp(instr, slot, row); });
}

void add_lane_program(std::size_t instr, uint8_t slot, std::size_t length) {
  edit_song("Add lane program", [&](Song& s) { s.enable_instr_lane(instr, slot, length); });
}

void delete_lane_step(uint16_t lane, std::size_t step) {
  edit_song("Delete step", [&](Song& s) { s.delete_lane_step(lane, step); });
}

void set_curve_loop(std::size_t instr, uint8_t slot, std::size_t row) {
  edit_song("Set curve loop", [&](Song& s) { s.curve_set_loop(instr, slot, row); });
}

void set_filter_routing(std::size_t instr, uint8_t slot, uint8_t routing) {
  edit_song("Filter routing", [&](Song& s) {
    if (!in_range(instr, slot)) return;
    const uint16_t at = s.instr_lanes[instr][slot];
    if (at >= s.lanes.size()) return;
    // A lane that already has rows is changed where it is; one without rows goes through
    // ensure_instr_lane first. The reference to the lane is taken after that call, because a lane
    // added to the pool could leave an earlier reference dangling.
    const uint16_t n = s.lanes[at].rows.empty() ? s.ensure_instr_lane(instr, slot) : at;
    if (n >= s.lanes.size()) return;
    Lane& l = s.lanes[n];
    // Bit 3 shares the byte and is kept: 0x0B with routing 4 becomes 0x0C.
    l.routing = static_cast<uint8_t>((l.routing & 8) | (routing & 7));
  });
}

void add_curve_program(std::size_t instr, uint8_t slot) {
  edit_song("Add curve program", [&](Song& s) {
    if (instr < MAX_INSTRUMENTS && slot >= 2 && slot <= 4) s.add_slot_curve(instr, slot);
  });
}

// Tries the removal on a copy of the song first, so a removal that cannot be done makes no edit
// and returns false with 0 joints. The real edit then repeats the same call and reports its joint
// count.
std::pair<bool, unsigned> remove_curve_rows(std::size_t instr, uint8_t slot,
                                            std::vector<std::size_t> rows, bool relative) {
  const bool removable = with_song([&](const Song* s) {
    if (!s) return false;
    Song trial = *s;
    // The Song call takes the opposite sense of relative, here and in the edit below, so both must
    // negate it alike.
    return trial.curve_remove_dots(instr, slot, rows, !relative).first;
  });
  if (!removable) return {false, 0};
  unsigned joints = 0;
  edit_song(rows.size() == 1 ? "Remove curve row" : "Remove curve dots", [&](Song& s) {
    joints = s.curve_remove_dots(instr, slot, rows, !relative).second;
  });
  return {true, joints};
}

std::optional<std::string> remove_instrument(std::size_t instr) {
  return guarded_edit(
      "Remove instrument",
      [&](const Song* s) -> std::optional<std::string> {
        // The check yields the reason against the removal, or none when nothing stands in its way;
        // the deletion itself is in the second function.
        if (!s) return std::nullopt;
        auto ok = s->wave_repoint_orphan(instr);
        return ok ? std::nullopt : std::optional<std::string>(ok.error());
      },
      [&](Song& s) { s.delete_instrument(instr); });
}

bool curve_start_value(std::size_t instr, uint8_t slot) {
  bool changed = false;
  edit_song("Curve start value", [&](Song& s) { changed = s.curve_rewrite(instr, slot); });
  return changed;
}

void insert_curve_joint(std::size_t instr, uint8_t slot, int64_t frame) {
  edit_song("Insert curve joint", [&](Song& s) { s.curve_add_dot(instr, slot, frame); });
}

void set_curve_row_type(std::size_t instr, uint8_t slot, std::size_t row, bool to_jump) {
  edit_song("Curve row type", [&](Song& s) { s.curve_set_row_kind(instr, slot, row, to_jump); });
}

void set_filter_control(std::size_t instr, uint8_t slot, bool on) {
  edit_song(on ? "Add filter control" : "Remove filter control",
            [&](Song& s) { s.set_filter_control(instr, slot, on); });
}

void new_arpeggio(std::size_t instr) {
  edit_song("New arpeggio", [&](Song& s) {
    // On a conflict the slot goes back to the template lane 0 before the arpeggio is enabled, so
    // the new one does not start from the conflicting lane.
    if (instr < MAX_INSTRUMENTS && s.wave_repoint_conflict(instr, 5)) s.instr_lanes[instr][5] = 0;
    s.enable_instr_lane(instr, 5, 1);
  });
}

void pick_arpeggio(std::size_t instr, uint16_t lane) {
  edit_song("Pick arpeggio", [&](Song& s) {
    // The slot is pointed at the lane without copying it, so later changes to that arpeggio are
    // heard in each instrument that picked it. Lane 0 and numbers past the pool are ignored.
    if (instr < MAX_INSTRUMENTS && own_lane(s, lane)) s.instr_lanes[instr][5] = lane;
  });
}

void name_arpeggio(uint16_t lane, std::string name) {
  edit_song("Name arpeggio", [&](Song& s) {
    // Lanes with curve rows take no arpeggio name, and the template lane stays unnamed.
    if (!own_lane(s, lane) || !s.lanes[lane].rows.empty()) return;
    s.lanes[lane].name = name;
    s.lanes[lane].kind = 5;
  });
}

// Gives the instrument its own copy of the slot's lane and returns the copy's number. A result of
// 0 means no copy was made: the source lane already exists, so a copy's number is at least 1.
uint16_t clone_lane(std::size_t instr, uint8_t slot) {
  uint16_t made = 0;
  edit_song("Clone lane", [&](Song& s) {
    // The pool size is limited so that the new lane's number still fits the 16 bits of a slot.
    if (!in_range(instr, slot) || s.lanes.size() >= 65535) return;
    const uint16_t from = s.instr_lanes[instr][slot];
    if (from >= s.lanes.size()) return;
    // Copied by value, since growing the pool may move its lanes in memory. An arpeggio's copy
    // drops the name, so two lanes do not carry the same one.
    Lane copy = s.lanes[from];
    if (slot == 5) copy.name.clear();
    s.lanes.push_back(std::move(copy));
    made = static_cast<uint16_t>(s.lanes.size() - 1);
    s.instr_lanes[instr][slot] = made;
  });
  return made;
}

void join_waveform_program(std::size_t instr, uint16_t lane, bool set_first, uint8_t first) {
  edit_song("Join waveform program", [&](Song& s) {
    if (instr >= MAX_INSTRUMENTS || !own_lane(s, lane)) return;
    s.instr_lanes[instr][1] = lane;
    // The instrument's first waveform value is replaced only on request; otherwise joining changes
    // the lane alone.
    if (set_first) s.instr_fw[instr] = first;
  });
}

std::vector<Song::CurvePick> drag_curve_dots(std::size_t instr, uint8_t slot, const Lane& saved,
                                             uint8_t saved_start,
                                             std::vector<Song::CurvePick> dots, int64_t frames,
                                             int64_t value, bool relative) {
  // Starting from the given dots hands the caller its own selection back if the change does not
  // run.
  std::vector<Song::CurvePick> out = dots;
  set_song_quietly([&](Song& s) {
    out = s.curve_move_dots(instr, slot, saved, saved_start, dots, frames, value, !relative);
  });
  return out;
}

void set_curve_value_quietly(std::size_t instr, uint8_t slot, std::size_t row, bool set_row,
                             int64_t value) {
  set_song_quietly([&](Song& s) { s.curve_set_value(instr, slot, row, set_row, value); });
}

void set_curve_row_quietly(std::size_t instr, uint8_t slot, std::size_t row, bool set_row,
                           int64_t frames) {
  set_song_quietly([&](Song& s) {
    (void)set_row;
    s.curve_row_set(instr, slot, row, frames);
  });
}

std::optional<ExportSettings> export_settings() {
  return with_song([](const Song* s) {
    return s ? std::optional<ExportSettings>(s->export_) : std::nullopt;
  });
}

// Describes the layout for the settings passed in, not for those saved in the song. A failure
// comes back as text too, so none means only that there is no song.
std::optional<std::string> psid_layout(const ExportSettings& settings) {
  return with_song([&](const Song* s) -> std::optional<std::string> {
    if (!s) return std::nullopt;
    auto text = pack3::export_::layout_summary(*s, layout_options(settings));
    return text ? *text : text.error();
  });
}

}  // namespace lib
