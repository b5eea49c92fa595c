// The clip editor's command lane as a musician uses it in the real App: a command put on a step
// through the entry list, its value typed in the gutter, an arpeggio picked from the ARP list,
// lane marks copied and pasted with the clipboard keys; what the song, the history and the chip
// then show.
#include "app/app_clip_testing.h"
#include "app/window_testing.h"
#include "deckwork/theme.h"

#include "mapping/lane_marks.h"
#include "mapping/texts.h"
#include "sidcore/engine/engine_readouts.h"
#include "sidcore/store/lib.h"
#include "sidcore/store/lib_engine.h"
#include "sidcore/store/lib_tracker.h"
#include "views/clip/clip_edits.h"
#include "views/tracker/tracker.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <thread>

namespace app {
namespace command_lane_in_app {

using testing::Driver;
using testing::editor;
using testing::history;
using testing::song_now;

struct Opened {
  uint8_t pattern = 0;
  uint32_t offset = 0, length = 0, start = 0;
};

// Voice 1's first clip, emptied of commands and lane events, with C-3 struck on clip step 0 by
// instrument 0 (the default song's one), opened from the timeline with the CMD and Voice lane
// rows shown.
Opened open_clip_without_commands(Driver& d) {
  d.frames(2);
  lib::edit_song("Notes", [](Song& s) {
    const ClipInst& c = s.arrangement[0][0];
    std::vector<uint8_t>& p = s.pool[c.seq];
    std::fill(p.begin(), p.end(), 0);
    std::fill(s.cmds[c.seq].begin(), s.cmds[c.seq].end(), 0);
    for (auto& lane : s.automation) lane.clear();
    p[4 * c.offset] = 37, p[4 * c.offset + 2] = 0;
  });
  d.app().settings.clip_rows = {true, true, false, false};
  d.frames(2);
  testing::open_from_timeline(d, clip_ref(0, 0));
  const Song s = song_now();
  const ClipInst& c = s.arrangement[0][0];
  d.frames(2);
  return {c.seq, c.offset, s.clip_length(c), c.start};
}

// The middle of a clip step's cell on a shown lane row (0 the top one).
ImVec2 lane_point(Driver& d, double step, int row) {
  const piano_roll::PianoRoll& roll = editor(d).roll;
  const ImRect& lane = roll.lane_rect;
  const float row_h = lane.GetHeight() / float(std::max<uint64_t>(roll.lane_rows, 1));
  return ImVec2(roll.grid_rect.Min.x + float((step + 0.5 - roll.scroll_tick) * roll.px_per_tick),
                lane.Min.y + row_h * (float(row) + 0.5f));
}

std::optional<ImRect> gutter(Driver& d, std::string_view name) {
  return testing::header_button(d, "gutter " + std::string(name));
}

std::optional<ImRect> entry(Driver& d, std::string_view text) {
  for (const auto& [t, r] : editor(d).menu_rects)
    if (t == text) return r;
  return std::nullopt;
}

PatternCommand cell(uint8_t pattern, uint32_t step) {
  return song_now().pattern_command(pattern, step).value_or(PatternCommand{});
}

// A value typed into a gutter field: a double-click opens it for typing.
void type_into(Driver& d, const ImRect& field, const std::string& value) {
  testing::double_click_at(d, field.GetCenter());
  d.frames(2);
  d.type(value);
  d.frame();
  d.key(SDLK_RETURN);
  d.frames(2);
}

void open_entry_list(Driver& d, double step, int row) {
  testing::double_click_at(d, lane_point(d, step, row));
  d.frames(2);
}

TEST(AppCommandLane, AVolumePutThroughTheEntryListAndTypedInTheGutterIsHeardOnTheChip) {
  Driver d;
  const Opened o = open_clip_without_commands(d);
  open_entry_list(d, 2, 0);
  ASSERT_TRUE(editor(d).lane.entry) << "a double-click on an empty CMD step opens the list";
  EXPECT_TRUE(entry(d, "TMP  Tempo"));
  EXPECT_TRUE(entry(d, "ARP  Arpeggio"));
  const auto vol = entry(d, "VOL  Volume");
  ASSERT_TRUE(vol);
  d.click_at(*vol);
  d.frames(2);
  EXPECT_FALSE(editor(d).lane.entry) << "a pick closes the list";
  EXPECT_EQ(cell(o.pattern, o.offset + 2).kind, CMD_VOL);
  EXPECT_EQ(history().back(), "Add command");

  // The new mark is the clicked one: the gutter shows its volume field.
  const auto field = gutter(d, "volume");
  ASSERT_TRUE(field) << "the gutter shows the VOL's operand";
  const std::size_t steps = history().size();
  type_into(d, *field, "8");
  EXPECT_EQ(cell(o.pattern, o.offset + 2), (PatternCommand{CMD_VOL, 8, 0}));
  ASSERT_EQ(history().size(), steps + 1) << "the typed value is one step";
  EXPECT_EQ(history().back(), "Edit command lane");
  // A new VOL starts from the operands last given to the kind.
  d.frames(30);
  open_entry_list(d, 7, 0);
  ASSERT_TRUE(entry(d, "VOL  Volume"));
  d.click_at(*entry(d, "VOL  Volume"));
  d.frames(2);
  EXPECT_EQ(cell(o.pattern, o.offset + 7), (PatternCommand{CMD_VOL, 8, 0}));

  // Played, the chip's volume nibble becomes 8 once the clip's step 2 has sounded.
  lib::edit_song("Volume", [](Song& s) { s.automation[3].push_back(LaneEvent{0, CMD_VOL, 15, 0}); });
  d.frames(2);
  d.app().transport.playhead = o.start;
  d.key(SDLK_SPACE);
  ASSERT_TRUE(d.frames_until([] { return lib::transport_state() == lib::PlayState::playing; }));
  EXPECT_TRUE(d.frames_until([] { return (lib::sid_registers_now()[0x18] & 0x0F) == 8; }, 10000))
      << int(lib::sid_registers_now()[0x18]);
  lib::stop();
  d.frames(2);
}

TEST(AppCommandLane, TheListOnTheVoiceLaneOffersItsKindsAndEscapeClosesOnlyTheList) {
  Driver d;
  const Opened o = open_clip_without_commands(d);
  open_entry_list(d, 3, 1);
  ASSERT_TRUE(editor(d).lane.entry);
  EXPECT_TRUE(entry(d, "On voice 1's automation lane"));
  EXPECT_TRUE(entry(d, "ADS  ADSR"));
  EXPECT_FALSE(entry(d, "TMP  Tempo")) << "the voice lane takes no tempo";
  EXPECT_FALSE(entry(d, "VBC  Vibrato curve"));
  d.key(SDLK_ESCAPE);
  d.frames(2);
  EXPECT_FALSE(editor(d).lane.entry);
  EXPECT_EQ(d.app().selection.clip, std::optional<uint64_t>(clip_ref(0, 0))) << "the clip editor stays open";
  // The list again, and the ADSR goes onto the voice's lane at the step's tick.
  d.frames(30);  // long enough apart for the next press not to end a double-click
  open_entry_list(d, 3, 1);
  ASSERT_TRUE(editor(d).lane.entry) << "the list opens again";
  const auto ads = entry(d, "ADS  ADSR");
  ASSERT_TRUE(ads);
  d.click_at(*ads);
  d.frames(2);
  const Song s = song_now();
  ASSERT_EQ(s.automation[0].size(), 1u);
  EXPECT_EQ(s.automation[0][0].tick, o.start + 3);
  EXPECT_EQ(s.automation[0][0].kind, CMD_ADS);
  EXPECT_EQ(history().back(), "Add automation lane event");
  EXPECT_EQ(cell(o.pattern, o.offset + 3).kind, 0) << "the clip's own cell stays empty";
}

TEST(AppCommandLane, AnArpeggioPickedInTheGutterListIsOneSetArpeggioStep) {
  Driver d;
  const Opened o = open_clip_without_commands(d);
  uint16_t made = 0;
  lib::edit_song("Chord", [&](Song& s) {
    made = s.arpeggio_for_chord({0, 4, 7}, 1).value_or(0);
    s.name_arpeggio(made, "Major");
  });
  ASSERT_NE(made, 0);
  ASSERT_LT(made, 256);
  // An ARP with no arpeggio on step 1, then clicked.
  lib::set_step_command(o.pattern, o.offset + 1, CMD_ARP, 0, 0);
  lib::record_undo_step("Add command");
  d.frames(2);
  d.click_at(lane_point(d, 1, 0));
  d.frames(2);
  const auto button = gutter(d, "arpeggio each instrument's own");
  ASSERT_TRUE(button) << "the gutter shows the ARP's arpeggio: p1 0 reads as the instrument's own";
  d.click_at(*button);
  d.frames(2);
  std::optional<ImRect> major;
  for (const auto& [text, r] : editor(d).header_buttons)
    if (text == "arp Major \xE2\x86\x91  +0 +4 +7" || (text.starts_with("arp Major") && !major)) major = r;
  ASSERT_TRUE(major) << "the list holds the named arpeggio";
  // Hovered, it is heard: the note's instrument plays it for the moment, and the chip sounds.
  const uint16_t own = song_now().instr_lanes[0][5];
  d.move(major->GetCenter());
  d.frames(3);
  EXPECT_TRUE(lib::audition_active());
  EXPECT_EQ(song_now().instr_lanes[0][5], made);
  EXPECT_TRUE(d.frames_until([] { return (lib::sid_registers_now()[4] & 1) != 0; }, 5000)) << "the note sounds";
  EXPECT_EQ(history().back(), "Add command") << "hearing it is no step";
  // The pointer off the entries: the instrument is its own again.
  d.move(ImVec2(major->Max.x + 300, major->Min.y - 200));
  d.frames(3);
  EXPECT_FALSE(lib::audition_active());
  EXPECT_EQ(song_now().instr_lanes[0][5], own);
  d.move(major->GetCenter());
  d.frames(2);
  d.click_at(*major);
  d.frames(2);
  EXPECT_EQ(cell(o.pattern, o.offset + 1), (PatternCommand{CMD_ARP, uint8_t(made), 0}));
  EXPECT_EQ(history().back(), "Set arpeggio");
}

// The fills of a keyboard's keys drawn inside a cell: white keys span the picture's height, black
// keys its upper part; lit ones in the bright accent. Each list from left to right.
struct Keys {
  std::vector<bool> whites, blacks;  // lit or not
};
Keys keyboard_in(Driver& d, const ImRect& cell) {
  const deckwork::Theme& t = deckwork::THEMES[size_t(d.app().theme_index())].theme;
  std::vector<std::pair<float, bool>> whites, blacks;
  float top = 1e9f, bottom = -1e9f;
  for (const deckwork::PaintRecord& r : d.log().items)
    if (r.kind == deckwork::PaintRecord::Kind::Fill && cell.Contains(r.a) && (r.colour == t.text || r.colour == t.accent_hi))
      top = std::min(top, r.a.y), bottom = std::max(bottom, r.b.y);
  for (const deckwork::PaintRecord& r : d.log().items) {
    if (r.kind != deckwork::PaintRecord::Kind::Fill || !cell.Contains(r.a) || r.a.y != top) continue;
    const bool lit = r.colour == t.accent_hi;
    if (r.b.y == bottom && (lit || r.colour == t.text)) whites.emplace_back(r.a.x, lit);
    else if (r.b.y < bottom && (lit || r.colour == t.inset)) blacks.emplace_back(r.a.x, lit);
  }
  std::sort(whites.begin(), whites.end());
  std::sort(blacks.begin(), blacks.end());
  Keys k;
  for (const auto& [x, lit] : whites) k.whites.push_back(lit);
  for (const auto& [x, lit] : blacks) k.blacks.push_back(lit);
  return k;
}

// The ARP list's Keyboard and Guitar tabs switch the arpeggio lists (the App's one setting, which
// the instrument page's gallery reads too); the keyboard spans the octaves around the note the
// step plays, its notes lit from that note; the lit tab clicked again goes back to the offsets.
// A pointer in the gap between two cells keeps the arpeggio heard.
TEST(AppCommandLane, TheArpListsTabsShowEachArpeggioOnAKeyboardFromTheNoteTheStepPlays) {
  Driver d;
  const Opened o = open_clip_without_commands(d);
  uint16_t made = 0;
  lib::edit_song("Chord", [&](Song& s) {
    s.pool[o.pattern][4 * o.offset] = 39;  // D-3
    made = s.arpeggio_for_chord({0, 4, 7}, 1).value_or(0);
    s.name_arpeggio(made, "Major");
  });
  ASSERT_NE(made, 0);
  ASSERT_LT(made, 256);
  lib::set_step_command(o.pattern, o.offset + 1, CMD_ARP, 0, 0);
  lib::record_undo_step("Add command");
  d.app().settings.arp_view = 0;
  d.frames(2);
  d.click_at(lane_point(d, 1, 0));
  d.frames(2);
  d.click_at(*gutter(d, "arpeggio each instrument's own"));
  d.frames(2);
  const auto major = [&]() -> std::optional<ImRect> {
    for (const auto& [text, r] : editor(d).header_buttons)
      if (text.starts_with("arp Major")) return r;
    return std::nullopt;
  };
  ASSERT_TRUE(major());
  EXPECT_EQ(major()->GetHeight(), 22.0f) << "an offsets cell";
  const float h = deckwork::measure_text("C", deckwork::prop_font(11)).y, scale = deckwork::ui_scale();
  d.click_at(*testing::header_button(d, "arp view Keyboard"));
  d.frames(2);
  EXPECT_EQ(d.app().settings.arp_view, 1) << "both arpeggio lists show keyboards";
  ASSERT_TRUE(major());
  EXPECT_NEAR(major()->GetHeight(), h + 22 * scale + 8, 0.5f);
  // D-3 plays D, F# and A: from C-3 over two octaves (14 white keys), D and A lit among the
  // white keys, F# among the black ones.
  const Keys k = keyboard_in(d, *major());
  ASSERT_EQ(k.whites.size(), 14u);
  ASSERT_EQ(k.blacks.size(), 10u);
  for (std::size_t i = 0; i < k.whites.size(); ++i) EXPECT_EQ(k.whites[i], i == 1 || i == 5) << "white key " << i;
  for (std::size_t i = 0; i < k.blacks.size(); ++i) EXPECT_EQ(k.blacks[i], i == 2) << "black key " << i;
  // Hovered, then the pointer in the gap beside it: the arpeggio is heard on.
  d.move(major()->GetCenter());
  d.frames(3);
  ASSERT_TRUE(lib::audition_active());
  const auto own = testing::header_button(d, "arp each instrument's own");
  ASSERT_TRUE(own);
  ASSERT_NEAR(own->Max.y, major()->Max.y, 0.5f) << "the two cells side by side";
  d.move(ImVec2((own->Max.x + major()->Min.x) / 2, major()->GetCenter().y));
  d.frames(3);
  EXPECT_TRUE(lib::audition_active()) << "the gap counts as the cell beside it";
  EXPECT_EQ(song_now().instr_lanes[0][5], made);
  d.click_at(*testing::header_button(d, "arp view Guitar"));
  d.frames(2);
  EXPECT_EQ(d.app().settings.arp_view, 2);
  EXPECT_NEAR(major()->GetHeight(), h + 54 * scale + 8, 0.5f);
  d.click_at(*testing::header_button(d, "arp view Guitar"));
  d.frames(2);
  EXPECT_EQ(d.app().settings.arp_view, 0) << "the lit tab again: the offsets";
  EXPECT_EQ(major()->GetHeight(), 22.0f);
  EXPECT_EQ(history().back(), "Add command") << "switching views and hearing are no steps";
  d.move(ImVec2(major()->Max.x + 300, major()->Min.y - 200));
  d.frames(3);
  EXPECT_FALSE(lib::audition_active());
}

// Forty arpeggios on keyboards are taller than the room under the ARP list: the cells scroll in
// a list at least 300 points tall that ends inside the window, under the tabs, which stay in sight.
TEST(AppCommandLane, AnArpListTallerThanTheWindowScrollsUnderItsTabs) {
  Driver d;
  const Opened o = open_clip_without_commands(d);
  lib::edit_song("Chords", [&](Song& s) {
    for (uint8_t k = 1; k <= 40; ++k)
      if (const auto a = s.arpeggio_for_chord({0, k, uint8_t(k + 5)}, 1)) s.name_arpeggio(*a, "Chord " + std::to_string(k));
  });
  lib::set_step_command(o.pattern, o.offset + 1, CMD_ARP, 0, 0);
  lib::record_undo_step("Add command");
  d.app().settings.arp_view = 1;
  d.frames(2);
  d.click_at(lane_point(d, 1, 0));
  d.frames(2);
  d.click_at(*gutter(d, "arpeggio each instrument's own"));
  d.frames(3);
  const auto tabs = testing::header_button(d, "arp view Keyboard");
  ASSERT_TRUE(tabs);
  ImGuiWindow* list = nullptr;
  for (ImGuiWindow* w : d.ui().context()->Windows)
    if (w->Active && std::string_view(w->Name).find("/arplist_") != std::string_view::npos) list = w;
  ASSERT_TRUE(list) << "the cells are in a list of their own";
  EXPECT_TRUE(list->ScrollbarY) << "the list scrolls";
  EXPECT_LE(list->Pos.y + list->Size.y, 1000.0f) << "inside the window";
  EXPECT_GE(list->Size.y, 299.0f) << "a list opened low in the window is moved up to show 300 points";
  EXPECT_GE(list->Pos.y, tabs->Max.y) << "under the tabs";
  d.app().settings.arp_view = 0;
}

TEST(AppCommandLane, LaneMarksCopiedAndPastedWithTheClipboardKeysAndDeleted) {
  std::string board;  // the system clipboard, as the window's toolkit keeps it
  Driver d;
  const Opened o = open_clip_without_commands(d);
  d.ui().kit().set_clipboard = [&](const std::string& t) { board = t; };
  d.ui().kit().get_clipboard = [&] { return board; };
  lib::set_step_command(o.pattern, o.offset + 1, CMD_VOL, 9, 0);
  lib::record_undo_step("Add command");
  d.frames(2);
  d.click_at(lane_point(d, 1, 0));
  d.frames(2);
  ASSERT_EQ(editor(d).roll.lane_cursor.tag, 1) << "the click hit the VOL";
  EXPECT_EQ(editor(d).focus, 2) << "the lane has the keys";
  EXPECT_NE(d.app().tabs.focus_region, 0);
  d.key(SDLK_c, KMOD_LCTRL);
  d.frames(2);
  ASSERT_EQ(editor(d).lane.clipboard, (std::vector<clip::CommandMark>{{clip::ROW_CMD, 0, CMD_VOL, 9, 0}}));
  EXPECT_EQ(board, "MORVANE-CMD;V=4;0,CMD,02,09,00") << "the system clipboard carries it";
  d.click_at(lane_point(d, 6, 0));
  d.frames(2);
  d.key(SDLK_v, KMOD_LCTRL);
  d.frames(2);
  EXPECT_EQ(cell(o.pattern, o.offset + 6), (PatternCommand{CMD_VOL, 9, 0}));
  EXPECT_EQ(history().back(), "Paste command");
  EXPECT_EQ(editor(d).roll.picked_marks, (std::vector<uint64_t>{6 * 4 + clip::ROW_CMD}));
  // A lane text on the clipboard is pasted in place of the editor's own: a VOL for the global lane.
  board = "MORVANE-CMD;V=4;0,Lane,02,08,00";
  d.click_at(lane_point(d, 9, 0));
  d.frames(2);
  d.key(SDLK_v, KMOD_LCTRL);
  d.frames(2);
  const Song pasted = song_now();
  ASSERT_EQ(pasted.automation[3].size(), 1u);
  EXPECT_EQ(pasted.automation[3][0].tick, o.start + 9);
  EXPECT_EQ(pasted.automation[3][0].kind, CMD_VOL);
  EXPECT_EQ(history().back(), "Paste automation lane event");
  d.click_at(lane_point(d, 6, 0));
  d.frames(2);
  // Delete takes the pasted one out again as its own step.
  d.key(SDLK_DELETE);
  d.frames(2);
  EXPECT_EQ(cell(o.pattern, o.offset + 6).kind, 0);
  EXPECT_EQ(history().back(), "Clear command");
  EXPECT_EQ(cell(o.pattern, o.offset + 1).kind, CMD_VOL) << "the copied one stays";
}

TEST(AppCommandLane, APasteThatWouldCompeteIsRefusedWithItsSentenceAndChangesNothing) {
  Driver d;
  const Opened o = open_clip_without_commands(d);
  // A tempo on the global lane at step 5's tick; a tempo copied from the clip's step 1.
  lib::edit_song("Tempo", [&](Song& s) { s.automation[3].push_back(LaneEvent{uint16_t(o.start + 5), CMD_TMP, 6, 0}); });
  lib::set_step_command(o.pattern, o.offset + 1, CMD_TMP, 4, 0);
  lib::record_undo_step("Add command");
  d.frames(2);
  d.click_at(lane_point(d, 1, 0));
  d.frames(2);
  d.key(SDLK_c, KMOD_LCTRL);
  d.click_at(lane_point(d, 5, 0));
  d.frames(2);
  const std::size_t steps = history().size();
  d.key(SDLK_v, KMOD_LCTRL);
  d.frames(2);
  EXPECT_EQ(cell(o.pattern, o.offset + 5).kind, 0) << "nothing pasted";
  EXPECT_EQ(history().size(), steps);
  ASSERT_TRUE(d.app().status.message());
  EXPECT_EQ(d.app().status.message()->code, StatusCode::C02);
  EXPECT_TRUE(d.app().status.message()->text.starts_with("No TMP here: ")) << d.app().status.message()->text;
}

TEST(AppCommandLane, TheHeadButtonOpensTheListOnItsStepAndAPickReplacesWhatIsThere) {
  Driver d;
  const Opened o = open_clip_without_commands(d);
  lib::set_step_command(o.pattern, o.offset + 2, CMD_SWG, 0x03, 0x10);
  lib::record_undo_step("Add command");
  d.frames(2);
  d.click_at(lane_point(d, 2, 0));
  d.frames(2);
  const auto head = gutter(d, "head");
  ASSERT_TRUE(head) << "the gutter shows the SWG's head";
  EXPECT_TRUE(gutter(d, "steps")) << "a swing shows its step count";
  d.click_at(*head);
  d.frames(2);
  ASSERT_TRUE(editor(d).lane.entry);
  EXPECT_TRUE(editor(d).lane.entry->notes.empty()) << "the list acts on the step alone";
  EXPECT_TRUE(entry(d, "Slot occupied"));
  const auto tmp = entry(d, "TMP  Tempo");
  ASSERT_TRUE(tmp) << "the swing it would replace does not count against a tempo";
  const std::size_t steps = history().size();
  d.click_at(*tmp);
  d.frames(2);
  EXPECT_EQ(cell(o.pattern, o.offset + 2).kind, CMD_TMP);
  ASSERT_EQ(history().size(), steps + 1);
  EXPECT_EQ(history().back(), "Add command");
}

// A curve lane of the kind (2 pulse, 4 vibrato) with two rows, added to the song; its number.
uint8_t add_curve_lane(uint8_t kind, std::string name) {
  uint8_t lane = 0;
  lib::edit_song("Curve", [&](Song& s) {
    Lane l;
    l.kind = kind;
    l.rows = {CurveRamp{40, 4}, CurveRamp{-40, 4}};
    l.name = std::move(name);
    s.lanes.push_back(l);
    lane = uint8_t(s.lanes.size() - 1);
  });
  return lane;
}

TEST(AppCommandLane, AVbcsCurveAndRowArePickedFromItsGalleryAsOneStep) {
  Driver d;
  const Opened o = open_clip_without_commands(d);
  const uint8_t wide = add_curve_lane(4, "Wide");
  const uint8_t narrow = add_curve_lane(4, "Narrow");
  ASSERT_NE(wide, 0);
  lib::set_step_command(o.pattern, o.offset + 1, CMD_VBC, wide, 0);
  lib::record_undo_step("Add command");
  d.frames(2);
  d.click_at(lane_point(d, 1, 0));
  d.frames(2);
  const auto button = gutter(d, "curve");
  ASSERT_TRUE(button) << "the gutter shows the VBC's curve as a button";
  // The thumbnail and the entry row's dot are drawn inside the button, in the accent.
  const deckwork::Color32 accent = deckwork::THEMES[size_t(d.app().theme_index())].theme.accent;
  EXPECT_TRUE(std::any_of(d.log().items.begin(), d.log().items.end(), [&](const deckwork::PaintRecord& r) {
    return r.colour == accent && button->Contains(r.a) && r.kind != deckwork::PaintRecord::Kind::Text;
  })) << "the curve's thumbnail in the button";
  d.click_at(*button);
  d.frames(2);
  ASSERT_TRUE(testing::header_button(d, "vbc curve " + std::to_string(wide))) << "the gallery lists every curve";
  const auto second_row = testing::header_button(d, "vbc row " + std::to_string(narrow) + " 1");
  ASSERT_TRUE(second_row) << "the other curve's second row has its dot";
  const std::size_t steps = history().size();
  d.move(second_row->GetCenter());
  d.frames(2);
  d.click_at(*second_row);
  d.frames(3);
  EXPECT_EQ(cell(o.pattern, o.offset + 1), (PatternCommand{CMD_VBC, narrow, 1}));
  ASSERT_EQ(history().size(), steps + 1);
  EXPECT_EQ(history().back(), "Edit command lane");
  EXPECT_FALSE(testing::header_button(d, "vbc curve " + std::to_string(wide))) << "a pick closes the gallery";
}

// Every row of the last frame's RPT list: (name as the gutter records it, rectangle).
std::vector<std::pair<std::string, ImRect>> rpt_rows(Driver& d) {
  std::vector<std::pair<std::string, ImRect>> out;
  for (const auto& [text, r] : editor(d).header_buttons)
    if (text.starts_with("rpt ") && !text.starts_with("rpt kind ")) out.emplace_back(text, r);
  return out;
}

TEST(AppCommandLane, AnRptsProgramIsPickedFromTheGalleryOfTheKindShown) {
  Driver d;
  const Opened o = open_clip_without_commands(d);
  const uint8_t pulse = add_curve_lane(2, "Sweep");
  lib::set_step_command(o.pattern, o.offset + 2, CMD_RPT, 2, 0);
  lib::record_undo_step("Add command");
  d.frames(2);
  d.click_at(lane_point(d, 2, 0));
  d.frames(2);
  const auto button = gutter(d, "program");
  ASSERT_TRUE(button) << "the gutter shows the RPT's program as a button";
  EXPECT_TRUE(d.find("stop")) << "a pulse program on lane 0 shows the Stop preview";
  d.click_at(*button);
  d.frames(2);
  ASSERT_TRUE(testing::header_button(d, "rpt stop")) << "pulse programs can be stopped";
  const std::string label = "rpt " + app::curve_label(song_now(), 2, pulse);
  ASSERT_TRUE(testing::header_button(d, label)) << "the pulse curve is listed";
  // The switch to waveform programs lists those: no stop entry there.
  d.click_at(*testing::header_button(d, "rpt kind Wave"));
  d.frames(2);
  EXPECT_EQ(editor(d).lane.rpt_kind_shown, std::optional<uint8_t>(1));
  EXPECT_FALSE(testing::header_button(d, "rpt stop"));
  // Each waveform program drawn as the instrument editor draws it: its waveform bits lit in teal.
  const auto rows = rpt_rows(d);
  ASSERT_FALSE(rows.empty());
  EXPECT_TRUE(std::any_of(d.log().items.begin(), d.log().items.end(), [&](const deckwork::PaintRecord& r) {
    return r.kind == deckwork::PaintRecord::Kind::Fill && r.colour == deckwork::THEMES[size_t(d.app().theme_index())].theme.accent_alt &&
           rows.front().second.Contains(r.a);
  })) << "the default instrument's waveform program shows its waveform bits";
  d.click_at(*testing::header_button(d, "rpt kind Pulse"));
  d.frames(2);
  const std::size_t steps = history().size();
  d.click_at(*testing::header_button(d, label));
  d.frames(3);
  EXPECT_EQ(cell(o.pattern, o.offset + 2), (PatternCommand{CMD_RPT, 2, pulse}));
  ASSERT_EQ(history().size(), steps + 1);
  EXPECT_EQ(history().back(), "Edit command lane");
  EXPECT_FALSE(editor(d).lane.rpt_kind_shown) << "the kind shown ends with the gallery";
}

// Outlines drawn in the accent inside a rectangle.
std::size_t accent_outlines(Driver& d, const ImRect& r) {
  const deckwork::Color32 accent = deckwork::THEMES[size_t(d.app().theme_index())].theme.accent;
  return std::size_t(std::count_if(d.log().items.begin(), d.log().items.end(), [&](const deckwork::PaintRecord& p) {
    return p.kind == deckwork::PaintRecord::Kind::Stroke && p.colour == accent && r.Contains(p.a) && r.Contains(p.b);
  }));
}

// The RPT list a row a program, as wide as its columns: a program row 48 + 14 points high with its
// picture, a Stop row 8 + 14 high for pulse and filter; the command's own row outlined, no other.
// The Filter tab lists the filter programs, and Stop there re-points the cutoff to stand still.
TEST(AppCommandLane, TheRptListHasAStopRowForPulseAndFilterAndOutlinesTheCommandsOwnProgram) {
  Driver d;
  const Opened o = open_clip_without_commands(d);
  const uint8_t pulse = add_curve_lane(2, "Sweep");
  const uint8_t other = add_curve_lane(2, "Other");
  const uint8_t cutoff = add_curve_lane(3, "Close");
  lib::set_step_command(o.pattern, o.offset + 2, CMD_RPT, 2, pulse);
  lib::record_undo_step("Add command");
  d.frames(2);
  d.click_at(lane_point(d, 2, 0));
  d.frames(2);
  d.click_at(*gutter(d, "program"));
  d.frames(3);
  const Song s = song_now();
  std::map<std::string, ImRect> rows;
  for (const auto& [text, r] : rpt_rows(d)) rows[text] = r;
  ASSERT_TRUE(rows.count("rpt stop"));
  ASSERT_TRUE(rows.count("rpt " + app::curve_label(s, 2, pulse)));
  ASSERT_TRUE(rows.count("rpt " + app::curve_label(s, 2, other)));
  EXPECT_FALSE(rows.count("rpt " + app::curve_label(s, 3, cutoff))) << "the Pulse tab lists pulse curves only";
  const ImRect stop = rows["rpt stop"], own = rows["rpt " + app::curve_label(s, 2, pulse)];
  const ImRect next = rows["rpt " + app::curve_label(s, 2, other)];
  const float scale = deckwork::ui_scale();
  EXPECT_NEAR(stop.GetHeight(), 8 + 14 * scale, 0.5f);
  EXPECT_NEAR(own.GetHeight(), 48 + 14 * scale, 0.5f);
  for (const ImRect& r : {stop, own, next}) {
    const float columns = (r.GetWidth() + 6) / 138;
    EXPECT_NEAR(columns, std::round(columns), 0.01f) << "138 points a column, less 6";
    EXPECT_EQ(r.GetWidth(), stop.GetWidth()) << "every row as wide as the list";
  }
  const deckwork::PaintRecord* label = d.find("Stop");
  ASSERT_TRUE(label) << "the Stop row says Stop";
  EXPECT_TRUE(stop.Contains(label->a));
  EXPECT_TRUE(d.find(app::curve_label(s, 2, other) + "  x0")) << "a program row names it with its use count";
  EXPECT_EQ(accent_outlines(d, own), 1u) << "the command's own program is outlined";
  EXPECT_EQ(accent_outlines(d, stop) + accent_outlines(d, next), 0u);
  // The Filter tab: the filter programs and Stop; the command's own is not among them.
  d.click_at(*testing::header_button(d, "rpt kind Filter"));
  d.frames(2);
  rows.clear();
  for (const auto& [text, r] : rpt_rows(d)) rows[text] = r;
  ASSERT_TRUE(rows.count("rpt stop"));
  ASSERT_TRUE(rows.count("rpt " + app::curve_label(song_now(), 3, cutoff)));
  EXPECT_FALSE(rows.count("rpt " + app::curve_label(s, 2, other)));
  for (const auto& [text, r] : rows) EXPECT_EQ(accent_outlines(d, r), 0u) << text;
  const std::size_t steps = history().size();
  d.click_at(rows["rpt stop"]);
  d.frames(3);
  EXPECT_EQ(cell(o.pattern, o.offset + 2), (PatternCommand{CMD_RPT, 3, 0})) << "the filter re-pointed to stop";
  ASSERT_EQ(history().size(), steps + 1);
  EXPECT_EQ(history().back(), "Edit command lane");
  EXPECT_FALSE(gutter(d, "flyout")) << "a pick closes the list";
}

// The highest opacities (0 to 255) the scroll bar of the flyout's list `child` was drawn with in
// the last frame: its background (the theme's inset colour) and its handle (the widget colours).
// The toolkit draws a child's bar into its own or its parent's list. None when it has no bar.
struct BarOpacity {
  int bar = 0, handle = 0;
  ImRect rect;
};
std::optional<BarOpacity> list_bar_opacity(Driver& d, std::string_view child) {
  ImGuiContext* ctx = d.ui().context();
  const deckwork::Theme& t = deckwork::THEMES[size_t(d.app().theme_index())].theme;
  const auto rgb = [](deckwork::Color32 c) { return ImU32(c.r) | ImU32(c.g) << 8 | ImU32(c.b) << 16; };
  const std::string key = "/" + std::string(child) + "_";
  for (ImGuiWindow* w : ctx->Windows) {
    if (!w->Active || std::string_view(w->Name).find(key) == std::string_view::npos) continue;
    if (!w->ScrollbarY) return std::nullopt;
    ImGuiContext* before = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(ctx);
    const ImRect bar = ImGui::GetWindowScrollbarRect(w, ImGuiAxis_Y);
    ImGui::SetCurrentContext(before);
    BarOpacity most{0, 0, bar};
    for (const ImGuiWindow* list : {w, w->ParentWindow})
      if (list)
        for (const ImDrawVert& v : list->DrawList->VtxBuffer) {
          if (!bar.Contains(v.pos)) continue;
          const ImU32 c = v.col & 0xFFFFFF;
          const int alpha = int(v.col >> IM_COL32_A_SHIFT & 0xFF);
          if (c == rgb(t.inset)) most.bar = std::max(most.bar, alpha);
          if (c == rgb(t.widget) || c == rgb(t.widget_hover) || c == rgb(t.accent)) most.handle = std::max(most.handle, alpha);
        }
    return most;
  }
  return std::nullopt;
}

// A VBC's and an RPT's gallery of far more entries than the panel holds: each flyout, its bottom
// level with the button's, is no taller than the clip editor panel's top to the gutter's bottom
// (less its margins), and never under 120 points. The RPT tabs name its kinds "Wave", "Pulse", "Filter".
TEST(AppCommandLane, TheVbcAndRptGalleriesStayWithinTheRoomAboveTheGuttersBottom) {
  Driver d;
  const Opened o = open_clip_without_commands(d);
  uint8_t vibrato = 0, pulse = 0;
  for (int i = 0; i < 90; ++i) vibrato = add_curve_lane(4, "Vib " + std::to_string(i));
  for (int i = 0; i < 90; ++i) pulse = add_curve_lane(2, "Pw " + std::to_string(i));
  lib::set_step_command(o.pattern, o.offset + 1, CMD_VBC, vibrato, 0);
  lib::set_step_command(o.pattern, o.offset + 2, CMD_RPT, 2, pulse);
  lib::record_undo_step("Add command");
  d.frames(2);
  struct Case {
    double step;
    const char* button;
    const char* list;
  };
  for (const Case& c : {Case{1, "curve", "vbcgallery"}, Case{2, "program", "rptlist"}}) {
    SCOPED_TRACE(c.button);
    d.click_at(lane_point(d, c.step, 0));
    d.frames(2);
    if (!gutter(d, c.button)) d.click_at(lane_point(d, c.step, 0)), d.frames(2);  // the first closed a flyout
    const auto button = gutter(d, c.button);
    ASSERT_TRUE(button);
    d.click_at(*button);
    d.frames(3);
    const auto flyout = gutter(d, "flyout");
    ASSERT_TRUE(flyout) << "the gallery opened";
    const float room = editor(d).roll.lane_gutter_rect.Max.y - editor(d).header_rect.Min.y;
    ASSERT_GT(room, 120.0f);
    EXPECT_LE(flyout->GetHeight(), room) << "no taller than the panel's top to the gutter's bottom";
    EXPECT_GT(flyout->GetHeight(), room - 40) << "ninety entries fill the room";
    EXPECT_NEAR(flyout->Max.y, button->Max.y, 1.0f) << "its bottom edge level with the button's";
    if (c.step == 2) {
      EXPECT_TRUE(testing::header_button(d, "rpt kind Wave"));
      EXPECT_TRUE(testing::header_button(d, "rpt kind Pulse"));
      EXPECT_TRUE(testing::header_button(d, "rpt kind Filter"));
    }
    // The list's scroll bar is unseen while the pointer is on the button, faint over the list.
    const auto far = list_bar_opacity(d, c.list);
    ASSERT_TRUE(far) << "ninety entries scroll";
    EXPECT_EQ(far->bar + far->handle, 0) << "no bar while the pointer is elsewhere";
    d.move(ImVec2(flyout->Min.x + 30, flyout->GetCenter().y));
    d.frames(2);
    const auto near = list_bar_opacity(d, c.list);
    ASSERT_TRUE(near);
    EXPECT_NEAR(near->bar, 0.4 * 255, 1.5) << "the bar at 0.4 with the pointer over the list";
    EXPECT_NEAR(near->handle, 0.6 * 255, 1.5) << "the handle at 0.6";
    // Dragged, the bar shows in full, the pointer off the list or not.
    const ImVec2 grab(near->rect.GetCenter().x, near->rect.Min.y + 6);
    d.move(grab);
    d.frame();
    d.button(true, grab);
    d.frame();
    d.move(ImVec2(flyout->Max.x + 60, grab.y + 20));
    d.frames(2);
    const auto held = list_bar_opacity(d, c.list);
    d.button(false, ImVec2(flyout->Max.x + 60, grab.y + 20));
    d.frame();
    ASSERT_TRUE(held);
    EXPECT_NEAR(held->bar, 0.7 * 255, 1.5) << "the bar at 0.7 while in use";
    EXPECT_EQ(held->handle, 255) << "the handle in full";
    // A click beside the flyout closes it.
    d.click_at(ImVec2(flyout->Max.x + 40, flyout->Min.y + 10));
    d.frames(2);
    EXPECT_FALSE(gutter(d, "flyout"));
  }
}

// The hovered mark's label and hover text as the lane draws them in the box above it.
std::string hovered_mark_text(Driver& d, ImVec2 at) {
  d.move(at);
  d.frames(3);
  for (const deckwork::PaintRecord& r : d.log().items)
    if (r.kind == deckwork::PaintRecord::Kind::Text && r.text.find("Competes with") != std::string::npos) return r.text;
  return {};
}

// Mark labels drawn in the warning colour (bright or dimmed: the same red at any strength)
// inside the lane.
std::size_t warning_marks(Driver& d) {
  const ImRect lane = editor(d).roll.lane_rect;
  std::size_t n = 0;
  for (const deckwork::PaintRecord& r : d.log().items) {
    const deckwork::Color32 c = r.colour;
    const bool red = c.r > 0x60 && c.g == c.b && std::abs(int(c.r) * app::kWarningColour.g - int(c.g) * app::kWarningColour.r) < 2 * 0xCC;
    if (r.kind == deckwork::PaintRecord::Kind::Text && r.text.starts_with("TMP") && red && lane.Contains(r.a)) ++n;
  }
  return n;
}

TEST(AppCommandLane, ATempoOnAStepAndOneOnTheGlobalLaneAtItsTickBothShowTheCompetition) {
  Driver d;
  const Opened o = open_clip_without_commands(d);
  d.app().settings.clip_rows = {true, true, false, true};  // CMD, Voice lane and Global lane rows
  d.frames(2);
  EXPECT_EQ(warning_marks(d), 0u);
  lib::set_step_command(o.pattern, o.offset + 1, CMD_TMP, 6, 0);
  lib::set_lane_event("Add automation lane event", 3, uint16_t(o.start + 1), lib::LaneEventValue{CMD_TMP, 8, 0});
  d.frames(3);
  EXPECT_GE(warning_marks(d), 2u) << "both tempos are drawn in the warning colour";
  // Each one's hover text names the other, as the player sees them.
  const std::string on_step = hovered_mark_text(d, lane_point(d, 1, 0));
  EXPECT_NE(on_step.find("Competes with the global lane's TMP on this step: both set the tempo"), std::string::npos)
      << on_step;
  const std::string on_lane = hovered_mark_text(d, lane_point(d, 1, 2));
  EXPECT_NE(on_lane.find("Competes with the TMP in clip"), std::string::npos) << on_lane;
  // Removing one clears both marks.
  lib::set_lane_event("Remove automation lane event", 3, uint16_t(o.start + 1), std::nullopt);
  d.move(ImVec2(10, 10));
  d.frames(3);
  EXPECT_EQ(warning_marks(d), 0u);
  EXPECT_EQ(hovered_mark_text(d, lane_point(d, 1, 0)), "");
}

TEST(AppCommandLane, AddCommandOnANoteKeepingWhatIsThereGoesOntoTheGlobalLane) {
  Driver d;
  const Opened o = open_clip_without_commands(d);
  lib::set_step_command(o.pattern, o.offset, CMD_VIB, 0x88, 0x58);
  lib::record_undo_step("Add command");
  d.frames(2);
  ImVec2 note{};
  for (const piano_roll::IdRect& r : editor(d).roll.note_rects)
    if (r.id == 0) note = r.rect.GetCenter();
  ASSERT_GT(note.x, 0) << "the note on step 0 is drawn";
  d.click_at(note, SDL_BUTTON_RIGHT);
  d.frames(2);
  const auto add = entry(d, "Add command...");
  ASSERT_TRUE(add) << "the note menu offers Add command...";
  d.click_at(*add);
  d.frames(2);
  ASSERT_TRUE(editor(d).lane.entry);
  EXPECT_EQ(editor(d).lane.entry->notes, (std::vector<uint64_t>{o.offset}));
  EXPECT_TRUE(entry(d, "Slot occupied")) << "the note's step holds a VIB";
  const auto keep = entry(d, "Keep what is there");
  ASSERT_TRUE(keep);
  d.click_at(*keep);
  d.frames(2);
  EXPECT_TRUE(d.app().settings.cmd_keep);
  EXPECT_FALSE(entry(d, "Slot occupied")) << "kept, nothing is replaced";
  const auto vol = entry(d, "VOL  Volume");
  ASSERT_TRUE(vol);
  d.click_at(*vol);
  d.frames(2);
  const Song s = song_now();
  EXPECT_EQ(s.pattern_command(o.pattern, o.offset)->kind, CMD_VIB) << "the step keeps its vibrato";
  ASSERT_EQ(s.automation[3].size(), 1u);
  EXPECT_EQ(s.automation[3][0].tick, o.start);
  EXPECT_EQ(s.automation[3][0].kind, CMD_VOL);
  EXPECT_EQ(history().back(), "Add command");
  EXPECT_TRUE(d.app().settings.clip_rows[3]) << "the Global lane row switches on";
}

TEST(AppCommandLane, AddVelocityFromTheNoteMenuStartsAtTheInstrumentsSustain) {
  Driver d;
  const Opened o = open_clip_without_commands(d);
  lib::edit_song("Sustain", [](Song& s) { s.instruments[0][5] = 0xA4; });
  d.frames(2);
  ImVec2 note{};
  for (const piano_roll::IdRect& r : editor(d).roll.note_rects)
    if (r.id == 0) note = r.rect.GetCenter();
  d.click_at(note, SDL_BUTTON_RIGHT);
  d.frames(2);
  const auto add = entry(d, "Add velocity");
  ASSERT_TRUE(add);
  d.click_at(*add);
  d.frames(2);
  EXPECT_EQ(testing::step_bytes(song_now(), o.pattern, o.offset)[3], 0xA0) << "sustain A of the SR byte A4";
  EXPECT_EQ(history().back(), "Add velocity");
  EXPECT_TRUE(d.app().settings.clip_rows[2]) << "the Velocity row switches on";
  EXPECT_EQ(editor(d).roll.picked_marks, (std::vector<uint64_t>{0 * 4 + 3}));
  const auto field = gutter(d, "velocity");
  ASSERT_TRUE(field) << "the gutter shows the new velocity";
  // Typed in the gutter, the velocity is the step's own sustain: one step, the low nibble kept.
  d.frames(30);
  const std::size_t steps = history().size();
  type_into(d, *field, "6");
  EXPECT_EQ(testing::step_bytes(song_now(), o.pattern, o.offset)[3], 0x60);
  ASSERT_EQ(history().size(), steps + 1);
  EXPECT_EQ(history().back(), "Edit velocity");
}

// A double-click on the empty Velocity row gives the note struck on that step its instrument's
// sustain as its velocity, one step; where none can go, the status line says why and nothing
// changes.
TEST(AppCommandLane, ADoubleClickOnTheVelocityRowUnderANoteGivesItAVelocityAsOneStep) {
  struct Case {
    const char* what;
    uint8_t sr;     // instrument 0's sustain and release byte
    uint32_t step;  // the clip step double-clicked
    std::function<void(Song&, uint8_t pattern, uint32_t offset, uint32_t start)> more;
    uint8_t fourth;  // the step's fourth byte after it: its velocity in the high nibble
    std::optional<StatusCode> refused;
    const char* says;  // how the refusal's sentence starts
  };
  const auto none = [](Song&, uint8_t, uint32_t, uint32_t) {};
  const Case cases[] = {
      {"the struck note takes the instrument's sustain", 0xA4, 0, none, 0xA0, {}, ""},
      {"a sustain of 1 is raised to velocity 1", 0x14, 0, none, 0x10, {}, ""},
      {"a sustain of 0 too", 0x04, 0, none, 0x10, {}, ""},
      {"a tied note takes none", 0xA4, 4,
       [](Song& s, uint8_t p, uint32_t off, uint32_t) {
         s.pool[p][4 * (off + 4)] = 37, s.pool[p][4 * (off + 4) + 1] = PatternStep::TIE;
       },
       0x00, StatusCode::V01, "No velocity here: a velocity goes on the step a note is struck on"},
      {"a step the note sounds on but is not struck on takes none", 0xA4, 6, none, 0x00, StatusCode::V01,
       "No velocity here: a velocity goes on the step a note is struck on"},
      {"a competing SR. on the voice's lane refuses it", 0xA4, 0,
       [](Song& s, uint8_t, uint32_t, uint32_t start) {
         s.automation[0] = {{uint16_t(start), CMD_SR, 0xF0, 0}};
       },
       0x00, StatusCode::C02, "No velocity here: voice 1's lane's SR."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Driver d;
    const Opened o = open_clip_without_commands(d);
    lib::edit_song("Case", [&](Song& s) {
      s.instruments[0][5] = c.sr;
      c.more(s, o.pattern, o.offset, o.start);
    });
    d.app().settings.clip_rows = {true, false, true, false};  // CMD and Velocity: Velocity is the second row
    d.frames(2);
    const Song before = song_now();
    const std::size_t steps = history().size();
    testing::double_click_at(d, lane_point(d, c.step, 1));
    d.frames(2);
    EXPECT_EQ(testing::step_bytes(song_now(), o.pattern, o.offset + c.step)[3], c.fourth);
    if (c.refused) {
      EXPECT_EQ(song_now().pool, before.pool) << "nothing changes";
      EXPECT_EQ(history().size(), steps);
      ASSERT_TRUE(d.app().status.message());
      EXPECT_EQ(d.app().status.message()->code, *c.refused);
      EXPECT_TRUE(d.app().status.message()->text.starts_with(c.says)) << d.app().status.message()->text;
      continue;
    }
    ASSERT_EQ(history().size(), steps + 1) << "one step";
    EXPECT_EQ(history().back(), "Add velocity");
    EXPECT_FALSE(editor(d).lane.entry) << "no command list opens on the Velocity row";
    lib::undo();
    d.frames(2);
    EXPECT_EQ(song_now().pool, before.pool) << "undo takes it away";
  }
}

TEST(AppCommandLane, TwoPickedVolumesMoveTogetherWithTheRelativeSwitch) {
  Driver d;
  const Opened o = open_clip_without_commands(d);
  lib::set_step_command(o.pattern, o.offset + 1, CMD_VOL, 4, 0);
  lib::set_step_command(o.pattern, o.offset + 3, CMD_VOL, 10, 0);
  lib::record_undo_step("Add command");
  d.frames(2);
  // The one at step 3 clicked, the one at step 1 added with Shift.
  d.click_at(lane_point(d, 3, 0));
  d.frames(30);
  d.push_key_event(true, SDLK_LSHIFT, KMOD_LSHIFT);
  d.frame();
  d.click_at(lane_point(d, 1, 0));
  d.push_key_event(false, SDLK_LSHIFT, 0);
  d.frames(2);
  ASSERT_EQ(editor(d).roll.picked_marks, (std::vector<uint64_t>{3 * 4, 1 * 4}));
  const auto relative = gutter(d, "relative");
  ASSERT_TRUE(relative) << "two picked VOLs show the relative switch";
  d.click_at(*relative);
  d.frames(2);
  ASSERT_TRUE(editor(d).lane.relative_edits);
  type_into(d, *gutter(d, "volume"), "6");
  EXPECT_EQ(cell(o.pattern, o.offset + 1).p1, 6);
  EXPECT_EQ(cell(o.pattern, o.offset + 3).p1, 12) << "moved by as much, from its own value";
  EXPECT_EQ(history().back(), "Edit command lane");
  // Absolute again: the other takes the value.
  d.click_at(*gutter(d, "relative"));
  d.frames(2);
  type_into(d, *gutter(d, "volume"), "2");
  EXPECT_EQ(cell(o.pattern, o.offset + 3).p1, 2);
}

// A value typed into a gutter field lands within what the command takes in this song: a tempo's
// frames a tick 1 to 15, a filter's mode 0 to 8, an FX.'s speed 1 to the speed table's size. The
// song's swing adds a frame to each tick, so a TMP 01 is one the player counts.
TEST(AppCommandLane, AValueTypedInTheGutterIsHeldToTheSongsRangeForItsCommand) {
  Driver d;
  const Opened o = open_clip_without_commands(d);
  lib::edit_song("Speeds", [](Song& s) {
    s.speeds.resize(5);
    s.params.swing = 0x2009;
  });
  struct Case {
    uint32_t step;
    PatternCommand put;
    const char* field;
    const char* typed;
    PatternCommand want;
  };
  const Case cases[] = {
      {1, {CMD_TMP, 6, 0}, "frames/tick", "20", {CMD_TMP, 15, 0}},
      {1, {CMD_TMP, 6, 0}, "frames/tick", "0", {CMD_TMP, 1, 0}},
      {2, {CMD_FLT, 0x10, 1}, "mode", "12", {CMD_FLT, 0x10, 8}},
      {3, {CMD_FX, 0, 2}, "speed", "200", {CMD_FX, 0, 5}},
      {3, {CMD_FX, 0, 2}, "speed", "0", {CMD_FX, 0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " " + c.typed);
    lib::set_step_command(o.pattern, o.offset + c.step, c.put.kind, c.put.p1, c.put.p2);
    lib::record_undo_step("Add command");
    d.frames(2);
    d.click_at(lane_point(d, c.step, 0));
    d.frames(2);
    const auto field = gutter(d, c.field);
    ASSERT_TRUE(field);
    type_into(d, *field, c.typed);
    EXPECT_EQ(cell(o.pattern, o.offset + c.step), c.want);
    EXPECT_EQ(history().back(), "Edit command lane");
  }
}

// An envelope's AD and SR fields are hex: two hex digits typed, letters included, are the byte.
TEST(AppCommandLane, TwoHexDigitsTypedInAnEnvelopesFieldAreItsByte) {
  Driver d;
  const Opened o = open_clip_without_commands(d);
  lib::set_step_command(o.pattern, o.offset + 1, CMD_ADS, 0x3A, 0x9F);
  lib::record_undo_step("Add command");
  d.frames(2);
  d.click_at(lane_point(d, 1, 0));
  d.frames(2);
  type_into(d, *gutter(d, "SR"), "7F");
  EXPECT_EQ(cell(o.pattern, o.offset + 1), (PatternCommand{CMD_ADS, 0x3A, 0x7F}));
  type_into(d, *gutter(d, "AD"), "b4");
  EXPECT_EQ(cell(o.pattern, o.offset + 1), (PatternCommand{CMD_ADS, 0xB4, 0x7F}));
  EXPECT_EQ(history().back(), "Edit command lane");
}

// Two commands of a kind picked, the one at `edited` clicked last: the gutter edits that one.
void pick_two(Driver& d, uint32_t other, uint32_t edited) {
  d.click_at(lane_point(d, other, 0));
  d.frames(30);
  d.push_key_event(true, SDLK_LSHIFT, KMOD_LSHIFT);
  d.frame();
  d.click_at(lane_point(d, edited, 0));
  d.push_key_event(false, SDLK_LSHIFT, 0);
  d.frames(2);
  ASSERT_EQ(editor(d).roll.picked_marks, (std::vector<uint64_t>{other * 4, edited * 4}));
}

// With relative changes off, an edit of one picked command reaches the other of its kind in the
// part that changed only: a filter's mode alone, the vibrato's follow switch (its depth held to
// 127), a swing's step count and then its third step's frames.
TEST(AppCommandLane, AnEditOfOnePickedCommandChangesTheOtherInThePartChangedOnly) {
  Driver d;
  const Opened o = open_clip_without_commands(d);
  struct Case {
    const char* what;
    PatternCommand edited, other;
    std::vector<std::pair<const char*, const char*>> typed;  // field, text; "" clicks the field
    PatternCommand edited_after, other_after;
  };
  const uint8_t two_steps = 0x20, three_steps = 0x30;  // the swing word's high byte: count << 4
  const Case cases[] = {
      {"FLT", {CMD_FLT, 0x3A, 1}, {CMD_FLT, 0x5C, 3}, {{"mode", "6"}}, {CMD_FLT, 0x3A, 6}, {CMD_FLT, 0x5C, 6}},
      {"VIB follows", {CMD_VIB, 0x05, 0x40}, {CMD_VIB, 0x09, 200}, {{"follows", ""}},
       {CMD_VIB, 0x85, 0x40}, {CMD_VIB, 0x89, 127}},
      // (+1, +2) to three steps and then its third +3; the other (+4, +0) follows in those parts.
      {"SWG", {CMD_SWG, 1 | 2 << 3, two_steps}, {CMD_SWG, 4, two_steps}, {{"steps", "3"}, {"frames 3", "3"}},
       {CMD_SWG, 1 | 2 << 3 | 3 << 6, three_steps}, {CMD_SWG, 4 | 3 << 6, three_steps}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    lib::edit_song("Clear", [&](Song& s) { std::fill(s.cmds[o.pattern].begin(), s.cmds[o.pattern].end(), 0); });
    lib::set_step_command(o.pattern, o.offset + 1, c.edited.kind, c.edited.p1, c.edited.p2);
    lib::set_step_command(o.pattern, o.offset + 3, c.other.kind, c.other.p1, c.other.p2);
    lib::record_undo_step("Add command");
    d.frames(2);
    pick_two(d, 3, 1);
    ASSERT_FALSE(editor(d).lane.relative_edits);
    for (const auto& [field, text] : c.typed) {
      const auto at = gutter(d, field);
      ASSERT_TRUE(at) << field;
      if (*text == 0) d.click_at(*at), d.frames(2);
      else type_into(d, *at, text);
    }
    EXPECT_EQ(cell(o.pattern, o.offset + 1), c.edited_after);
    EXPECT_EQ(cell(o.pattern, o.offset + 3), c.other_after);
    EXPECT_EQ(history().back(), "Edit command lane");
  }
}

// The real program under the test's display: the entry list opened with a double-click on an
// empty CMD step, looked at, a VOL picked from it and the song saved with it.
TEST(WindowCommandLane, TheEntryListPutsAVolumeThatTheSavedSongHolds) {
  using namespace window_testing;
  using namespace std::chrono_literals;
  namespace fs = std::filesystem;
  if (auto why = window_test_unmet(true)) GTEST_SKIP() << *why;
  testing::TempConfig cfg;
  std::ofstream(cfg.dir() / "editor.txt") << "window 1200 860\n";
  const fs::path song = cfg.root() / "cmd.morvane";
  ASSERT_TRUE(lib::write_via_tmp(song, lib::song_json(lib::default_song(), std::nullopt, std::nullopt)));
  // Where the same App at the same size paints the clip, an empty CMD step and the list's VOL.
  ImRect clip, vol, arp, arp_button;
  ImVec2 slot, lane_slot;
  uint8_t pattern = 0;
  uint32_t step = 0;
  {
    Driver d(cfg.dir(), ImVec2(1200, 860));
    d.frames(3);
    clip = testing::timeline_clip_rect(d, clip_ref(0, 0));
    testing::open_from_timeline(d, clip_ref(0, 0));
    const Song s = song_now();
    const ClipInst& c = s.arrangement[0][0];
    pattern = c.seq;
    for (uint32_t k = 1; k < 16; ++k)
      if (cell(c.seq, c.offset + k).kind == 0) {
        step = c.offset + k;
        slot = lane_point(d, k, 0);
        break;
      }
    ASSERT_NE(step, 0u) << "the clip has an empty CMD step";
    open_entry_list(d, step - c.offset, 0);
    ASSERT_TRUE(entry(d, "VOL  Volume"));
    vol = *entry(d, "VOL  Volume");
    d.key(SDLK_ESCAPE);
    d.frames(30);
    // An ARP on the voice lane at the same step, and its arpeggio button in the gutter.
    lane_slot = lane_point(d, step - c.offset, 1);
    open_entry_list(d, step - c.offset, 1);
    ASSERT_TRUE(entry(d, "ARP  Arpeggio"));
    arp = *entry(d, "ARP  Arpeggio");
    d.click_at(arp);
    d.frames(2);
    for (const auto& [name, r] : editor(d).header_buttons)
      if (name.starts_with("gutter arpeggio")) arp_button = r;
    ASSERT_GT(arp_button.GetWidth(), 0) << "the gutter shows the ARP's arpeggio";
    lib::start_with_default_song();
  }
  // The layout run's edit left a recovery copy that the program would reopen: it goes.
  fs::remove_all(cfg.dir() / "recover");
  Running program;
  program.pid = start_program(cfg.root());
  ASSERT_GT(program.pid, 0);
  ProgramWindow w(cfg.root());
  ASSERT_TRUE(wait_for([&] { return w.find() && w.title() == "Morvane"; }, 30s)) << read_file(cfg.root() / "err.txt");
  w.key("ctrl+o");
  w.key("ctrl+l");
  w.key("ctrl+a");
  w.type(song.string());
  w.key("Return");
  ASSERT_TRUE(wait_for([&] { return w.title() == "Morvane - cmd.morvane"; }, 10s)) << w.title();
  const auto at = [&](ImVec2 p, const char* clicks) {
    morvane_testing::run_command("xdotool mousemove --window " + w.id() + " " + std::to_string(int(p.x)) + " " +
                                 std::to_string(int(p.y)));
    std::this_thread::sleep_for(250ms);
    morvane_testing::run_command(std::string("xdotool click ") + clicks + " 1");
    std::this_thread::sleep_for(600ms);
  };
  at(ImVec2(clip.Min.x + std::min(12.0f, clip.GetWidth() / 3), clip.GetCenter().y), "--repeat 2 --delay 60");
  at(slot, "--repeat 2 --delay 60");
  ASSERT_TRUE(w.shot("command_entry"));
  if (const char* keep = std::getenv("MORVANE_KEEP_SHOT"))
    fs::copy_file(cfg.root() / "command_entry.png", keep, fs::copy_options::overwrite_existing);
  at(vol.GetCenter(), "");
  ASSERT_TRUE(wait_for([&] { return w.title() == "*Morvane - cmd.morvane"; }, 5s)) << "the pick is an edit: " << w.title();
  ASSERT_TRUE(w.shot("command_gutter"));
  if (const char* keep = std::getenv("MORVANE_KEEP_SHOT"))
    fs::copy_file(cfg.root() / "command_gutter.png", std::string(keep) + ".gutter.png", fs::copy_options::overwrite_existing);
  // The ARP list from the gutter, looked at.
  std::this_thread::sleep_for(700ms);
  at(lane_slot, "--repeat 2 --delay 60");
  at(arp.GetCenter(), "");
  at(arp_button.GetCenter(), "");
  ASSERT_TRUE(w.shot("arp_list"));
  if (const char* keep = std::getenv("MORVANE_KEEP_SHOT"))
    fs::copy_file(cfg.root() / "arp_list.png", std::string(keep) + ".arp.png", fs::copy_options::overwrite_existing);
  w.key("Escape");
  w.key("ctrl+s");
  ASSERT_TRUE(wait_for([&] { return w.title() == "Morvane - cmd.morvane"; }, 10s)) << w.title();
  EXPECT_EQ(shell("python3 -c \"import json; print(json.load(open('" + song.string() + "'))['cmds'][" +
                  std::to_string(pattern) + "][" + std::to_string(3 * step) + "])\""),
            "2")
      << "the saved cell holds the VOL";
}

TEST(AppCommandLane, ATrackerBlockPastedOnTheLaneGivesItsCommandsAtTheirRows) {
  std::string board;
  Driver d;
  const Opened o = open_clip_without_commands(d);
  d.ui().kit().set_clipboard = [&](const std::string& t) { board = t; };
  d.ui().kit().get_clipboard = [&] { return board; };
  lib::set_step_command(o.pattern, o.offset + 1, CMD_VOL, 8, 0);
  lib::set_step_command(o.pattern, o.offset + 3, CMD_TMP, 6, 0);
  lib::record_undo_step("Add command");
  // In the Tracker: a block of the clip's first four rows, notes and commands, copied.
  ASSERT_TRUE(d.click("Tracker"));
  d.frames(2);
  ASSERT_TRUE(d.app().tracker);
  d.app().tracker->cursor = {0, 0, o.start};
  d.app().transport.playhead = o.start;
  d.frame();
  d.key(SDLK_RIGHT, KMOD_SHIFT);
  for (int i = 0; i < 3; ++i) d.key(SDLK_DOWN, KMOD_SHIFT);
  d.key(SDLK_c, KMOD_CTRL);
  d.frames(2);
  ASSERT_EQ(board, "MORVANE-PAT;V=4;N=1;C=1;25,00,00,00,00,00,00;00,00,00,00,02,08,00;00,00,00,00,00,00,00;"
                   "00,00,00,00,01,06,00");
  // Back in the clip editor, pasted on the lane at step 10: the two commands land 1 and 3 steps on,
  // the block's note is no lane item.
  ASSERT_TRUE(d.click("DAW"));
  d.frames(2);
  testing::open_from_timeline(d, clip_ref(0, 0));
  d.frames(2);
  const std::vector<uint8_t> notes_before = song_now().pool[o.pattern];
  d.click_at(lane_point(d, 10, 0));
  d.frames(2);
  d.key(SDLK_v, KMOD_LCTRL);
  d.frames(2);
  EXPECT_EQ(cell(o.pattern, o.offset + 11), (PatternCommand{CMD_VOL, 8, 0}));
  EXPECT_EQ(cell(o.pattern, o.offset + 13), (PatternCommand{CMD_TMP, 6, 0}));
  EXPECT_EQ(cell(o.pattern, o.offset + 10).kind, 0);
  EXPECT_EQ(cell(o.pattern, o.offset + 12).kind, 0);
  EXPECT_EQ(song_now().pool[o.pattern], notes_before) << "no note pasted";
  EXPECT_EQ(history().back(), "Paste commands");
  EXPECT_EQ(editor(d).roll.picked_marks,
            (std::vector<uint64_t>{11 * 4 + clip::ROW_CMD, 13 * 4 + clip::ROW_CMD}));
  // A block copied without its command columns pastes the lane's own clipboard: the VOL copied here.
  d.click_at(lane_point(d, 1, 0));
  d.frames(2);
  d.key(SDLK_c, KMOD_LCTRL);
  d.frames(2);
  board = "MORVANE-PAT;V=4;N=1;C=0;25,00,00,00,00,00,00;00,00,00,00,01,06,00";
  d.click_at(lane_point(d, 6, 0));
  d.frames(2);
  d.key(SDLK_v, KMOD_LCTRL);
  d.frames(2);
  EXPECT_EQ(cell(o.pattern, o.offset + 6), (PatternCommand{CMD_VOL, 8, 0}));
  EXPECT_EQ(cell(o.pattern, o.offset + 7).kind, 0) << "nothing from the block";
  EXPECT_EQ(history().back(), "Paste command");
}

// At every text size the gutter's four row switches show their labels whole: every glyph the
// gutter draws lies inside the button it labels.
TEST(AppCommandLane, TheRowSwitchesShowTheirLabelsWholeAtEveryTextSize) {
  for (const float scale : {1.0f, 1.5f, 2.0f}) {
    SCOPED_TRACE("text " + std::to_string(scale));
    Driver d(std::nullopt, ImVec2(1920, 1440));
    d.frames(2);
    deckwork::set_ui_scale(scale);
    open_clip_without_commands(d);
    d.frames(3);
    std::vector<ImRect> buttons;
    for (const char* name : {"CMD", "Voice lane", "Velocity", "Global lane"}) {
      const auto r = gutter(d, name);
      ASSERT_TRUE(r) << name;
      buttons.push_back(*r);
    }
    const ImGuiWindow* w = nullptr;
    for (const ImGuiWindow* x : GImGui->Windows)
      if (std::string_view(x->Name).find("##cmd_gutter") != std::string_view::npos && x->WasActive) w = x;
    ASSERT_TRUE(w) << "the gutter's child window";
    // Glyphs are the vertices textured neither with the white pixel (fills) nor from the baked
    // line strip (outlines).
    const ImFontAtlas* atlas = GImGui->Font->ContainerAtlas;
    const ImVec2 white = atlas->TexUvWhitePixel;
    ImVec2 lines_min(1, 1), lines_max(0, 0);
    for (const ImVec4& l : atlas->TexUvLines) {
      lines_min = ImMin(lines_min, ImVec2(std::min(l.x, l.z), std::min(l.y, l.w)));
      lines_max = ImMax(lines_max, ImVec2(std::max(l.x, l.z), std::max(l.y, l.w)));
    }
    int glyphs = 0;
    for (const ImDrawVert& v : w->DrawList->VtxBuffer) {
      if (v.uv.x == white.x && v.uv.y == white.y) continue;
      if (v.uv.x >= lines_min.x && v.uv.x <= lines_max.x && v.uv.y >= lines_min.y && v.uv.y <= lines_max.y)
        continue;
      ++glyphs;
      const bool inside = std::any_of(buttons.begin(), buttons.end(), [&](const ImRect& b) {
        return v.pos.x >= b.Min.x - 0.5f && v.pos.x <= b.Max.x + 0.5f && v.pos.y >= b.Min.y - 0.5f &&
               v.pos.y <= b.Max.y + 0.5f;
      });
      EXPECT_TRUE(inside) << "a glyph at " << v.pos.x << ", " << v.pos.y << " outside every switch";
      if (!inside) break;
    }
    // Four quads a glyph; each switch shows its full or its short label, none cut short.
    std::set<int> whole;
    for (const int cmd : {3})
      for (const int voice : {9, 5})
        for (const int vel : {8, 3})
          for (const int global : {10, 6}) whole.insert(cmd + voice + vel + global);
    EXPECT_TRUE(whole.count(glyphs / 4)) << glyphs / 4 << " glyphs: a label is cut";
    deckwork::set_ui_scale(1.0f);
  }
}

}  // namespace command_lane_in_app
}  // namespace app
