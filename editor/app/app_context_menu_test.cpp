// The timeline's context-menu entries that are actions of the table run the action of their key:
// picking the entry and pressing the key leave the same song, history and clipboard.
#include "app/app_testing.h"

#include "views/timeline/clip_list.h"
#include "views/timeline/timeline.h"

#include "sidcore/store/lib.h"

#include <functional>

namespace app {
namespace {

using testing::Driver;

timeline::TimelineState& ctx_tl(Driver& d) { return *d.app().timeline; }

ImVec2 ctx_lanes_origin(timeline::TimelineState& s) {
  return ImVec2(s.timeline_rect.Min.x + s.lane.header_width, s.timeline_rect.Min.y + s.lane.strip_height + s.lane.ruler_height);
}

// Where a right-click lands: a quarter into a clip, or empty room past voice 3's clip.
ImVec2 ctx_on_clip(Driver& d, ClipRef r) {
  timeline::TimelineState& s = ctx_tl(d);
  for (const auto& c : s.shown_clips)
    if (c.key == r) {
      const ImRect box = s.lane.clip_rect(s.lane.row_offsets(s.lane_rows), ctx_lanes_origin(s), c);
      return ImVec2(box.Min.x + box.GetWidth() * 0.25f, box.GetCenter().y);
    }
  return {};
}
ImVec2 ctx_past_voice_3(Driver& d) {
  timeline::TimelineState& s = ctx_tl(d);
  const uint32_t end = lib::with_song([](const Song* song) { return song->clip_end(song->arrangement[2].back()); });
  const auto off = s.lane.row_offsets(s.lane_rows);
  float y = 0;
  for (std::size_t i = 0; i < s.rows.size(); ++i)
    if (s.rows[i].kind == 1 && s.rows[i].id == 2) y = ctx_lanes_origin(s).y + (off[i] + off[i + 1]) / 2;
  return ImVec2(s.lane.tick_to_x(ctx_lanes_origin(s).x, double(end) + 32), y);
}

std::optional<ImRect> ctx_entry(Driver& d, std::string_view label) {
  for (const auto& [l, r] : ctx_tl(d).menu_rects)
    if (l == label) return r;
  return std::nullopt;
}

// What a musician sees after the edit: the song, its history and what is on the clipboard.
struct Outcome {
  Song song;
  std::vector<std::string> history;
  std::string clipboard;
};

struct MenuCase {
  const char* entry;
  bool lane_menu;  // the empty lane's menu (after a copy of the first clip), else the clip's
  SDL_Keycode key;
  uint16_t mods;
};

// Sets up the song, right-clicks, then picks the entry or closes the menu and presses the key.
Outcome ctx_run(const MenuCase& c, bool by_menu) {
  Driver d;
  std::string board;
  d.ui().kit().set_clipboard = [&board](const std::string& t) { board = t; };
  d.ui().kit().get_clipboard = [&board] { return board; };
  d.frames(2);
  lib::edit_song("Set up", [](Song& s) {
    const ClipInst c = s.arrangement[0][0];
    s.place_clip(Song::ClipPlace::placed(0, 0), 0, s.clip_end(c), true);
  });
  d.frames(2);
  d.click_at(ctx_on_clip(d, clip_ref(0, 0)), SDL_BUTTON_RIGHT);
  d.frame();
  if (c.lane_menu) {
    d.key(SDLK_ESCAPE);
    d.key(SDLK_c, KMOD_LCTRL);
    d.click_at(ctx_past_voice_3(d), SDL_BUTTON_RIGHT);
    d.frame();
  }
  EXPECT_TRUE(c.lane_menu ? ctx_tl(d).lane_menu : ctx_tl(d).clip_menu.has_value()) << "the menu opens";
  if (by_menu) {
    const std::optional<ImRect> r = ctx_entry(d, c.entry);
    EXPECT_TRUE(r) << "the menu shows the entry";
    if (r) d.click_at(r->GetCenter());
  } else {
    d.key(SDLK_ESCAPE);
    d.key(c.key, c.mods);
  }
  d.frames(2);
  EXPECT_FALSE(ctx_tl(d).clip_menu || ctx_tl(d).lane_menu) << "the menu is closed";
  return Outcome{lib::with_song([](const Song* s) { return *s; }), lib::history_labels().first, board};
}

TEST(AppContextMenu, EachEntryDoesWhatItsKeyDoes) {
  const std::vector<MenuCase> cases{
      {"Copy", false, SDLK_c, KMOD_LCTRL},
      {"Copy with what it uses", false, SDLK_c, KMOD_LCTRL | KMOD_LSHIFT},
      {"Cut", false, SDLK_x, KMOD_LCTRL},
      {"Delete", false, SDLK_DELETE, 0},
      {"Linked copy after it", false, SDLK_d, KMOD_LCTRL | KMOD_LSHIFT},
      {"Copy after it", false, SDLK_d, KMOD_LCTRL},
      {"Paste here", true, SDLK_v, KMOD_LCTRL},
  };
  for (const MenuCase& c : cases) {
    SCOPED_TRACE(c.entry);
    const Outcome by_key = ctx_run(c, false);
    const Outcome by_menu = ctx_run(c, true);
    EXPECT_EQ(by_menu.history, by_key.history);
    EXPECT_TRUE(by_menu.song == by_key.song) << "the same song";
    EXPECT_EQ(by_menu.clipboard, by_key.clipboard);
  }
}

// The entries change what their key changes: a step under the key's label, or the clipboard.
TEST(AppContextMenu, TheEntriesEditOrCopyAsTheirKeysDo) {
  struct Effect {
    MenuCase c;
    const char* step;  // the new history step; empty: none, the clipboard fills
  };
  const std::vector<Effect> effects{
      {{"Copy", false, SDLK_c, KMOD_LCTRL}, ""},
      {{"Cut", false, SDLK_x, KMOD_LCTRL}, "Cut clip"},
      {{"Delete", false, SDLK_DELETE, 0}, "Delete clip"},
      {{"Linked copy after it", false, SDLK_d, KMOD_LCTRL | KMOD_LSHIFT}, "Linked copy of a clip"},
      {{"Paste here", true, SDLK_v, KMOD_LCTRL}, "Paste clip"},
  };
  for (const Effect& e : effects) {
    SCOPED_TRACE(e.c.entry);
    const Outcome o = ctx_run(e.c, true);
    ASSERT_FALSE(o.history.empty());
    if (*e.step) {
      EXPECT_EQ(o.history.back(), e.step);
    } else {
      EXPECT_EQ(o.history.back(), "Set up") << "no step";
      EXPECT_FALSE(o.clipboard.empty());
    }
  }
}

// The Clip list tab's "Delete" and its Delete key on the picked row: the same step, the same song.
TEST(AppContextMenu, TheClipListsDeleteIsItsKey) {
  const auto run = [](bool by_menu) {
    Driver d;
    App& a = d.app();
    a.open_tab(kTabClipList, kNoTab);
    d.frames(2);
    const deckwork::PaintRecord* first_row = d.find("00");
    EXPECT_TRUE(first_row) << "the list shows pattern 00";
    if (!first_row) return Outcome{};
    const ImVec2 at = ImRect(first_row->a, first_row->b).GetCenter();
    if (by_menu) {
      d.click_at(at, SDL_BUTTON_RIGHT);
      d.frame();
      const std::optional<ImRect> entry = d.clip_list_menu_entry("Delete");
      EXPECT_TRUE(entry) << "the row's menu shows Delete";
      if (entry) d.click_at(entry->GetCenter());
    } else {
      d.click_at(at);
      EXPECT_EQ(a.clip_list->picks, std::vector<uint8_t>{0});
      d.key(SDLK_DELETE);
    }
    d.frames(2);
    return Outcome{lib::with_song([](const Song* s) { return *s; }), lib::history_labels().first, {}};
  };
  const Outcome by_key = run(false), by_menu = run(true);
  ASSERT_FALSE(by_key.history.empty());
  EXPECT_EQ(by_key.history.back(), "Remove clip from the timeline");
  EXPECT_EQ(by_menu.history, by_key.history);
  EXPECT_TRUE(by_menu.song == by_key.song) << "the same song";
}

// The entries that are no key's action, each run by the App's executor: a table of the entry and
// what a musician sees change. The clip menu is opened on voice 1's first clip, a copy of it
// placed right after it, so that there is a next clip to merge with.
TEST(AppContextMenu, TheClipMenusOwnEntriesChangeWhatTheyName) {
  struct Row {
    const char* entry;
    std::function<void(Song&)> setup;  // besides the copy after the first clip
    std::function<void(Driver&, const Song& before)> check;
  };
  const auto none = [](Song&) {};
  const std::vector<Row> rows{
      {"Open in the clip editor", none,
       [](Driver& d, const Song&) {
         EXPECT_EQ(d.app().selection.clip, std::optional<uint64_t>(clip_ref(0, 0)));
         EXPECT_EQ(d.app().tabs.left_tab, kTabClip) << "the clip editor's tab shows";
       }},
      {"Split here", none,
       [](Driver&, const Song& before) {
         EXPECT_EQ(testing::history().back(), "Split clip");
         EXPECT_EQ(testing::song_now().arrangement[0].size(), before.arrangement[0].size() + 1);
       }},
      {"Merge with the next", none,
       [](Driver&, const Song& before) {
         EXPECT_EQ(testing::history().back(), "Merge clips");
         EXPECT_EQ(testing::song_now().arrangement[0].size(), before.arrangement[0].size() - 1);
       }},
      {"Quantize",
       [](Song& s) {
         // A note two frames late on the first clip's first step.
         std::vector<uint8_t>& p = s.pool[s.arrangement[0][0].seq];
         const std::size_t k = s.arrangement[0][0].offset;
         p[4 * k] = 37, p[4 * k + 1] = 0x02;
       },
       [](Driver&, const Song& before) {
         EXPECT_EQ(testing::history().back(), "Quantize");
         const Song now = testing::song_now();
         const ClipInst& c = now.arrangement[0][0];
         EXPECT_EQ(now.pool[c.seq][4 * c.offset], 37) << "the note stays";
         EXPECT_EQ(now.pool[c.seq][4 * c.offset + 1] & PatternStep::DELAY_MASK, 0) << "on its step";
         EXPECT_NE(before.pool[c.seq][4 * c.offset + 1] & PatternStep::DELAY_MASK, 0);
       }},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.entry);
    Driver d;
    d.frames(2);
    lib::edit_song("Set up", [&](Song& s) {
      const ClipInst c = s.arrangement[0][0];
      s.place_clip(Song::ClipPlace::placed(0, 0), 0, s.clip_end(c), true);
      r.setup(s);
    });
    d.frames(2);
    d.click_at(ctx_on_clip(d, clip_ref(0, 0)), SDL_BUTTON_RIGHT);
    d.frame();
    const Song before = testing::song_now();
    const std::optional<ImRect> e = ctx_entry(d, r.entry);
    ASSERT_TRUE(e) << "the menu shows the entry";
    d.click_at(e->GetCenter());
    d.frames(2);
    EXPECT_FALSE(ctx_tl(d).clip_menu) << "the menu is closed";
    r.check(d, before);
  }
}

// The ruler's locator entries set their point at the tick right-clicked, not at the playhead;
// each is one step under its label.
TEST(AppContextMenu, TheRulersLocatorEntriesSetTheirPointAtTheClickedTick) {
  struct Row {
    const char* entry;
    uint32_t lib::Locators::*point;
    const char* step;
  };
  const std::vector<Row> rows{
      {"Set locator start point", &lib::Locators::loop_a, "Set locator start point"},
      {"Set locator loop point", &lib::Locators::loop_r, "Set locator loop point"},
      {"Set locator end point", &lib::Locators::loop_b, "Set locator end point"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.entry);
    Driver d;
    d.frames(2);
    d.app().transport.playhead = 0;
    timeline::TimelineState& s = ctx_tl(d);
    const float y = s.timeline_rect.Min.y + s.lane.strip_height + s.lane.ruler_height * 0.5f;
    d.click_at(ImVec2(s.lane.tick_to_x(ctx_lanes_origin(s).x, 200.0), y), SDL_BUTTON_RIGHT);
    d.frame();
    ASSERT_TRUE(s.ruler_menu) << "the ruler's menu opens";
    const uint32_t clicked = *s.ruler_menu;
    ASSERT_GT(clicked, 100u);
    const std::optional<ImRect> e = ctx_entry(d, r.entry);
    ASSERT_TRUE(e) << "the menu shows the entry";
    d.click_at(e->GetCenter());
    d.frames(2);
    EXPECT_EQ(lib::locators().*(r.point), clicked);
    EXPECT_TRUE(lib::locators().loop_on) << "the locators go on";
    EXPECT_EQ(testing::history().back(), r.step);
    EXPECT_EQ(d.app().transport.playhead, 0.0) << "the playhead stays";
  }
}

// The Clip list's menu entries, each on pattern 00's row: what the song, its history and the
// clipboard show after.
TEST(AppContextMenu, TheClipListsEntriesChangeWhatTheyName) {
  struct Row {
    const char* entry;
    bool copy_first;  // the row's Copy picked before
    const char* step;  // the new history step; empty: none, the clipboard holds the list's copy
  };
  const std::vector<Row> rows{
      {"Copy", false, ""},
      {"Cut", false, "Remove clip from the timeline"},
      {"Paste", true, "Paste clip"},
      {"Duplicate", false, "Duplicate clip"},
      {"Delete", false, "Remove clip from the timeline"},
      {"Sort by name", false, "Sort clips by name"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.entry);
    Driver d;
    App& a = d.app();
    std::string board = "text copied in another program";
    d.ui().kit().set_clipboard = [&board](const std::string& t) { board = t; };
    d.ui().kit().get_clipboard = [&board] { return board; };
    // Names out of their patterns' order, for the sort.
    lib::edit_song("Names", [](Song& s) {
      for (std::size_t v = 0; v < 3; ++v)
        for (ClipInst& c : s.arrangement[v]) c.name = v == 0 ? "Zulu" : "Alpha " + std::to_string(v);
    });
    a.open_tab(kTabClipList, kNoTab);
    d.frames(2);
    const auto pick = [&](const char* entry) {
      const deckwork::PaintRecord* row = d.find("00");
      ASSERT_TRUE(row) << "the list shows pattern 00";
      d.click_at(ImRect(row->a, row->b).GetCenter(), SDL_BUTTON_RIGHT);
      d.frame();
      const std::optional<ImRect> at = d.clip_list_menu_entry(entry);
      ASSERT_TRUE(at) << "the row's menu shows " << entry;
      d.click_at(at->GetCenter());
      d.frames(2);
    };
    if (r.copy_first) pick("Copy");
    if (HasFatalFailure()) return;
    const Song before = testing::song_now();
    const std::size_t steps = testing::history().size();
    pick(r.entry);
    if (HasFatalFailure()) return;
    if (*r.step) {
      ASSERT_EQ(testing::history().size(), steps + 1);
      EXPECT_EQ(testing::history().back(), r.step);
      EXPECT_FALSE(testing::song_now() == before);
    } else {
      EXPECT_EQ(testing::history().size(), steps) << "no step";
      EXPECT_FALSE(a.timeline->kept_copy_text.empty());
      EXPECT_EQ(board, a.timeline->kept_copy_text) << "the copy is on the clipboard";
    }
  }
}

}  // namespace
}  // namespace app
