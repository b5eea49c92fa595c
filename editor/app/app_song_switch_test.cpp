// The real App through its input queue: Clip list rows dragged onto the timeline, File > Open
// over unsaved changes, the timeline's view when another song comes in, and the automation lane
// event popup's title.
#include "app/app_testing.h"

#include "views/timeline/clip_list.h"
#include "views/timeline/timeline.h"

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

void push_button(Driver& d, bool down, ImVec2 at) {
  SDL_Event e{};
  e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  e.button.button = SDL_BUTTON_LEFT;
  e.button.x = int(at.x);
  e.button.y = int(at.y);
  d.ui().queue().push(e);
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

// Clip list row 01 (V2's clip of the start song) pressed, dragged in steps to `to`, a frame
// there, then let go; what the timeline drew in that last frame before the release is returned.
struct DragSeen {
  bool linked_ghost = false;
};
DragSeen drag_row_to(Driver& d, ImVec2 to) {
  const auto row = list_row(d, "01");
  EXPECT_TRUE(row) << "the Clip list shows row 01";
  if (!row) return {};
  d.move(*row);
  d.frame();
  push_button(d, true, *row);
  d.frame();
  for (int i = 1; i <= 6; ++i) {
    d.move(ImVec2(row->x + (to.x - row->x) * float(i) / 6, row->y + (to.y - row->y) * float(i) / 6));
    d.frame();
  }
  d.frame();
  DragSeen seen{drew_text(d, "+ linked")};
  push_button(d, false, to);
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

bool asks_to_save(Driver& d, const std::string& file) {
  return drew_text(d, "Save the changes to " + file + "?");
}

// File > Open with unsaved changes: "Don't save" answers for the song picked next; the song
// opens without a second question.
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
  ASSERT_TRUE(was_asking) << "Ctrl+O asks first";
  ASSERT_TRUE(d.click("Don't save"));
  frame();
  ASSERT_NE(d.app().files.file_window, nullptr) << "the file window opens after the answer";
  // Ctrl+L, the song's whole path typed over the one shown, Enter.
  d.key(SDLK_l, KMOD_LCTRL);
  frame();
  d.key(SDLK_a, KMOD_LCTRL);
  d.type(other.string());
  frame();
  d.key(SDLK_RETURN);
  for (int i = 0; i < 5; ++i) frame();
  ASSERT_TRUE(d.frames_until_song_read());
  for (int i = 0; i < 3; ++i) frame();
  EXPECT_EQ(asked, 1) << "one question";
  EXPECT_FALSE(d.app().files.pending_request) << "no request waits on a second answer";
  EXPECT_EQ(d.host().title, "Morvane - other.morvane");
  EXPECT_EQ(song_now().export_.title, "The Other One");
}

// Another song, opened or made new: the timeline shows it from its start at the zoom the user
// had, and the paste place clicked in the old song is gone (a paste lands at the new song's
// playhead, not at a place in a song that is no longer open).
TEST(AppSongSwitch, TheTimelineStartsAtTheNewSongsStartWithNoPastePlace) {
  TempConfig cfg;
  const fs::path other = cfg.root() / "short.morvane";
  ASSERT_TRUE(lib::write_via_tmp(other, lib::song_json(lib::default_song(), std::nullopt, std::nullopt)));
  struct Case {
    const char* what;
    std::function<void(Driver&)> replace;
  } cases[] = {
      {"File > Open", [&](Driver& d) { ASSERT_TRUE(d.open_song_file(other)); }},
      {"New song",
       [](Driver& d) {
         PendingRequest r;
         r.kind = SongRequest::NewSong;
         d.app().run_or_ask_save(r);
       }},
  };
  for (const Case& c : cases) {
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

// The event popup's title, "Voice 1 - Sustain/Release", shows whole beside its close button.
TEST(AppEventPopup, TheTitleFitsBesideTheCloseButton) {
  Driver d;
  d.frames(2);
  lib::edit_song("SR", [](Song& s) { s.automation[0].push_back(LaneEvent{4, CMD_SR, 0x49, 0}); });
  d.frames(2);
  const ImVec2 at(x_of(d, 4) + 2, row_y(d, 2, 0));
  ASSERT_GT(at.y, 0) << "V1's lane row is shown";
  d.click_at(at);
  push_button(d, true, at);
  d.frame();
  push_button(d, false, at);
  d.frames(2);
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
