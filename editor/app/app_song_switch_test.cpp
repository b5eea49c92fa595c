// The real App through its input queue: Clip list rows dragged onto the timeline, clip text
// pasted into the list, File > Open over unsaved changes, the timeline's view when another song
// comes in, and the automation lane event popup's title.
#include "app/app_testing.h"

#include "views/timeline/clip_list.h"
#include "views/timeline/timeline.h"

#include "sidcore/song/song_limits.h"
#include "sidcore/store/lib.h"

#include <gtest/gtest.h>

#include <imgui_internal.h>

#include <cfloat>
#include <functional>

namespace app {
namespace song_switch {
namespace {

namespace fs = std::filesystem;
using testing::Driver;
using testing::TempConfig;

std::vector<std::string> labels() { return lib::history_labels().first; }
Song song_now() {
  return lib::with_song([](const Song* s) { return *s; });
}
timeline::TimelineState& tl(Driver& d) { return *d.app().timeline; }

ImVec2 lanes_origin(const timeline::TimelineState& s) {
  return ImVec2(s.timeline_rect.Min.x + s.lane.header_width,
                s.timeline_rect.Min.y + s.lane.strip_height + s.lane.ruler_height);
}
float x_of(Driver& d, double tick) { return tl(d).lane.tick_to_x(lanes_origin(tl(d)).x, tick); }
// The middle of the first row of this kind and id (1 a voice track, 2 an automation lane).
float row_y(Driver& d, uint8_t kind, uint64_t id) {
  timeline::TimelineState& s = tl(d);
  const auto off = s.lane.row_offsets(s.lane_rows);
  for (std::size_t i = 0; i < s.rows.size(); ++i)
    if (s.rows[i].kind == kind && s.rows[i].id == id) return lanes_origin(s).y + (off[i] + off[i + 1]) / 2;
  return 0;
}

// Where the Clip list drew a row's pattern number.
std::optional<ImVec2> list_row(Driver& d, std::string_view number) {
  for (const deckwork::PaintRecord& r : d.log().items)
    if (r.kind == deckwork::PaintRecord::Kind::Text && r.text == number &&
        d.app().clip_list_rect.Contains(r.a))
      return ImVec2(r.a.x + 4, (r.a.y + r.b.y) / 2);
  return std::nullopt;
}

bool drew_text(Driver& d, std::string_view text) { return d.log().find_text(text) != nullptr; }

// Clip list row `number` (01: V2's clip of the start song) pressed (`before_press` runs just
// before), dragged in steps to `to`, a frame there, then let go; what the timeline drew in that
// last frame before the release is returned.
struct DragSeen {
  bool linked_ghost = false;
  bool copy_ghost = false;
};
DragSeen drag_row_to(Driver& d, ImVec2 to, std::string_view number = "01",
                     const std::function<void()>& before_press = {}) {
  const auto row = list_row(d, number);
  EXPECT_TRUE(row) << "the Clip list shows row " << number;
  if (!row) return {};
  d.move(*row);
  d.frame();
  if (before_press) before_press();
  d.button(true, *row);
  d.frame();
  for (int i = 1; i <= 6; ++i) {
    d.move(ImVec2(row->x + (to.x - row->x) * float(i) / 6, row->y + (to.y - row->y) * float(i) / 6));
    d.frame();
  }
  d.frame();
  DragSeen seen{drew_text(d, "+ linked"), drew_text(d, "+ copy")};
  d.button(false, to);
  d.frames(2);
  return seen;
}

// A row dragged out of the Clip list lands where it is let go: onto a voice track at the tick
// there, onto the ruler on V1 (one row: one voice), and nowhere over the Markers row. While it
// hovers over a place the timeline shows the "+ linked" block; the drop is one undo step and
// picks the landed clip.
TEST(AppClipListDrop, ARowDraggedOntoTheTimelineLandsAsOneStep) {
  struct Case {
    const char* what;
    std::function<ImVec2(Driver&)> at;
    std::optional<std::pair<std::size_t, uint32_t>> lands;  // voice and start
  } cases[] = {
      {"onto V3 at bar 3", [](Driver& d) { return ImVec2(x_of(d, 32) + 1, row_y(d, 1, 2)); },
       std::pair<std::size_t, uint32_t>{2, 32}},
      {"onto the ruler at bar 4",
       [](Driver& d) { return ImVec2(x_of(d, 48) + 1, lanes_origin(tl(d)).y - tl(d).lane.ruler_height / 2); },
       std::pair<std::size_t, uint32_t>{0, 48}},
      {"onto the Markers row", [](Driver& d) { return ImVec2(x_of(d, 32) + 1, row_y(d, 0, 0)); },
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Driver d;
    d.frames(2);
    d.app().open_tab(kTabClipList);
    d.frames(3);
    const Song before = song_now();
    const std::size_t steps = labels().size();
    const DragSeen seen = drag_row_to(d, c.at(d));
    const Song after = song_now();
    if (!c.lands) {
      EXPECT_FALSE(seen.linked_ghost) << "no block where nothing lands";
      EXPECT_EQ(labels().size(), steps) << "no undo step";
      for (std::size_t v = 0; v < 3; ++v)
        EXPECT_EQ(after.arrangement[v].size(), before.arrangement[v].size());
      continue;
    }
    const auto [voice, start] = *c.lands;
    EXPECT_TRUE(seen.linked_ghost) << "the block where it would land shows while dragging";
    EXPECT_EQ(labels().size(), steps + 1) << "one undo step";
    EXPECT_EQ(labels().back(), "Linked copy of a clip");
    for (std::size_t v = 0; v < 3; ++v)
      EXPECT_EQ(after.arrangement[v].size(), before.arrangement[v].size() + (v == voice ? 1 : 0))
          << "voice " << v;
    if (after.arrangement[voice].size() != before.arrangement[voice].size() + 1) continue;
    const ClipInst& landed = after.arrangement[voice].back();
    EXPECT_EQ(landed.seq, before.arrangement[1][0].seq) << "V2's pattern, linked";
    EXPECT_EQ(landed.start, start);
    EXPECT_EQ(tl(d).picked_clips,
              (std::vector<ClipRef>{clip_ref(voice, after.arrangement[voice].size() - 1)}));
    EXPECT_TRUE(tl(d).clip_list->drag_items.empty()) << "the drag has ended";
  }
}

// Rows 00 and 01 picked (a click on 00, Shift held on 01) and dragged together onto a voice, where
// the song takes the first and refuses the second: the first lands in one undo step, and the
// status line names the second and why it was left out.
TEST(AppClipListDrop, ARefusedClipIsSkippedNamedOnTheStatusLineAndTheOthersLand) {
  struct Case {
    const char* what;
    std::function<void(Driver&)> setup;  // the song and the view before the drag
    bool plain;                          // Alt+Shift held: plain copies
    std::size_t voice;
    std::function<uint32_t(Driver&)> tick;  // where the first lands
    const char* label;
    const char* why;  // the end of the status line's reason
  } cases[] = {
      {"linked copies, the second past the song's end",
       [](Driver& d) { tl(d).lane.scroll_tick = song::MAX_SONG_TICKS - 64; }, false, 2,
       [](Driver& d) {
         // The last tick on the grid where row 00 still fits; row 01 then plays past the end.
         uint32_t t = song::MAX_SONG_TICKS - timeline::read_clip_list_rows()[0].steps;
         while (tl(d).lane.snap_tick(t) != t) --t;
         return t;
       },
       "Linked copies of clips", "the longest song the player holds ends at tick 65,025."},
      {"plain copies with room for one more pattern",
       [](Driver&) {
         lib::edit_song("Fill", [](Song& s) {
           while (s.pattern_count() < MAX_PATTERNS - 1) (void)s.keep_copy(s.arrangement[0][0]);
         });
       },
       true, 0, [](Driver&) { return 32u; }, "Copy clips", "a song holds 256 clip patterns."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Driver d;
    d.frames(2);
    d.app().open_tab(kTabClipList);
    d.frames(2);
    tl(d).lane.px_per_tick = 8;
    c.setup(d);
    d.frames(2);
    const auto first = list_row(d, "00");
    ASSERT_TRUE(first);
    d.click_at(*first);
    const Song before = song_now();
    const std::size_t steps = labels().size();
    const uint32_t tick = c.tick(d);
    const DragSeen seen = drag_row_to(d, ImVec2(x_of(d, tick) + 1, row_y(d, 1, c.voice)), "01", [&] {
      const uint16_t alt = c.plain ? KMOD_LALT : 0;
      if (c.plain) d.push_key_event(true, SDLK_LALT, alt);
      d.push_key_event(true, SDLK_LSHIFT, alt | KMOD_LSHIFT);
    });
    d.push_key_event(false, SDLK_LSHIFT, c.plain ? KMOD_LALT : 0);
    if (c.plain) d.push_key_event(false, SDLK_LALT, 0);
    d.frames(2);
    EXPECT_TRUE(c.plain ? seen.copy_ghost : seen.linked_ghost) << "the blocks show while dragging";
    const Song after = song_now();
    EXPECT_EQ(labels().size(), steps + 1) << "one undo step";
    EXPECT_EQ(labels().back(), c.label);
    const auto shown = d.app().status.message();
    ASSERT_TRUE(shown) << "the status line names the clip left out";
    EXPECT_EQ(shown->code, StatusCode::A02);
    EXPECT_EQ(shown->text.rfind("Clip 01 not placed: ", 0), 0u) << shown->text;
    EXPECT_TRUE(shown->text.ends_with(c.why)) << shown->text;
    for (std::size_t v = 0; v < 3; ++v)
      EXPECT_EQ(after.arrangement[v].size(), before.arrangement[v].size() + (v == c.voice ? 1 : 0))
          << "voice " << v << ": the first lands, the second does not";
    if (after.arrangement[c.voice].size() != before.arrangement[c.voice].size() + 1) continue;
    const ClipInst& landed = after.arrangement[c.voice].back();
    EXPECT_EQ(landed.start, tick);
    if (c.plain) {
      EXPECT_EQ(landed.seq, MAX_PATTERNS - 1) << "a pattern of its own, the song's last";
      EXPECT_EQ(after.pool[landed.seq], before.pool[before.arrangement[0][0].seq]) << "row 00's notes";
    } else {
      EXPECT_EQ(landed.seq, before.arrangement[0][0].seq) << "row 00's pattern, linked";
    }
    EXPECT_EQ(tl(d).picked_clips,
              (std::vector<ClipRef>{clip_ref(c.voice, after.arrangement[c.voice].size() - 1)}));
  }
}

// Row 01 alone dropped where the song cannot take it (it would play past the song's end):
// nothing lands, no step is taken, and the status line says why.
TEST(AppClipListDrop, ADropWhereNothingLandsTakesNoStepAndSaysWhy) {
  Driver d;
  d.frames(2);
  d.app().open_tab(kTabClipList);
  d.frames(2);
  tl(d).lane.px_per_tick = 8;
  tl(d).lane.scroll_tick = song::MAX_SONG_TICKS - 64;
  d.frames(2);
  const Song before = song_now();
  const std::vector<std::string> steps = labels();
  const DragSeen seen = drag_row_to(d, ImVec2(x_of(d, song::MAX_SONG_TICKS - 8) + 1, row_y(d, 1, 2)));
  d.frames(2);
  EXPECT_TRUE(seen.linked_ghost) << "the block showed while dragging";
  EXPECT_EQ(labels(), steps) << "no undo step";
  EXPECT_EQ(song_now().arrangement, before.arrangement);
  const auto shown = d.app().status.message();
  ASSERT_TRUE(shown) << "the status line says why";
  EXPECT_EQ(shown->code, StatusCode::A02);
  EXPECT_EQ(shown->text.rfind("Clip 01 not placed: voice 3's clip", 0), 0u) << shown->text;
  EXPECT_TRUE(shown->text.ends_with("the longest song the player holds ends at tick 65,025.")) << shown->text;
  EXPECT_TRUE(tl(d).clip_list->drag_items.empty()) << "the drag has ended";
}

// Rows 00 and 01 picked, then 00 pressed with no key held: the press keeps both picked, a drag
// from it onto V3 lays both there end to end in one step, and a press let go without moving
// picks 00 alone.
TEST(AppClipListDrop, APickedRowDraggedTakesEveryPickedRowAndAClickPicksItAlone) {
  Driver d;
  d.frames(2);
  d.app().open_tab(kTabClipList);
  d.frames(3);
  const auto r00 = list_row(d, "00"), r01 = list_row(d, "01");
  ASSERT_TRUE(r00 && r01);
  d.click_at(*r00);
  d.push_key_event(true, SDLK_LSHIFT, KMOD_LSHIFT);
  d.click_at(*r01);
  d.push_key_event(false, SDLK_LSHIFT, 0);
  d.frame();
  const timeline::ClipListState& list = *d.app().clip_list;
  ASSERT_EQ(list.picks, (std::vector<uint8_t>{0, 1}));
  const std::vector<timeline::ClipListRow> rows = timeline::read_clip_list_rows();
  ASSERT_GE(rows.size(), 2u);
  const Song before = song_now();
  const std::size_t steps = labels().size();

  d.move(*r00);
  d.frame();
  d.button(true, *r00);
  d.frame();
  EXPECT_EQ(list.picks, (std::vector<uint8_t>{0, 1})) << "the press alone keeps both picked";
  const ImVec2 to(x_of(d, 32) + 1, row_y(d, 1, 2));
  for (int i = 1; i <= 6; ++i) {
    d.move(ImVec2(r00->x + (to.x - r00->x) * float(i) / 6, r00->y + (to.y - r00->y) * float(i) / 6));
    d.frame();
  }
  d.frame();
  EXPECT_EQ(list.drag_items.size(), 2u) << "both rows are dragged";
  EXPECT_TRUE(drew_text(d, "+ linked"));
  d.button(false, to);
  d.frames(2);
  const Song after = song_now();
  ASSERT_EQ(labels().size(), steps + 1) << "one undo step";
  EXPECT_EQ(labels().back(), "Linked copies of clips");
  ASSERT_EQ(after.arrangement[2].size(), before.arrangement[2].size() + 2) << "both land on V3";
  const ClipInst& first = after.arrangement[2][after.arrangement[2].size() - 2];
  const ClipInst& second = after.arrangement[2].back();
  EXPECT_EQ(first.seq, rows[0].clip.seq);
  EXPECT_EQ(first.start, 32u);
  EXPECT_EQ(second.seq, rows[1].clip.seq);
  EXPECT_EQ(second.start, 32u + rows[0].steps) << "right after the first";
  EXPECT_EQ(list.picks, (std::vector<uint8_t>{0, 1})) << "the drag leaves the list's picks";

  const std::size_t dropped = labels().size();
  d.frames(30);  // past the toolkit's double-click time: a click of its own
  d.click_at(*r00);
  d.frame();
  EXPECT_EQ(list.picks, (std::vector<uint8_t>{0})) << "a click on a picked row picks it alone";
  EXPECT_EQ(list.anchor, std::optional<uint8_t>(0));
  EXPECT_EQ(labels().size(), dropped) << "a click changes nothing in the song";
}

bool asks_to_save(Driver& d, const std::string& file) {
  return drew_text(d, "Save the changes to " + file + "?");
}

// File > Open with unsaved changes: the file window opens at once; the question comes once the
// picked song is read, and "Don't save" opens it without a second question.
TEST(AppOpenOverChanges, TheQuestionIsAskedOnceAndThePickedSongOpens) {
  TempConfig cfg;
  const fs::path first = cfg.root() / "tune.morvane", other = cfg.root() / "other.morvane";
  Song song = lib::default_song();
  ASSERT_TRUE(lib::write_via_tmp(first, lib::song_json(song, std::nullopt, std::nullopt)));
  song.export_.title = "The Other One";
  ASSERT_TRUE(lib::write_via_tmp(other, lib::song_json(song, std::nullopt, std::nullopt)));
  Driver d;
  d.frame();
  ASSERT_TRUE(d.open_song_file(first));
  lib::edit_song("Draw note", [](Song& s) { s.export_.author = "changed"; });
  d.frame();
  ASSERT_TRUE(lib::has_unsaved_changes());

  int asked = 0;
  bool was_asking = false;
  const auto frame = [&] {
    d.frame();
    const bool now = asks_to_save(d, "tune.morvane");
    asked += now && !was_asking;
    was_asking = now;
  };
  d.key(SDLK_o, KMOD_LCTRL);
  frame();
  EXPECT_FALSE(was_asking) << "Ctrl+O asks nothing before a song is picked";
  ASSERT_NE(d.app().files.file_window, nullptr) << "the file window opens at once";
  // Ctrl+L, the song's whole path typed over the one shown, Enter.
  d.key(SDLK_l, KMOD_LCTRL);
  frame();
  d.key(SDLK_a, KMOD_LCTRL);
  d.type(other.string());
  frame();
  d.key(SDLK_RETURN);
  for (int i = 0; i < 5; ++i) frame();
  ASSERT_TRUE(d.frames_until_song_read());
  frame();
  ASSERT_TRUE(was_asking) << "the picked song, read, waits on the question";
  EXPECT_EQ(d.host().title, "*Morvane - tune.morvane") << "nothing opens before the answer";
  ASSERT_TRUE(d.click("Don't save"));
  for (int i = 0; i < 3; ++i) frame();
  EXPECT_EQ(asked, 1) << "one question";
  EXPECT_FALSE(d.app().files.pending_request) << "no request waits on a second answer";
  EXPECT_EQ(d.host().title, "Morvane - other.morvane");
  EXPECT_EQ(song_now().export_.title, "The Other One");
}

// The two ways another song replaces the open one: File > Open of `other`, and a new song.
struct SongReplacement {
  const char* what;
  std::function<void(Driver&)> replace;
};
std::vector<SongReplacement> song_replacements(const fs::path& other) {
  return {
      {"File > Open", [other](Driver& d) { ASSERT_TRUE(d.open_song_file(other)); }},
      {"New song",
       [](Driver& d) {
         PendingRequest r;
         r.kind = SongRequest::NewSong;
         d.app().run_or_ask_save(r);
       }},
  };
}

// Another song, opened or made new: the timeline shows it from its start at the zoom the user
// had, and the paste place clicked in the old song is gone (a paste lands at the new song's
// playhead, not at a place in a song that is no longer open).
TEST(AppSongSwitch, TheTimelineStartsAtTheNewSongsStartWithNoPastePlace) {
  TempConfig cfg;
  const fs::path other = cfg.root() / "short.morvane";
  ASSERT_TRUE(lib::write_via_tmp(other, lib::song_json(lib::default_song(), std::nullopt, std::nullopt)));
  for (const SongReplacement& c : song_replacements(other)) {
    SCOPED_TRACE(c.what);
    Driver d;
    d.frames(2);
    timeline::TimelineState& s = tl(d);
    s.lane.px_per_tick = 8;
    s.lane.scroll_tick = 96;  // as the wheel left it, bars 7 on
    d.frames(2);
    d.click_at(ImVec2(x_of(d, 120), row_y(d, 1, 2)));
    d.frames(2);
    ASSERT_TRUE(s.paste_place) << "a click on V3's empty place sets the paste place";
    ASSERT_EQ(s.paste_place->voice, 2u);
    c.replace(d);
    d.frames(3);
    EXPECT_EQ(s.lane.scroll_tick, 0.0) << "the new song shows from its start";
    EXPECT_EQ(s.lane.px_per_tick, 8.0f) << "the zoom stays";
    EXPECT_FALSE(s.paste_place) << "no paste place left from the old song";
  }
}

// Ctrl+V in the Clip list: one "Paste clip" step that keeps one clip off the timeline, on a
// pattern of its own; the song before and after it.
struct ListPaste {
  Song before, after;
};
void paste_one_kept_clip(Driver& d, ListPaste& out) {
  out.before = song_now();
  const std::size_t steps = labels().size();
  d.key(SDLK_v, KMOD_LCTRL);
  d.frames(2);
  out.after = song_now();
  ASSERT_EQ(labels().size(), steps + 1) << "one paste";
  EXPECT_EQ(labels().back(), "Paste clip");
  ASSERT_EQ(out.after.kept.size(), out.before.kept.size() + 1) << "kept off the timeline";
  const ClipInst& pasted = out.after.kept.back();
  EXPECT_GE(pasted.seq, out.before.pattern_count()) << "a pattern of its own";
  ASSERT_LT(pasted.seq, out.after.pattern_count());
}

// Another song, opened or made new, after a Clip list row was picked and V2's clip copied: the
// list picks nothing (pattern 01 of the new song is another clip), and Ctrl+V in the list pastes
// the copied clip's notes onto a pattern of its own, not a copy of the new song's pattern 01.
TEST(AppSongSwitch, TheClipListAndTheCopiedClipForgetTheOldSong) {
  TempConfig cfg;
  const fs::path other = cfg.root() / "other.morvane";
  const Song plain_start = lib::default_song();
  ASSERT_TRUE(lib::write_via_tmp(other, lib::song_json(plain_start, std::nullopt, std::nullopt)));
  constexpr uint8_t kNote = 50;  // V2's first note in the old song only
  ASSERT_NE(plain_start.pool[plain_start.arrangement[1][0].seq][0], kNote);
  for (const SongReplacement& c : song_replacements(other)) {
    SCOPED_TRACE(c.what);
    Driver d;
    std::string board;  // the system clipboard
    d.ui().kit().set_clipboard = [&board](const std::string& t) { board = t; };
    d.ui().kit().get_clipboard = [&board] { return board; };
    d.frames(2);
    lib::edit_song("Draw note", [](Song& s) { s.pool[s.arrangement[1][0].seq][0] = kNote; });
    lib::mark_saved();
    d.app().open_tab(kTabClipList);
    d.frames(3);
    const ClipInst v2 = song_now().arrangement[1][0];
    const std::vector<uint8_t> copied_notes = song_now().pool[v2.seq];
    d.click_at(ImVec2(x_of(d, v2.start + 2), row_y(d, 1, 1)));
    d.key(SDLK_c, KMOD_LCTRL);
    ASSERT_FALSE(board.empty()) << "V2's clip is copied";
    const auto row = list_row(d, "01");
    ASSERT_TRUE(row);
    d.click_at(*row);
    ASSERT_EQ(d.app().clip_list->picks, (std::vector<uint8_t>{1}));
    c.replace(d);
    d.frames(3);
    const timeline::ClipListState& list = *d.app().clip_list;
    EXPECT_TRUE(list.picks.empty()) << "no row picked in the new song";
    EXPECT_FALSE(list.anchor);

    const auto new_row = list_row(d, "00");
    if (new_row)
      d.click_at(*new_row);  // the list takes the keys (a new song may list no row)
    else
      d.click_at(d.app().clip_list_rect.GetCenter());
    ListPaste paste;
    ASSERT_NO_FATAL_FAILURE(paste_one_kept_clip(d, paste));
    const Song& after = paste.after;
    const ClipInst& pasted = after.kept.back();
    EXPECT_EQ(after.pool[pasted.seq], copied_notes) << "the copied clip's notes";
    EXPECT_EQ(list.picks, (std::vector<uint8_t>{pasted.seq})) << "the pasted row is picked";
  }
}

// Clip text from elsewhere on the clipboard, with the list's own copy of row 00 kept: Ctrl+V in
// the list pastes the clipboard's clips onto patterns of their own, kept off the timeline, in one
// step, and picks them. The text comes from the timeline's Copy in another instance (a changed
// V2 clip) or is written by hand.
TEST(AppClipListPaste, ClipTextFromElsewherePastesItsOwnNotes) {
  struct Case {
    const char* what;
    std::function<std::pair<std::string, std::vector<uint8_t>>()> text_and_steps;
    const char* name;
  } cases[] = {
      {"copied on another instance's timeline",
       [] {
         std::string board;
         Driver other;
         other.ui().kit().set_clipboard = [&board](const std::string& t) { board = t; };
         other.ui().kit().get_clipboard = [&board] { return board; };
         other.frames(2);
         lib::edit_song("Draw note", [](Song& s) { s.pool[s.arrangement[1][0].seq][0] = 50; });
         lib::edit_song("Name", [](Song& s) { s.rename_pattern(s.arrangement[1][0].seq, "Lead"); });
         other.frames(2);
         const ClipInst v2 = song_now().arrangement[1][0];
         other.click_at(ImVec2(x_of(other, v2.start + 2), row_y(other, 1, 1)));
         other.key(SDLK_c, KMOD_LCTRL);
         EXPECT_FALSE(board.empty()) << "V2's clip is copied";
         return std::pair{board, song_now().pool[v2.seq]};
       },
       "Lead"},
      {"written by hand",
       [] {
         // Four steps of four bytes (note, flags, instrument, fourth), three command bytes each.
         return std::pair{std::string("{\"sidclips\": 1, \"version\": 4, \"clips\": [\n"
                                      "  {\"voice\": 0, \"start\": 0, \"transpose\": 0, \"name\": \"Riff\",\n"
                                      "   \"steps\": [60,0,1,0, 62,0,1,0, 64,0,1,0, 65,0,1,0],\n"
                                      "   \"cmds\": [0,0,0, 0,0,0, 0,0,0, 0,0,0]}\n]}\n"),
                          std::vector<uint8_t>{60, 0, 1, 0, 62, 0, 1, 0, 64, 0, 1, 0, 65, 0, 1, 0}};
       },
       "Riff"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto [text, notes] = c.text_and_steps();
    Driver d;
    std::string board;
    d.ui().kit().set_clipboard = [&board](const std::string& t) { board = t; };
    d.ui().kit().get_clipboard = [&board] { return board; };
    d.frames(2);
    d.app().open_tab(kTabClipList);
    d.frames(3);
    const auto row = list_row(d, "00");
    ASSERT_TRUE(row);
    d.click_at(*row);
    d.key(SDLK_c, KMOD_LCTRL);
    ASSERT_FALSE(d.app().timeline->kept_copy_clips.empty()) << "the list keeps its own copy of row 00";
    board = text;  // then something else is copied elsewhere
    ListPaste paste;
    ASSERT_NO_FATAL_FAILURE(paste_one_kept_clip(d, paste));
    const Song& before = paste.before;
    const Song& after = paste.after;
    const ClipInst& pasted = after.kept.back();
    EXPECT_EQ(after.pool[pasted.seq], notes) << "the clipboard clip's notes, not row 00's";
    EXPECT_EQ(pasted.name, c.name);
    for (std::size_t v = 0; v < 3; ++v) EXPECT_EQ(after.arrangement[v].size(), before.arrangement[v].size());
    EXPECT_EQ(d.app().clip_list->picks, (std::vector<uint8_t>{pasted.seq})) << "the pasted row is picked";

    // The row menu's Paste is the list's own copy, whatever the clipboard holds.
    d.frames(30);  // past the toolkit's double-click time
    const auto again = list_row(d, "00");
    ASSERT_TRUE(again);
    d.click_at(*again, SDL_BUTTON_RIGHT);
    d.frame();
    const std::optional<ImRect> entry = d.clip_list_menu_entry("Paste");
    ASSERT_TRUE(entry) << "the row's menu shows Paste";
    d.click_at(entry->GetCenter());
    d.frames(2);
    const Song last = song_now();
    ASSERT_EQ(last.kept.size(), after.kept.size() + 1);
    EXPECT_EQ(last.pool[last.kept.back().seq], before.pool[before.arrangement[0][0].seq]) << "row 00's notes";
  }
}

// The event popup's title, "Voice 1 - Sustain/Release", shows whole beside its close button.
TEST(AppEventPopup, TheTitleFitsBesideTheCloseButton) {
  Driver d;
  d.frames(2);
  lib::edit_song("SR", [](Song& s) { s.automation[0].push_back(LaneEvent{4, CMD_SR, 0x49, 0}); });
  d.frames(2);
  const ImVec2 at(x_of(d, 4) + 2, row_y(d, 2, 0));
  ASSERT_GT(at.y, 0) << "V1's lane row is shown";
  testing::double_click_at(d, at);
  d.frame();
  ASSERT_TRUE(tl(d).event_popup.has_value()) << "a double-click opens the popup";
  ImGuiContext* before = ImGui::GetCurrentContext();
  ImGui::SetCurrentContext(d.ui().context());
  const ImGuiWindow* w = ImGui::FindWindowByName("###lane_event_popup");
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(w->Active);
  const float size = w->CalcFontSize();
  const float text =
      ImGui::GetCurrentContext()->Font->CalcTextSizeA(size, FLT_MAX, 0, "Voice 1 - Sustain/Release").x;
  const ImGuiStyle& st = ImGui::GetStyle();
  // The toolkit lays the title out between the left padding and the close button (as wide as
  // the font is high) with its padding and the spacing before it.
  const float room = w->TitleBarRect().GetWidth() - 2 * st.FramePadding.x - size - st.ItemInnerSpacing.x;
  ImGui::SetCurrentContext(before);
  EXPECT_GE(room, text) << "the whole title shows";
}

}  // namespace
}  // namespace song_switch
}  // namespace app
