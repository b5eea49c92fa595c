// The lane clipboard: the text that carries command-lane marks on the system clipboard, the reads
// of the picked marks, and copy, cut, delete and paste of them with their undo labels.
#include "views/clip/command_lane.h"

#include <algorithm>
#include <charconv>

#include "deckwork/kit.h"
#include "mapping/command_writes.h"
#include "mapping/compete_texts.h"
#include "mapping/small_maps.h"
#include "mapping/store_reads.h"
#include "sidcore/store/command_values.h"
#include "sidcore/store/lib.h"
#include "sidcore/store/timing_edits.h"
#include "ui/keys.h"

namespace clip {
namespace clipboard_parts {

// Written into each text and the highest version the reader takes. Command kinds are migrated by
// the version a text carries, so renumbering them calls for a higher number here.
constexpr uint32_t kTextVersion = 4;
constexpr std::string_view kHeader = "MORVANE-CMD";

// Keeps empty fields: "a;;b" gives three, a trailing separator adds an empty one, and an empty
// text gives one empty field. The reader relies on this when it counts fields. The views point
// into the given text, which must outlive them.
std::vector<std::string_view> split(std::string_view s, char at) {
  std::vector<std::string_view> out;
  std::size_t from = 0;
  while (true) {
    const std::size_t k = s.find(at, from);
    out.push_back(s.substr(from, k == std::string_view::npos ? std::string_view::npos : k - from));
    if (k == std::string_view::npos) return out;
    from = k + 1;
  }
}

// Takes one or two digits in either case and nothing around them: "F" and "0f" both give 15, while
// "0x", a sign or a blank is refused, because the parse has to end exactly at the end of the text.
std::optional<uint8_t> hex_byte(std::string_view s) {
  unsigned v = 0;
  if (s.empty() || s.size() > 2) return std::nullopt;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, 16);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return uint8_t(v);
}

// A leading minus is accepted, a plus is not. Trailing characters and numbers too large for 64
// bits are refused, not cut short.
std::optional<int64_t> signed_number(std::string_view s) {
  int64_t v = 0;
  if (s.empty()) return std::nullopt;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, 10);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

std::string hex2(uint8_t v) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  return {kDigits[v >> 4], kDigits[v & 15]};
}

// The velocity of the note struck at the step, when it has one.
std::optional<uint8_t> velocity_at(const Song& song, uint8_t pattern, uint64_t step) {
  // The velocity is the upper half of its byte, so 0xA0 reads as 10 and an upper half of 0 counts
  // as none. Empty steps, note-offs and glides strike nothing and have no velocity to show.
  const auto w = song.pattern_step(pattern, step);
  if (!w || w->note == 0 || w->note == PatternStep::NOTE_OFF || (w->flags & PatternStep::GLIDE) || (w->vel >> 4) == 0)
    return std::nullopt;
  return uint8_t(w->vel >> 4);
}

// Returns the first event at the tick, or null. The pointer leads into the song's own lane, so it
// must not be kept past the song read it came from.
const LaneEvent* lane_event_at(const Song& song, std::size_t lane, int64_t tick) {
  if (tick < 0 || tick > 65535) return nullptr;
  for (const LaneEvent& e : song.automation[lane])
    if (e.tick == tick) return &e;
  return nullptr;
}

}  // namespace clipboard_parts

// Turns picked ids into marks with their present values. Steps in the result count from the clip's
// start, not from the pattern's. An id with nothing at its place is dropped, so the result may be
// shorter than the list of ids.
std::vector<CommandMark> read_lane_marks(const Song& song, const FrameData& d, const std::vector<uint64_t>& ids) {
  std::vector<CommandMark> out;
  const app::ClipWindow& w = d.w.clip;
  for (const uint64_t id : ids) {
    // An id packs the step and the row as step * 4 + row: id 42 is step 10, row 2. The paste
    // builds its new picks by the same formula, so both must change together.
    const uint8_t row = uint8_t(id % 4);
    const int64_t step = int64_t(id / 4);
    const uint64_t ps = uint64_t(std::max<int64_t>(w.offset + step, 0));
    using clipboard_parts::lane_event_at;
    if (row == ROW_CMD) {
      if (const auto c = song.pattern_command(w.pattern, ps); c && c->kind != 0)
        out.push_back({row, step, c->kind, c->p1, c->p2});
    } else if (row == ROW_VELOCITY) {
      // A velocity mark has no command kind, so its kind stays 0 and the value travels in the
      // first parameter.
      if (const auto v = clipboard_parts::velocity_at(song, w.pattern, ps)) out.push_back({row, step, 0, *v, 0});
    } else if (const LaneEvent* e =
                   lane_event_at(song, row == ROW_GLOBAL_LANE ? 3 : d.w.voice, int64_t(d.w.start) + step)) {
      out.push_back({row, step, e->kind, e->p1, e->p2});
    }
  }
  return out;
}

namespace clipboard_parts {

// The first pasted item that competes where it lands, as its status sentence.
std::optional<std::string> paste_competitor(const Song& song, const FrameData& d, const std::vector<CommandMark>& items) {
  // The whole paste is tried on a copy of the song, so pasted items are also checked against each
  // other and not only against what was there before.
  Song copy = song;
  const app::ClipWindow& w = d.w.clip;
  apply_lane_items(copy, w.pattern, uint64_t(std::max<int64_t>(w.offset, 0)), d.w.voice, d.w.start, items, false);
  for (const CommandMark& m : items) {
    const uint32_t ps = uint32_t(std::max<int64_t>(w.offset + m.step, 0));
    const int64_t tick = int64_t(d.w.start) + m.step;
    std::optional<std::string> rival;
    if (m.row == ROW_CMD) {
      // Each item is already in the copy, so its own place is skipped; otherwise it would be found
      // as its own rival.
      rival = app::first_competitor(copy, app::CommandPlace::clip_step(w.pattern, ps), {false, m.kind, m.p1},
                                    app::skip_own_clip_command(w.pattern, ps));
    } else if (m.row == ROW_VELOCITY) {
      rival = app::first_competitor(copy, app::CommandPlace::clip_step(w.pattern, ps), {true, 0, m.p1},
                                    app::skip_own_velocity(w.pattern, ps));
    } else if (tick <= 65535) {
      const std::size_t lane = m.row == ROW_GLOBAL_LANE ? 3 : d.w.voice;
      rival = app::first_competitor(copy, app::CommandPlace::lane_tick(lane, uint32_t(tick)), {false, m.kind, m.p1},
                                    app::skip_own_lane_event(lane));
    }
    if (rival)
      return m.row == ROW_VELOCITY ? lib::no_velocity_here(*rival) : lib::no_command_here(m.kind, *rival);
  }
  return std::nullopt;
}

// The first pasted item the song cannot take as it stands, named by its place in the paste: a
// velocity past 15, a kind its lane takes none of, a command the typed values would refuse. A lane
// text may come from a text editor or from another song, so none of it is taken on trust.
std::optional<std::string> unfit_item(const Song& song, std::size_t voice, const std::vector<CommandMark>& items) {
  for (std::size_t i = 0; i < items.size(); ++i) {
    const CommandMark& m = items[i];
    // Counted from 1 for the reader: the item at index 0 is mark 1. The caller passes only the
    // items that land in the clip, so the number counts those.
    const std::string mark = "Nothing pasted, mark " + std::to_string(i + 1) + ": ";
    if (m.row == ROW_VELOCITY) {
      if (m.p1 > 15) return mark + "a velocity of " + std::to_string(m.p1) + " (a note takes 0 to 15).";
      continue;
    }
    // Lanes take only certain kinds, while a CMD cell has no such list and goes straight to the
    // check of its values.
    if (m.row != ROW_CMD) {
      const std::size_t lane = m.row == ROW_GLOBAL_LANE ? 3 : std::min<std::size_t>(voice, VOICES - 1);
      const std::vector<uint8_t> kinds = app::lane_kinds(lane);
      if (std::find(kinds.begin(), kinds.end(), m.kind) == kinds.end())
        return mark + (lane == 3 ? "the global lane takes no " : "a voice's automation lane takes no ") +
               command_mnemonic(m.kind) + ".";
    }
    if (auto why = app::pasted_command_refusal(song, m.kind, m.p1, m.p2)) return mark + lib::no_command_here(m.kind, *why);
  }
  return std::nullopt;
}

bool lane_delete_fired() {
  const keys::Action a{keys::kind::Delete, 0};
  return keys::action_active(a) || keys::action_triggered(deckwork::kit().input, a, false);
}

}  // namespace clipboard_parts

// These names are also part of the clipboard text, where lane_row_by_name looks them up again.
// Rewording one makes texts already copied unreadable unless the reader learns the old name, as it
// has for two of them.
std::string_view lane_row_label(uint8_t row) {
  switch (row) {
    case ROW_VOICE_LANE: return "Voice lane";
    case ROW_GLOBAL_LANE: return "Global lane";
    case ROW_VELOCITY: return "Velocity";
    default: return "CMD";
  }
}

std::optional<uint8_t> lane_row_by_name(std::string_view label) {
  for (const uint8_t row : kDisplayRows)
    if (lane_row_label(row) == label) return row;
  return std::nullopt;
}

// Each mark becomes step, row name, kind and two parameters, the last three in hex: a velocity of
// 15 on step 0 adds ";0,Velocity,00,0F,00". An empty list gives only the header and version, which
// the reader refuses.
std::string write_lane_clip_text(const std::vector<CommandMark>& items) {
  using clipboard_parts::hex2;
  std::string s = std::string(clipboard_parts::kHeader) + ";V=" + std::to_string(clipboard_parts::kTextVersion);
  for (const CommandMark& m : items)
    s += ";" + std::to_string(m.step) + "," + std::string(lane_row_label(m.row)) + "," + hex2(m.kind) + "," +
         hex2(m.p1) + "," + hex2(m.p2);
  return s;
}

// Takes only the commands out of a copied tracker block, the row's index becoming the step. Rows
// of kind 0 are left out but still count, so gaps keep their length. A block without any command
// gives nothing.
std::optional<std::vector<CommandMark>> lane_items_of_block(const app::BlockText& block) {
  if (!block.commands) return std::nullopt;
  std::vector<CommandMark> out;
  for (std::size_t i = 0; i < block.rows.size(); ++i)
    if (const app::BlockRow& r = block.rows[i]; r[4] != 0) out.push_back({ROW_CMD, int64_t(i), r[4], r[5], r[6]});
  if (out.empty()) return std::nullopt;
  return out;
}

std::optional<std::vector<CommandMark>> read_lane_clip_text(std::string_view text) {
  using namespace clipboard_parts;
  // A tracker block is tried first and its answer is final: one without commands is not read again
  // as a lane text.
  if (const auto block = app::read_tracker_block_text(text)) return lane_items_of_block(*block);
  const std::vector<std::string_view> fields = split(text, ';');
  // Needs at least one mark after the header and the version.
  if (fields.size() < 3 || fields[0] != kHeader || !fields[1].starts_with("V=")) return std::nullopt;
  std::string_view number = fields[1].substr(2);
  if (number.starts_with("+")) number.remove_prefix(1);
  uint32_t version = 0;
  // One plus before the number is allowed and has been removed by now, so any further sign is
  // refused.
  if (number.empty() || number[0] == '-' || number[0] == '+') return std::nullopt;
  if (const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), version);
      ec != std::errc() || end != number.data() + number.size() || version > kTextVersion)
    return std::nullopt;
  std::vector<CommandMark> out;
  for (std::size_t i = 2; i < fields.size(); ++i) {
    const std::vector<std::string_view> p = split(fields[i], ',');
    // A single malformed mark refuses the entire text, so a paste never works with half of it.
    if (p.size() != 5) return std::nullopt;
    // Two earlier row names are still accepted and mapped to the present ones.
    const std::string_view label = p[1] == "CMD2" ? "Voice lane" : p[1] == "Lane" ? "Global lane" : p[1];
    const auto step = signed_number(p[0]);
    const auto row = lane_row_by_name(label);
    auto kind = hex_byte(p[2]);
    const auto p1 = hex_byte(p[3]), p2 = hex_byte(p[4]);
    if (!step || !row || !kind || !p1 || !p2) return std::nullopt;
    // Kinds are brought from the text's version to the current numbering. A velocity's kind is no
    // command and is left alone.
    if (*row != ROW_VELOCITY) kind = app::migrate_command_kind(*kind, version);
    if (!kind) return std::nullopt;
    out.push_back({*row, *step, *kind, *p1, *p2});
  }
  return out;
}

// The two automation lanes share the default wording. Any count other than one gets the plural,
// even if all the marks are of one row.
std::string lane_edit_label(const std::vector<CommandMark>& items, bool cut) {
  if (items.size() != 1) return cut ? "Cut commands" : "Clear commands";
  switch (items[0].row) {
    case ROW_CMD: return cut ? "Cut command" : "Clear command";
    case ROW_VELOCITY: return cut ? "Cut velocity" : "Remove velocity";
    default: return cut ? "Cut automation lane event" : "Remove automation lane event";
  }
}

// Built from the marks that really land, so three copied marks of which one fits in the clip read
// as a single paste.
std::string lane_paste_label(const std::vector<CommandMark>& items) {
  if (items.size() != 1) return "Paste commands";
  switch (items[0].row) {
    case ROW_CMD: return "Paste command";
    case ROW_VELOCITY: return "Paste velocity";
    default: return "Paste automation lane event";
  }
}

// Writes or removes the marks for cut, delete, paste and the paste trials alike. CMD cells and
// lane events are changed in a snapshot and put back together at the end, while velocities go
// directly into the pattern's bytes. Marks that fit nowhere are passed over silently, so a caller
// that wants to report them must check beforehand.
void apply_lane_items(Song& song, uint8_t pattern, uint64_t offset, std::size_t voice, uint32_t start,
                      const std::vector<CommandMark>& items, bool remove) {
  auto snap = app::snapshot_commands(song, pattern, std::min<std::size_t>(voice, VOICES - 1));
  if (!snap) return;
  std::vector<uint8_t>* steps = pattern < song.pool.size() ? &song.pool[pattern] : nullptr;
  // The lane events go in together after the walk, one pass over each lane.
  std::array<std::vector<std::pair<uint16_t, app::CommandWrite>>, AUTOMATION_LANES> lane_writes;
  for (const CommandMark& m : items) {
    const uint64_t ps = uint64_t(std::max<int64_t>(int64_t(offset) + m.step, 0));
    const int64_t tick = int64_t(start) + m.step;
    if (m.row == ROW_CMD) {
      const std::size_t at = std::size_t(ps) * CMD_BYTES;
      if (ps >= song.pattern_step_count(pattern)) continue;
      // The stored cells may be shorter than the pattern. They are extended with zeros, which mean
      // no command, just far enough for this step.
      if (snap->cells.size() < at + CMD_BYTES) snap->cells.resize(at + CMD_BYTES, 0);
      snap->cells[at] = remove ? 0 : m.kind, snap->cells[at + 1] = remove ? 0 : m.p1,
      snap->cells[at + 2] = remove ? 0 : m.p2;
    } else if (m.row == ROW_VELOCITY) {
      // A step is four bytes: step 3 needs 16 of them to be present.
      if (!steps || (ps + 1) * 4 > steps->size()) continue;
      uint8_t* w = steps->data() + ps * 4;
      // Byte 0 is the note and byte 1 its flags; only a struck note takes a velocity.
      if (w[0] == 0 || w[0] == PatternStep::NOTE_OFF || (w[1] & PatternStep::GLIDE)) continue;
      // Removing clears the whole byte, on tied notes too. Setting moves the value to the upper
      // half, 10 becoming 0xA0, and leaves tied notes unchanged. Values over 15 would lose their
      // top bits here, which is why unfit_item refuses them before a paste.
      if (remove) w[3] = 0;
      else if (!(w[1] & PatternStep::TIE)) w[3] = uint8_t(m.p1 << 4);
    } else if (tick >= 0 && tick <= 65535) {
      const std::size_t lane = m.row == ROW_GLOBAL_LANE ? 3 : snap->voice;
      if (lane < AUTOMATION_LANES)
        lane_writes[lane].emplace_back(uint16_t(tick), remove ? app::CommandWrite::clear()
                                                              : app::CommandWrite::of(m.kind, m.p1, m.p2));
    }
  }
  for (std::size_t lane = 0; lane < AUTOMATION_LANES; ++lane) app::put_lane_events(snap->lanes[lane], lane_writes[lane]);
  // Until this call the song's CMD cells and lanes are unchanged; the snapshot is given up here
  // and must not be used afterwards.
  app::restore_commands(std::move(*snap), song, pattern);
}

// Handles one frame's copy, cut, delete or paste. A cut is a copy followed by a removal, and a
// paste passes through every check before the one edit, so it lands as a whole or not at all.
void lane_clipboard_keys(ClipEditorState& st, const ClipEditorInput& in, const FrameData& d, app::Requests& requests,
                         ClipEditorRequest& out) {
  using namespace clipboard_parts;
  if (st.focus != 2 || !in.keys_here || in.text_focus) return;
  const bool del = lane_delete_fired();
  if (!in.copy && !in.cut && !in.paste && !del) return;
  const app::ClipWindow& w = d.w.clip;
  const piano_roll::PianoRoll::LaneCursor cursor = st.roll.lane_cursor;
  std::vector<uint64_t> ids = st.roll.picked_marks;
  // With nothing picked, the keys act on the mark under the cursor. Tag 1 says that the cursor
  // holds a mark.
  if (ids.empty() && cursor.tag == 1 && cursor.step >= 0 && cursor.step < w.length) ids = {cursor.mark};
  const auto items =
      lib::with_song([&](const Song* s) { return s ? read_lane_marks(*s, d, ids) : std::vector<CommandMark>{}; });
  const uint64_t offset = uint64_t(std::max<int64_t>(w.offset, 0));
  const auto edit = [&](const std::string& label, const std::vector<CommandMark>& list, bool remove) {
    lib::edit_song(label, [&](Song& s) { apply_lane_items(s, w.pattern, offset, d.w.voice, d.w.start, list, remove); });
  };
  if ((in.copy || in.cut) && !items.empty()) {
    // Steps are stored relative to the earliest mark: marks on steps 6 and 9 are kept as 0 and 3,
    // so a paste puts the first one at the cursor.
    int64_t base = items[0].step;
    for (const CommandMark& m : items) base = std::min(base, m.step);
    st.lane.clipboard = items;
    for (CommandMark& m : st.lane.clipboard) m.step -= base;
    out.clipboard_text = write_lane_clip_text(st.lane.clipboard);
  }
  if ((in.cut || del) && !items.empty()) {
    edit(lane_edit_label(items, in.cut), items, true);
    st.roll.picked_marks.clear();
    // Leaves here so that a paste in the same frame does not follow a removal.
    return;
  }
  if (!in.paste || cursor.tag == 2 || cursor.step < 0 || cursor.step >= w.length) return;
  // If the system clipboard holds text that is no lane text, the marks last copied here are pasted
  // instead.
  const std::vector<CommandMark> list = read_lane_clip_text(*in.paste).value_or(st.lane.clipboard);
  std::vector<CommandMark> kept;
  lib::with_song([&](const Song* s) {
    if (!s) return;
    for (CommandMark m : list) {
      m.step += cursor.step;
      // Marks outside the clip's window are dropped: with the cursor on step 4 of a clip 6 long,
      // copied steps 0 and 3 become 4 and 7, and only the first is kept.
      if (m.step < 0 || m.step >= w.length) continue;
      if (m.row == ROW_VELOCITY) {
        const auto word = s->pattern_step(w.pattern, offset + uint64_t(m.step));
        // Matches what apply_lane_items would write, so a velocity that would have no effect is
        // neither counted in the label nor picked afterwards.
        if (!word || !app::strikes(word->note) || (word->flags & (PatternStep::GLIDE | PatternStep::TIE))) continue;
      }
      kept.push_back(m);
    }
  });
  if (kept.empty()) return;
  const auto refusal = lib::with_song([&](const Song* s) -> std::optional<std::string> {
    if (!s) return std::nullopt;
    // Comes before the search for rivals, so that search only ever applies items whose kinds and
    // values have passed.
    if (auto why = unfit_item(*s, d.w.voice, kept)) return why;
    return paste_competitor(*s, d, kept);
  });
  if (refusal) {
    requests.set_status(app::StatusCode::C02, *refusal);
    return;
  }
  // A paste that places a TMP or SWG is tried once, whole, against the song's tempo rules.
  const auto timed = std::find_if(kept.begin(), kept.end(), [](const CommandMark& m) {
    return m.row != ROW_VELOCITY && (m.kind == CMD_TMP || m.kind == CMD_SWG);
  });
  if (timed != kept.end())
    if (auto r = lib::timing_edit_refusal_now(timed->kind, [&](Song& s) {
          apply_lane_items(s, w.pattern, offset, d.w.voice, d.w.start, kept, false);
        })) {
      requests.set_status(app::StatusCode::C02, std::move(r->text));
      return;
    }
  edit(lane_paste_label(kept), kept, false);
  // The pasted marks become the new picks, so a following cut or delete acts on them.
  std::vector<uint64_t> picks;
  std::optional<uint64_t> focus;
  for (const CommandMark& m : kept) {
    picks.push_back(uint64_t(m.step) * 4 + m.row);
    // The cursor takes the first pasted mark on its own step. If none landed there, it stays on
    // the step without a mark, tag 0.
    if (!focus && m.step == cursor.step) focus = picks.back();
  }
  st.roll.set_mark_list(std::move(picks));
  st.roll.lane_cursor = focus ? piano_roll::PianoRoll::LaneCursor{cursor.step, 1, *focus}
                              : piano_roll::PianoRoll::LaneCursor{cursor.step, 0, 0};
}

}  // namespace clip
