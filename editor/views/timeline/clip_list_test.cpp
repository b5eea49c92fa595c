// The Clip list on the real store: its rows, picks by click, Ctrl and Shift, the double-click's
// request, and the commands with their undo labels and texts.
#include "views/timeline/clip_list.h"
#include "views/timeline/timeline_testing.h"

namespace {

using timeline_testing::labels;
using timeline_testing::Rig;

// A row stands for a pattern, not a clip, so the rig's three patterns still give three rows after
// a fourth clip is placed.
TEST(ClipList, RowsListEveryPatternWithWhereItPlays) {
  Rig r;
  lib::edit_song("Link", [](Song& s) {
    // The copied clip keeps its pattern number, which makes it a linked clip: row 0 then counts
    // two places. It is taken before the name is set below, so only the clip on V1 is given "Bass"
    // here.
    ClipInst c = s.arrangement[0][0];
    c.start = 32;
    s.arrangement[2].push_back(c);
    s.arrangement[0][0].name = "Bass";
  });
  const auto rows = timeline::read_clip_list_rows();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].pattern, 0);
  EXPECT_EQ(timeline::clip_list_label(rows[0]), "00: Bass");
  EXPECT_EQ(timeline::clip_list_label(rows[1]), "01");
  // Voices are numbered from 1 in the text, so arrangement indexes 0 and 2 read as V1 and V3. The
  // count is of clips over all voices, and a single place shows none.
  EXPECT_EQ(timeline::clip_voices_text(rows[0]), "V1 V3 x2");
  EXPECT_EQ(timeline::clip_voices_text(rows[1]), "V2");
  EXPECT_EQ(rows[0].steps, 16u);
}

TEST(ClipList, CtrlTogglesShiftTakesTheRangeFromTheAnchor) {
  Rig r;
  const auto rows = timeline::read_clip_list_rows();
  timeline::ClipListState l;
  // The plain click also sets the anchor at row 2, from which the Shift click on row 0 takes rows
  // 0 to 2, listed in ascending order.
  timeline::pick_row(l, rows, 2, false, false);
  EXPECT_EQ(l.picks, (std::vector<uint8_t>{2}));
  timeline::pick_row(l, rows, 0, false, true);
  EXPECT_EQ(l.picks, (std::vector<uint8_t>{0, 1, 2}));
  timeline::pick_row(l, rows, 1, true, true);  // Ctrl is looked at first
  // Row 1 was picked, so Ctrl toggles it off. A range taken by Shift would have had row 1 in it.
  EXPECT_EQ(l.picks, (std::vector<uint8_t>{0, 2}));
  // Row 2 is picked and brings row 0 with it. Row 1 is no longer picked, so a gesture on it leaves
  // the two picks out.
  EXPECT_EQ(timeline::acting_rows(l, rows, rows[2]).size(), 2u);
  EXPECT_EQ(timeline::acting_rows(l, rows, rows[1]).size(), 1u);
}

TEST(ClipList, DuplicateDeleteSortAndOpenWithTheirLabels) {
  Rig r;
  timeline::ClipListState l;
  auto rows = timeline::read_clip_list_rows();
  // Patterns 0 to 2 are in use, so the duplicate becomes number 3. It is kept off the timeline and
  // becomes the only pick.
  timeline::run_clip_list_request(r.s, l, {"Duplicate", {rows[1]}});
  EXPECT_EQ(labels().back(), "Duplicate clip");
  EXPECT_EQ(l.picks, (std::vector<uint8_t>{3}));
  // Rows are values read at one moment, so they are read again after an edit before their counts
  // or numbers are checked.
  rows = timeline::read_clip_list_rows();
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(timeline::clip_voices_text(rows[3]), "kept off the timeline");

  timeline::run_clip_list_request(r.s, l, {"Open in the clip editor", {rows[3]}});
  ASSERT_TRUE(r.status_line().message());
  EXPECT_EQ(r.status_line().message()->code, app::StatusCode::A01);
  EXPECT_EQ(r.status_line().message()->text, "03 is kept off the timeline: drag it onto a voice to place it, then open it.");
  // This has to be checked before the next request, which does set open_clip.
  EXPECT_FALSE(l.open_clip);
  timeline::run_clip_list_request(r.s, l, {"Open in the clip editor", {rows[1]}});
  EXPECT_EQ(l.open_clip, app::clip_ref(1, 0));

  // One request treats its rows differently: row 0 is placed and only leaves the timeline, while
  // row 3 is kept off already and leaves the song. Four rows become three, in one undo step.
  timeline::run_clip_list_request(r.s, l, {"Delete", {rows[0], rows[3]}});
  EXPECT_EQ(labels().back(), "Remove clips from the timeline");
  rows = timeline::read_clip_list_rows();
  ASSERT_EQ(rows.size(), 3u) << "the kept-off one left the list, the placed one is kept off";
  EXPECT_EQ(rows[0].places, 0u);

  // A sort takes no rows because it renumbers the whole song. Pattern 0 is the kept-off one at
  // this point, so it has to move behind the two played ones.
  timeline::run_clip_list_request(r.s, l, {"Sort by timeline order", {}});
  EXPECT_EQ(labels().back(), "Sort clips by timeline order");
  rows = timeline::read_clip_list_rows();
  EXPECT_GT(rows.front().places, 0u) << "the played clips come first";
  EXPECT_EQ(rows.back().places, 0u);
}

TEST(ClipList, CopyThenPasteIntoTheListKeepsCopies) {
  Rig r;
  timeline::ClipListState l;
  const auto rows = timeline::read_clip_list_rows();
  timeline::run_clip_list_request(r.s, l, {"Copy", {rows[0], rows[1]}});
  EXPECT_FALSE(r.s.kept_copy_text.empty());
  // With no text in the request, the paste takes the last copy. Each of the two clips gets a new
  // pattern, 3 and 4, and goes to the song's kept clips instead of a voice.
  timeline::run_clip_list_request(r.s, l, {"Paste", {}});
  EXPECT_EQ(labels().back(), "Paste clips");
  EXPECT_EQ(l.picks, (std::vector<uint8_t>{3, 4}));
  EXPECT_EQ(lib::with_song([](const Song* s) { return s->kept.size(); }), 2u);
}

TEST(ClipList, AClickOnARowPicksItAndADoubleClickAsksToOpenIt) {
  Rig r;
  timeline::ClipListState l;
  std::optional<timeline::ClipListRequest> slot;
  const auto rows = timeline::read_clip_list_rows();
  const auto frame = [&] {
    r.h.frame([&] { timeline::draw_clip_list_panel(l, r.theme(), rows, slot, false); });
  };
  // ImGui finds the hovered window among those already laid out, so the panel is drawn once before
  // the pointer moves.
  frame();
  // Header 24, then 4 of space: row 1 spans 8 + 28 + 22 .. + 44 in the test window.
  const float y = 8 + 24 + 4 + 22 + 11;
  // y comes to 69, the middle of row 1, which spans 58 to 80.
  r.h.move(100, y);
  frame();
  r.h.button(true, 100, y);
  frame();
  r.h.button(false, 100, y);
  frame();
  EXPECT_EQ(l.picks, (std::vector<uint8_t>{1}));
  // ImGui tells a double click by time and distance, so the second press follows at once on the
  // same point.
  r.h.button(true, 100, y);
  frame();
  r.h.button(false, 100, y);
  frame();
  ASSERT_TRUE(slot);
  EXPECT_EQ(slot->label, "Open in the clip editor");
  ASSERT_EQ(slot->rows.size(), 1u);
  EXPECT_EQ(slot->rows[0].pattern, 1);
}

}  // namespace

namespace {

TEST(ClipListDrop, OntoAVoiceOneAfterAnotherOntoTheRulerOneOnEachVoice) {
  Rig r;
  r.frame();
  timeline::ClipListState l;
  const auto rows = timeline::read_clip_list_rows();
  l.picks = {0, 2};
  // The drag starts on row 0, which is picked, so row 2 comes along, in list order.
  const auto items = timeline::clip_drag_items(l, rows, rows[0]);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[1].label, "02");
  // Over V3's track at tick 32.
  std::size_t v3 = 0;
  // Rows other than voice tracks lie in the same list, so V3's is looked up by kind and its
  // zero-based id.
  for (std::size_t i = 0; i < r.s.rows.size(); ++i)
    if (r.s.rows[i].kind == 1 && r.s.rows[i].id == 2) v3 = i;
  const auto off = r.s.lane.row_offsets(r.s.lane_rows);
  // The mean of a row's offset and the next one's is the middle of the row.
  const ImVec2 over_v3(r.s.lane.tick_to_x(r.lanes().x, 32), r.lanes().y + (off[v3] + off[v3 + 1]) / 2);
  const auto at = timeline::list_drop_placements(r.s, items, over_v3);
  // The first item is 16 steps long, so the second starts at 32 + 16 = 48.
  EXPECT_EQ(at, (std::vector<timeline::ListPlacement>{{2, 32}, {2, 48}}));
  const ImVec2 over_ruler(over_v3.x, r.lanes().y - 5);
  EXPECT_EQ(timeline::list_drop_placements(r.s, items, over_ruler),
            (std::vector<timeline::ListPlacement>{{0, 32}, {1, 32}}));
  // Two pixels into the top row is below the ruler but on no voice track, so nothing lands.
  const ImVec2 over_markers(over_v3.x, r.lanes().y + off[0] + 2);
  EXPECT_TRUE(timeline::list_drop_placements(r.s, items, over_markers).empty());

  EXPECT_FALSE(timeline::drop_is_plain_copy(r.s, false, false, false));
  EXPECT_FALSE(timeline::drop_is_plain_copy(r.s, false, true, false)) << "Alt: linked";
  EXPECT_TRUE(timeline::drop_is_plain_copy(r.s, false, true, true)) << "Alt+Shift names more";

  timeline::drop_list_clips(r.s, items, at, false);
  EXPECT_EQ(labels().back(), "Linked copies of clips");
  const auto v3clips = lib::with_song([](const Song* s) { return s->arrangement[2]; });
  ASSERT_EQ(v3clips.size(), 3u);
  // Linked copies keep the pattern numbers of their sources, 0 and 2.
  EXPECT_EQ(v3clips[1].seq, 0u);
  EXPECT_EQ(v3clips[1].start, 32u);
  EXPECT_EQ(v3clips[2].seq, 2u);
  EXPECT_EQ(v3clips[2].start, 48u);
  // Index 0 on V3 is the rig's own clip. The landed ones are appended after it and replace the
  // picks.
  EXPECT_EQ(r.s.picked_clips, (std::vector<uint64_t>{app::clip_ref(2, 1), app::clip_ref(2, 2)}));
}

}  // namespace

namespace {

// The result refers into `menu`, which must outlive it.
const timeline::ClipListMenuEntry& entry(const std::vector<timeline::ClipListMenuEntry>& menu, std::string_view label) {
  for (const auto& e : menu)
    if (e.label == label) return e;
  // Static, so the reference returned for an unknown label stays valid. Its empty hover text
  // matches none of the table's cases, so a missing entry fails there.
  static const timeline::ClipListMenuEntry none{"(none)", false, "", {}, false};
  return none;
}

TEST(ClipListMenu, TheHoverTextsAndLiveEntriesFollowTheActingRows) {
  Rig r;
  auto rows = timeline::read_clip_list_rows();
  ASSERT_EQ(rows.size(), 3u);
  // The menu works from the rows it is handed, so places are set by hand without editing the song.
  // Four places read as the clip and its 3 linked copies.
  timeline::ClipListRow four = rows[0], kept = rows[1];
  four.places = 4;
  kept.places = 0;
  struct Case {
    const char* what;
    std::vector<timeline::ClipListRow> acting;
    timeline::ClipListRow row;
    bool kept_copy, full;
    const char* label;
    bool live;
    std::string hover;
  };
  const std::vector<Case> cases{
      {"one row: Rename is live", {rows[2]}, rows[2], false, false, "Rename", true, "Name it, everywhere it plays."},
      {"three picked: Rename is greyed", rows, rows[0], false, false, "Rename", false, "Name it, everywhere it plays."},
      {"three picked: Copy counts them", rows, rows[0], false, false, "Copy", true,
       "Copy the 3 clips picked, to paste here or on the timeline where you last clicked (Ctrl+C)."},
      {"one row: Cut", {rows[0]}, rows[0], false, false, "Cut", true, "Copy it, and delete it here (Ctrl+X)."},
      {"kept off: no opening", {kept}, kept, false, false, "Open in the clip editor", false,
       "Kept off the timeline: place it first."},
      {"kept off alone: deleted from the song", {kept}, kept, false, false, "Delete", true, "Delete it from the song (Del)."},
      {"four places: three linked copies go too", {four}, four, false, false, "Delete", true,
       "Take it and its 3 linked copies off the timeline: it stays here, dimmed, until deleted here again (Del)."},
      {"one place", {rows[2]}, rows[2], false, false, "Delete", true,
       "Remove it from the timeline: it stays here, dimmed, until deleted here again (Del)."},
      {"nothing copied", {rows[0]}, rows[0], false, false, "Paste", false, "Copy a clip first."},
      {"a clip copied", {rows[0]}, rows[0], true, false, "Paste", true,
       "Copies of the clips copied, each with a pattern of its own, kept here off the timeline (Ctrl+V)."},
      {"256 patterns", {rows[0]}, rows[0], false, true, "Duplicate", false, "The song holds 256 clip patterns."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto menu = timeline::clip_list_menu_entries(c.acting, c.row, c.kept_copy, c.full, false, false);
    const auto& e = entry(menu, c.label);
    EXPECT_EQ(e.enabled, c.live);
    EXPECT_EQ(e.hover, c.hover);
  }
  // Open and Rename act on the clicked row alone, the rest on the acting rows.
  const auto menu = timeline::clip_list_menu_entries(rows, rows[1], false, false, false, false);
  // The clicked row is the second of three acting rows, which tells the two kinds of entry apart.
  EXPECT_EQ(entry(menu, "Open in the clip editor").rows, std::vector<timeline::ClipListRow>{rows[1]});
  EXPECT_EQ(entry(menu, "Delete").rows, rows);
}

TEST(ClipListMenu, RightAfterASortItsEntryIsGreyedAndARenameMakesItLiveAgain) {
  Rig r;
  lib::edit_song("Names", [](Song& s) {
    s.rename_pattern(0, "Zed");
    s.rename_pattern(1, "Alpha");
  });
  auto settled = timeline::clip_order_settled();
  EXPECT_FALSE(settled.first) << "Zed before Alpha";
  timeline::ClipListState l;
  timeline::run_clip_list_request(r.s, l, {"Sort by name", {}});
  settled = timeline::clip_order_settled();
  EXPECT_TRUE(settled.first);
  const auto rows = timeline::read_clip_list_rows();
  auto menu = timeline::clip_list_menu_entries({rows[0]}, rows[0], false, false, settled.first, settled.second);
  EXPECT_FALSE(entry(menu, "Sort by name").enabled);
  EXPECT_EQ(entry(menu, "Sort by name").hover, "The clips are in name order already.");
  // After the sort "Zed" has a higher number than "Alpha", so it is not pattern 0. Naming pattern
  // 0 "Zz" puts a later name before "Zed", and the order is unsettled again.
  lib::edit_song("Rename", [](Song& s) { s.rename_pattern(0, "Zz"); });
  EXPECT_FALSE(timeline::clip_order_settled().first) << "live again after a rename";
  // Both orders are passed as settled, as clip_order_settled gives them without a song.
  menu = timeline::clip_list_menu_entries({rows[0]}, rows[0], false, false, true, true, false);
  EXPECT_FALSE(entry(menu, "Sort by timeline order").enabled) << "no song";
}

}  // namespace
