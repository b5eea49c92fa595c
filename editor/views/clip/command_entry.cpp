// The command entry list: what it offers on its slot or the picked notes, and the placing of the
// picked command on the slot (one cell or one lane event) or on every picked note's step.
#include "views/clip/command_lane.h"

#include <algorithm>

#include "deckwork/interact.h"
#include "deckwork/kit.h"
#include "mapping/compete_texts.h"
#include "mapping/lane_marks.h"
#include "mapping/store_reads.h"
#include "sidcore/store/command_values.h"
#include "sidcore/store/lib.h"
#include "sidcore/store/lib_tracker.h"
#include "sidcore/store/timing_edits.h"
#include "ui/view_helpers.h"

namespace clip {
namespace entry_parts {

// Tells whether a lane offers a kind, by a linear search of app::lane_kinds. plan_note_commands
// asks it twice for a note: first for the voice's own lane, then for lane 3, the global one.
bool lane_takes(std::size_t lane, uint8_t kind) {
  const std::vector<uint8_t> kinds = app::lane_kinds(lane);
  return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

std::string mnemonic(uint8_t kind) { return command_mnemonic(kind); }

// "{placed} of {notes} notes took it. "
std::string took_text(std::size_t placed, std::size_t notes) {
  return std::to_string(placed) + " of " + std::to_string(notes) + " notes took it. ";
}

// The list's top left: at the anchor, kept 4 from the left and top and room for 320 x 220.
ImVec2 placed_anchor(ImVec2 anchor) {
  // The min is taken before the max, so on a screen too small for the list the 4 pixel margin wins
  // over the room. On a screen 1280 wide an anchor at 1200 moves to 960, while on one 300 wide it
  // lands at 4 and not at -20.
  const ImVec2 screen = ImGui::GetIO().DisplaySize;
  const float x = std::max(4.0f, std::min(anchor.x, screen.x - 320.0f));
  const float y = std::max(4.0f, std::min(anchor.y, screen.y - 220.0f));
  return ImVec2(x, y);
}

}  // namespace entry_parts

// A kind past CMD_ARP leaves before the name lookups. The mnemonic is padded or cut to four
// characters, so the same number of characters stands before the name in each row.
std::string entry_row_text(uint8_t kind) {
  if (kind > CMD_ARP) return "???";
  std::string m = command_mnemonic(kind);
  m.resize(4, ' ');
  return m + " " + (kind == 0 ? "(none)" : app::kind_name(kind));
}

// The picker's competition test and the placing both take their operands from here, so the p1
// tested for a slot is worked out the same way as the p1 written to it.
std::pair<uint8_t, uint8_t> new_command_operands(const Song& song, const CommandLaneState& lane, uint8_t kind) {
  return lib::new_command_values(song, lane.last_command_values, kind);
}

// One clip step is one song tick. A negative step counts as 0, and a sum that does not fit the
// 16-bit tick of a lane event gives no tick: start 65530 with step 5 gives 65535, with step 6
// nothing. The sum is made in 64 bits so that it can't wrap before the test.
std::optional<uint16_t> slot_tick(uint32_t clip_start, int64_t clip_step) {
  const int64_t t = int64_t(clip_start) + std::max<int64_t>(clip_step, 0);
  if (t > 65535) return std::nullopt;
  return uint16_t(t);
}

// Gathers what the list needs for one frame: the kinds offered, what the slot holds now, and for
// each kind that can't be placed the text that says why. A kind absent from `reasons` can be
// picked.
EntryContext entry_context(const Song& song, const CommandEntryPopup& p, uint32_t clip_start,
                           const CommandLaneState& lane) {
  EntryContext c;
  if (p.lane) {
    c.offered = app::lane_kinds(*p.lane);
  } else {
    // Starts at CMD_TMP, so kind 0, the empty command, is not offered for a clip step.
    for (uint8_t k = CMD_TMP; k <= CMD_ARP; ++k) c.offered.push_back(k);
  }
  c.tick = slot_tick(clip_start, p.clip_step);
  const bool on_lane = p.lane && c.tick && *p.lane < AUTOMATION_LANES;
  if (on_lane) {
    // The lane is searched by tick, and the first event found on it decides what the slot holds.
    for (const LaneEvent& e : song.automation[*p.lane])
      if (e.tick == *c.tick) {
        c.slot_kind = e.kind;
        break;
      }
  } else if (const auto cell = song.pattern_command(p.pattern, p.pattern_step)) {
    c.slot_kind = cell->kind;
  }
  if (!p.notes.empty()) {
    // With notes picked, one occupied step is enough to call the slot taken. A stored command of
    // kind 0 counts as empty. `current` is not set here, since the steps may hold different
    // commands.
    c.slot_taken = std::any_of(p.notes.begin(), p.notes.end(), [&](uint64_t s) {
      const auto cell = song.pattern_command(p.pattern, s);
      return cell && cell->kind != 0;
    });
  } else {
    c.slot_taken = c.slot_kind != 0;
    c.current = c.slot_kind;
  }
  // Each kind gets at most one reason. One that holds for the whole song comes first and skips the
  // competition test.
  for (const uint8_t kind : c.offered) {
    if (auto why = song.command_unavailable(kind)) {
      c.reasons[kind] = std::move(*why);
      continue;
    }
    // Picked notes can differ in what competes with the command, so that test is left to
    // plan_note_commands, which makes it note by note and lets the others go ahead.
    if (!p.notes.empty()) continue;
    const uint8_t p1 = new_command_operands(song, lane, kind).first;
    // The search is told to pass over the command already on this slot, because the new one
    // replaces it and can't compete with it.
    const auto rival =
        on_lane ? app::first_competitor(song, app::CommandPlace::lane_tick(*p.lane, *c.tick), {false, kind, p1},
                                        app::skip_own_lane_event(*p.lane))
                : app::first_competitor(song, app::CommandPlace::clip_step(p.pattern, p.pattern_step),
                                        {false, kind, p1}, app::skip_own_clip_command(p.pattern, p.pattern_step));
    if (rival) c.reasons[kind] = lib::no_command_here(kind, *rival);
  }
  return c;
}

// Places one command and gives back the id of its mark, or the text of the refusal. The id is step
// * 4 + row, so step 5 has the ids 20 to 23, and the caller gets the step back by dividing by 4.
morvane::Expected<uint64_t, std::string> add_command_at_slot(const CommandEntryPopup& slot,
                                                             std::optional<uint16_t> tick, uint8_t kind,
                                                             uint8_t p1, uint8_t p2) {
  const uint64_t s = uint64_t(std::max<int64_t>(slot.clip_step, 0));
  const bool on_lane = slot.lane && tick && *slot.lane < AUTOMATION_LANES;
  // A tempo or swing the song could play before and not after the command is refused.
  if (auto r = lib::timing_edit_refusal_now(kind, [&](Song& song) {
        // This trial has to write the same thing to the same place as the real edit below. If the
        // two drift apart, the refusal is decided for an edit other than the one made.
        if (on_lane)
          lib::write_lane_event(song, *slot.lane, *tick, lib::LaneEventValue{kind, p1, p2});
        else
          lib::write_step_command(song, slot.pattern, slot.pattern_step, kind, p1, p2);
      }))
    return morvane::unexpected(std::move(r->text));
  if (on_lane) {
    lib::set_lane_event("Add automation lane event", *slot.lane, *tick, lib::LaneEventValue{kind, p1, p2});
    // Lane 3 is the song's global lane and has its own row; the voices' lanes share one row, as
    // the view shows one voice.
    return s * 4 + (*slot.lane == 3 ? ROW_GLOBAL_LANE : ROW_VOICE_LANE);
  }
  // The step is written first and the undo step recorded after it. The lane branch above has no
  // such second call, as it hands its label to set_lane_event.
  lib::set_step_command(slot.pattern, slot.pattern_step, kind, p1, p2);
  lib::record_undo_step("Add command");
  return s * 4 + ROW_CMD;
}

// Works out the result for the picked notes on a copy of the commands and leaves the song as it
// is, so the caller can try the whole outcome before making it. A note that can't take the command
// is counted or noted and skipped, and the rest carry on. Without a snapshot there is no plan.
std::optional<NoteCommandPlan> plan_note_commands(const Song& song, uint8_t pattern, std::size_t voice,
                                                  const std::vector<uint64_t>& notes, bool keep, uint8_t kind,
                                                  uint8_t p1, uint8_t p2) {
  auto copy = app::snapshot_commands(song, pattern, std::min<std::size_t>(voice, VOICES - 1));
  if (!copy) return std::nullopt;
  // Maps a pattern step to the voice and tick pairs at which it plays. One step can have several,
  // and a command moved to the lanes must then fit at each of them.
  const auto places = app::pattern_step_places(song, pattern);
  NoteCommandPlan plan{*copy, 0, 0, std::nullopt, std::nullopt, 0};
  // Keeps just the first rival met, which is the one the status text names, and tells the loop
  // whether to skip the note.
  const auto note_competes = [&](std::optional<std::string> rival) {
    if (!rival) return false;
    if (!plan.first_competitor) plan.first_competitor = std::move(rival);
    return true;
  };
  for (const uint64_t s : notes) {
    const std::size_t at = std::size_t(s) * CMD_BYTES;
    // The lanes are used only if `keep` is set and the step already holds a command. An empty step
    // takes the command in the clip even with `keep` set, since nothing there would be lost.
    const bool lane_path = keep && at + CMD_BYTES <= plan.copy.cells.size() && song.pattern_command(pattern, s) &&
                           song.pattern_command(pattern, s)->kind != 0;
    if (!lane_path) {
      const uint32_t step = uint32_t(std::min<uint64_t>(s, UINT32_MAX));
      if (note_competes(app::first_competitor(song, app::CommandPlace::clip_step(pattern, step), {false, kind, p1},
                                              app::skip_own_clip_command(pattern, step))))
        continue;
      if (at + CMD_BYTES <= plan.copy.cells.size()) {
        // A stored command is laid out as kind, p1, p2 from its first byte. The copy takes these,
        // not the song.
        plan.copy.cells[at] = kind, plan.copy.cells[at + 1] = p1, plan.copy.cells[at + 2] = p2;
      }
      ++plan.placed;
      continue;
    }
    std::optional<std::string> refusal;
    // Targets are collected before anything is written, so a note gets its events at all its
    // places or at none. Writing while searching would leave half a note's events behind when a
    // later place is refused.
    std::vector<std::pair<std::size_t, uint16_t>> targets;
    const auto found = places.find(uint32_t(std::min<uint64_t>(s, UINT32_MAX)));
    // With `keep` set the command has to be heard through a lane, and a step that plays at no tick
    // gives no place to put it.
    if (found == places.end() || found->second.empty()) refusal = "it plays nowhere: a clip on top covers it";
    for (std::size_t i = 0; !refusal && found != places.end() && i < found->second.size(); ++i) {
      const auto [v, t] = found->second[i];
      std::optional<std::size_t> lane;
      // The voice's own lane is preferred. A kind it does not offer goes to lane 3 if that one
      // does, and otherwise the note is refused.
      if (entry_parts::lane_takes(v, kind)) lane = v;
      else if (entry_parts::lane_takes(3, kind)) lane = 3;
      if (!lane) {
        refusal = "an automation lane takes no " + entry_parts::mnemonic(kind);
      } else if (t > 65535) {
        // This test comes before the narrowing casts below; without it tick 65536 would turn into
        // tick 0 and land at the song's start.
        refusal = "it plays past the last tick a lane holds";
      } else if (std::any_of(plan.copy.lanes[*lane].begin(), plan.copy.lanes[*lane].end(),
                             [&](const LaneEvent& e) { return e.tick == t; })) {
        // The lanes searched are the copy's, so an event planned for an earlier note blocks the
        // tick just as one already in the song does. The voice is shown counting from 1.
        refusal = *lane == 3 ? "the global lane has an event at tick " + std::to_string(t) + " already"
                             : "voice " + std::to_string(v + 1) + "'s automation lane has an event at tick " +
                                   std::to_string(t) + " already";
      } else if (std::find(targets.begin(), targets.end(), std::pair(*lane, uint16_t(t))) == targets.end()) {
        // Two places that come to the same lane and tick need one event. If a step plays on two
        // voices at tick 96 and the command goes to the global lane, the second place adds
        // nothing.
        targets.emplace_back(*lane, uint16_t(t));
      }
    }
    if (refusal) {
      // These notes are counted apart from the ones lost to a competing command, because
      // add_command_to_notes words the two cases differently.
      ++plan.no_room;
      if (!plan.first_reason) plan.first_reason = std::move(refusal);
      continue;
    }
    bool competes = false;
    // Stops at the first target with a rival, which drops the whole note. No own event is passed
    // over here, as the ticks were just found empty.
    for (const auto& [lane, t] : targets)
      if ((competes = note_competes(
               app::first_competitor(song, app::CommandPlace::lane_tick(lane, t), {false, kind, p1}, nullptr))))
        break;
    if (competes) continue;
    for (const auto& [lane, t] : targets) {
      app::put_lane_event(plan.copy, lane, t, app::CommandWrite::of(kind, p1, p2));
      // One bit for each lane: voice 2 has index 1 and sets 2, and the global lane sets 8.
      // draw_command_entry reads these bits to choose the rows to switch on.
      plan.lanes_touched |= uint8_t(1u << lane);
    }
    ++plan.placed;
  }
  return plan;
}

// Plans, tries and then writes, in that order. The notes that can take the command get it in one
// edit; a timing refusal stops them all. With no song the outcome comes back as it was created.
NotesOutcome add_command_to_notes(uint8_t pattern, std::size_t voice, const std::vector<uint64_t>& notes, bool keep,
                                  uint8_t kind, uint8_t p1, uint8_t p2) {
  const auto plan = lib::with_song([&](const Song* s) -> std::optional<NoteCommandPlan> {
    if (!s) return std::nullopt;
    return plan_note_commands(*s, pattern, voice, notes, keep, kind, p1, p2);
  });
  NotesOutcome out;
  if (!plan) return out;
  if (plan->placed > 0) {
    const app::CommandSnapshot copy = plan->copy;
    // The trial and the real edit share this one function, so what was tested is what gets
    // written. It puts the whole planned copy back, not single commands.
    const auto put = [&](Song& s) { app::restore_commands(copy, s, pattern); };
    // A tempo or swing the song could play before and not after the commands: none is placed.
    if (auto r = lib::timing_edit_refusal_now(kind, put)) {
      out.status = app::StatusMessage{app::StatusCode::C02, std::move(r->text)};
      return out;
    }
    // One edit carries all the notes.
    lib::edit_song("Add command", put);
  }
  out.placed = plan->placed;
  out.lanes_touched = plan->lanes_touched;
  const std::string took = entry_parts::took_text(plan->placed, notes.size());
  // Notes with no room on a lane are reported ahead of competing ones, as the outcome has one
  // status. With 5 notes, 3 placed and 2 without room, it reads "3 of 5 notes took it. 2 have a
  // command on their step, and" followed by the first reason.
  if (plan->no_room >= 1) {
    const bool one = plan->no_room == 1;
    out.status = app::StatusMessage{
        app::StatusCode::C01, took + (one ? "One has" : std::to_string(plan->no_room) + " have") +
                                  " a command on " + (one ? "its" : "their") + " step, and " +
                                  plan->first_reason.value_or("") + "."};
  } else if (plan->first_competitor) {
    out.status =
        app::StatusMessage{app::StatusCode::C02, took + lib::no_command_here(kind, *plan->first_competitor)};
  }
  return out;
}

// The upper four bits of `vel` hold the velocity, and 0 there means the note has none of its own.
// So a step passes only if a note is struck on it, it neither glides nor ties, and it has no
// velocity yet.
bool can_take_velocity(const Song& song, uint8_t pattern, uint64_t step) {
  const auto w = song.pattern_step(pattern, step);
  return w && app::strikes(w->note) && !(w->flags & (PatternStep::GLIDE | PatternStep::TIE)) && (w->vel >> 4) == 0;
}

// Chooses the steps and their values first, then writes them together as one undo step. Steps that
// can't take a velocity are left out without stopping the others, and the first reason is kept for
// the text.
VelocityOutcome add_velocities(uint8_t pattern, const std::vector<uint64_t>& steps) {
  struct Plan {
    std::vector<std::pair<uint64_t, uint8_t>> put;
    std::optional<std::string> why;
  };
  const Plan plan = lib::with_song([&](const Song* s) {
    Plan p;
    if (!s) return p;
    for (const uint64_t k : steps) {
      if (!can_take_velocity(*s, pattern, k) || k > UINT32_MAX) {
        if (!p.why) p.why = "a velocity goes on the step a note is struck on, not a tied or a gliding one";
        continue;
      }
      // The velocity is tested like a command on the same step: `true` with zero operands stands
      // for it, where a command passes `false`, its kind and p1.
      if (auto rival = app::first_competitor(*s, app::CommandPlace::clip_step(pattern, uint32_t(k)), {true, 0, 0},
                                             app::skip_own_velocity(pattern, uint32_t(k)))) {
        if (!p.why) p.why = std::move(rival);
        continue;
      }
      // The step is known to exist here, because can_take_velocity has just read it.
      const uint8_t instrument = s->pattern_step(pattern, k)->instr;
      // The sustain is the upper half of the instrument's byte 5, so 0xA8 gives 10. A sustain of 0
      // becomes 1, since a velocity of 0 would read as none at all; an instrument number out of
      // range ends at 1 too.
      const uint8_t sustain = instrument < MAX_INSTRUMENTS ? uint8_t(s->instruments[instrument][5] >> 4) : 0;
      p.put.emplace_back(k, sustain >= 2 ? sustain : 1);
    }
    return p;
  });
  VelocityOutcome out;
  if (!plan.put.empty()) {
    lib::set_song_quietly([&](Song& s) {
      for (const auto& [k, v] : plan.put)
        if (pattern < s.pool.size() && (k + 1) * STEP_BYTES <= s.pool[pattern].size())
          s.pool[pattern][k * STEP_BYTES + 3] = uint8_t(v << 4);
    });
    lib::record_undo_step(plan.put.size() < 2 ? "Add velocity" : "Add velocities");
    for (const auto& [k, v] : plan.put) out.took.push_back(k);
  }
  // A refusal is also given when some steps did take one: of three steps with one turned away, the
  // text starts "2 of 3 notes took one."
  if (plan.why)
    out.refusal = std::to_string(plan.put.size()) + " of " + std::to_string(steps.size()) +
                  " notes took one. " + lib::no_velocity_here(*plan.why);
  return out;
}

namespace {
// The command row of the `shown_row`-th row the lane shows.
std::optional<uint8_t> shown_lane_row(const ClipEditorInput& in, uint64_t shown_row) {
  // The && keeps hidden rows out of the count. With the second of the four rows off, shown row 1
  // is the third entry of kDisplayRows. A number past the last visible row gives nothing.
  uint64_t shown = 0;
  for (std::size_t i = 0; i < 4; ++i)
    if (in.rows[i] && shown++ == shown_row) return kDisplayRows[i];
  return std::nullopt;
}

// A double press on the empty Velocity row gives the note struck on that step a velocity: its
// instrument's sustain (at least 1), one undo step.
void add_velocity_from_lane(ClipEditorState& st, const FrameData& d, int64_t step, app::Requests& requests) {
  // An empty clip must leave here, as the clamp below needs an upper bound that is not under its
  // lower one.
  if (d.w.clip.length <= 0) return;
  step = std::clamp<int64_t>(step, 0, d.w.clip.length - 1);
  const uint8_t pattern = d.w.clip.pattern;
  const uint64_t k = uint64_t(std::max<int64_t>(d.w.clip.offset + step, 0));
  // A command the velocity would compete with refuses it first; then a step no note is struck
  // on (empty, tied or gliding).
  if (auto why = velocity_competition_text(pattern, k)) {
    requests.set_status(app::StatusCode::C02, *why);
    return;
  }
  if (add_velocities(pattern, {k}).took.empty()) {
    requests.set_status(app::StatusCode::V01,
                        lib::no_velocity_here(
                            "a velocity goes on the step a note is struck on, not a tied or a gliding one"));
    return;
  }
  // The cursor takes the step counted from the clip's start, not from the pattern's. Its middle
  // value 1 is the tag draw_command_gutter looks for before it shows a mark's fields.
  st.roll.lane_cursor = {step, 1, uint64_t(step) * 4 + ROW_VELOCITY};
}
}  // namespace

void open_entry_from_lane(ClipEditorState& st, const ClipEditorInput& in, const FrameData& d, int64_t step,
                          uint64_t shown_row, app::Requests& requests) {
  const std::optional<uint8_t> row = shown_lane_row(in, shown_row);
  // A velocity has no kinds to choose from, so its row adds one at once without opening the list.
  // An absent row does not equal ROW_VELOCITY and falls through to the test below.
  if (row == ROW_VELOCITY) return add_velocity_from_lane(st, d, step, requests);
  if (!row || step < 0 || step >= d.w.clip.length) return;
  CommandEntryPopup p;
  p.pattern = d.w.clip.pattern;
  p.clip_step = step;
  // The pattern step counts the clip's offset in, while clip_step does not: with offset 16, step 4
  // of the clip is step 20 of the pattern.
  p.pattern_step = uint32_t(std::max<int64_t>(d.w.clip.offset + step, 0));
  if (*row == ROW_VOICE_LANE) p.lane = d.w.voice;
  if (*row == ROW_GLOBAL_LANE) p.lane = 3;
  p.anchor = st.popup_anchor;
  // The popup's own `notes` stay empty, so the list will act on this slot.
  st.roll.picked_notes.clear();
  st.lane.entry = std::move(p);
}

void draw_command_entry(ClipEditorState& st, const ClipEditorInput& in, const FrameData& d,
                        const deckwork::Theme& theme, app::Requests& requests, ClipEditorRequest& out) {
  // The list lives as long as `st.lane.entry` holds a value. Each path that ends the popup also
  // resets it, or the next frame would go on trying to draw it.
  if (!st.lane.entry) return;
  CommandEntryPopup& p = *st.lane.entry;
  // Runs on the first frame alone. The position has to be set before BeginPopup, and opening again
  // on later frames would bring back a list the user had closed.
  if (std::exchange(p.just_opened, false)) {
    ImGui::SetNextWindowPos(entry_parts::placed_anchor(p.anchor));
    ImGui::OpenPopup("piano_ops");
  }
  if (!ImGui::BeginPopup("piano_ops")) {
    // BeginPopup returns false once the popup is closed, for example by a click outside it.
    // EndPopup must not be called in that case.
    st.lane.entry.reset();
    return;
  }
  if (p.closing) {
    ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
    st.lane.entry.reset();
    return;
  }
  // Built anew each frame, so the reasons and the slot's state follow changes made to the song
  // while the list is open.
  const auto ctx = lib::with_song([&](const Song* s) -> std::optional<EntryContext> {
    if (!s) return std::nullopt;
    return entry_context(*s, p, d.w.start, st.lane);
  });
  if (!ctx) {
    ImGui::EndPopup();
    st.lane.entry.reset();
    return;
  }
  const EntryContext& c = *ctx;
  ImGui::Dummy(ImVec2(deckwork::scaled(250), 0));
  if (p.lane) {
    const deckwork::FontUse small = deckwork::font_use(deckwork::prop_font(11));
    if (small.font) ImGui::PushFont(small.font);
    ImGui::PushStyleColor(ImGuiCol_Text, theme.text_dim.to_imgui());
    ImGui::TextUnformatted(*p.lane == 3 ? "On the song's global automation lane"
                                        : ("On voice " + std::to_string(*p.lane + 1) + "'s automation lane").c_str());
    ImGui::PopStyleColor();
    if (small.font) ImGui::PopFont();
    st.menu_rects.emplace_back("caption", ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax()));
    st.menu_rects.back().first = *p.lane == 3 ? "On the song's global automation lane"
                                              : "On voice " + std::to_string(*p.lane + 1) + "'s automation lane";
  }
  const bool keep_lit = in.cmd_keep;
  if (!p.notes.empty()) {
    if (app::pill_button("cmd_keep", theme, "Keep what is there", in.cmd_keep, false).clicked)
      out.toggle_cmd_keep = true;
    st.menu_rects.emplace_back("Keep what is there", ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax()));
    if (ImGui::IsItemHovered())
      deckwork::tooltip(
          "Lit, a step with a command keeps it, and this one goes on the voice's automation lane at "
          "the step - TMP, VOL, FLT and SWG on the global lane. Unlit, it replaces it.");
  }
  // With "Keep what is there" lit for picked notes, commands on their steps are kept, so the line
  // that warns of an occupied slot is left out.
  if (c.slot_taken && !(keep_lit && !p.notes.empty())) {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const ImRect line(at, ImVec2(at.x + std::max(ImGui::GetContentRegionAvail().x, deckwork::scaled(242)),
                                 at.y + deckwork::scaled(18)));
    ImGui::Dummy(line.GetSize());
    if (app::draw_status_code_line(line, "slot_taken", app::StatusCode::C01, "Slot occupied", theme).clicked)
      requests.open_help("errors.md", "C01");
    st.menu_rects.emplace_back("Slot occupied", line);
  }
  std::optional<uint8_t> picked;
  for (const uint8_t kind : c.offered) {
    const auto why = c.reasons.find(kind);
    const bool off = why != c.reasons.end();
    ImGui::BeginDisabled(off);
    ImGui::PushStyleColor(ImGuiCol_Text, (kind == c.current ? theme.accent : theme.text).to_imgui());
    const std::string text = entry_row_text(kind);
    if (ImGui::Selectable(text.c_str(), false, ImGuiSelectableFlags_None, ImVec2(deckwork::scaled(242), 0)) && !off)
      picked = kind;
    ImGui::PopStyleColor();
    ImGui::EndDisabled();
    st.menu_rects.emplace_back(text, ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax()));
    // ImGui does not report a disabled item as hovered unless this flag is given, and the disabled
    // rows are the ones with a reason to show.
    if (off && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) deckwork::tooltip(why->second);
  }
  if (picked) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
  if (!picked) return;
  // `p` refers to the value inside st.lane.entry, so it is moved out before the reset ends its
  // life. `c` belongs to the local `ctx` and can still be read below.
  const CommandEntryPopup slot = std::move(p);
  st.lane.entry.reset();
  const auto [p1, p2] = lib::with_song([&](const Song* s) {
    return s ? new_command_operands(*s, st.lane, *picked) : std::pair<uint8_t, uint8_t>{0, 0};
  });
  if (!slot.notes.empty()) {
    const NotesOutcome o = add_command_to_notes(slot.pattern, d.w.voice, slot.notes, in.cmd_keep, *picked, p1, p2);
    // The event went to a lane whose row may be switched off, so the voice row (1) or the global
    // row (3) is asked for to bring it into view.
    if (o.lanes_touched & (1u << d.w.voice)) out.rows_on[1] = true;
    if (o.lanes_touched & 8u) out.rows_on[3] = true;
    if (o.status) requests.set_status(o.status->code, o.status->text);
    return;
  }
  const auto added = add_command_at_slot(slot, c.tick, *picked, p1, p2);
  if (!added) {
    requests.set_status(app::StatusCode::C02, added.error());
    return;
  }
  // From here the new mark is the clicked and the only picked one, so the gutter can show its
  // operands for editing.
  const uint64_t mark = *added;
  st.roll.lane_cursor = {int64_t(mark / 4), 1, mark};
  st.roll.set_mark_list({mark});
  st.focus = 2;
}

}  // namespace clip
