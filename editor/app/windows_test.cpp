// The windows beside the main window, its floating panels, the help lens, the window state in
// editor.txt and the middle panel's tab rules, in the real App driven frame by frame.
#include "app/app_testing.h"
#include "views/pages/settings_page.h"
#include "app/windows/detached.h"
#include "app/windows/help_lens.h"
#include "app/hosts/keys_bridge.h"
#include "app/middle_panel.h"

#include "sidcore/engine/control.h"
#include "sidcore/engine/frame_record.h"

#include "views/help/help_window.h"
#include "views/timeline/clip_list.h"
#include "views/timeline/timeline.h"
#include "views/toolbar/toolbar.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <sstream>

namespace app {
namespace {

namespace fs = std::filesystem;
using testing::Driver;
using testing::file_text;
using testing::TempConfig;

constexpr const char* kTransport = "Morvane - Transport";
constexpr const char* kSpectrum = "Morvane - Spectrum";
constexpr const char* kSignal = "Morvane - Signal Path";

bool has_line(const std::string& text, const std::string& line) {
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);)
    if (l == line) return true;
  return false;
}

// The toolkit window of the main window's context with this name, none when it was not drawn.
ImGuiWindow* main_window_named(Driver& d, const char* name) {
  ImGuiContext* before = ImGui::GetCurrentContext();
  ImGui::SetCurrentContext(d.ui().context());
  ImGuiWindow* w = ImGui::FindWindowByName(name);
  const bool active = w && w->Active;
  ImGui::SetCurrentContext(before);
  return active ? w : nullptr;
}

// Whether a context shows a tooltip in its last frame.
bool tooltip_shown(ImGuiContext* ctx) {
  for (ImGuiWindow* w : ctx->Windows)
    if ((w->Flags & ImGuiWindowFlags_Tooltip) && w->Active && !w->Hidden) return true;
  return false;
}

// The left edge of the first of the toolbar's own controls (it starts after the transport row).
float toolbar_start(Driver& d) {
  float x = 1e9f;
  for (const auto& [id, r] : d.app().toolbar->controls) x = std::min(x, r.Min.x);
  return x;
}

// ---- Windows of their own ---------------------------------------------------------------------

TEST(DetachedWindows, EachOpensWithItsIdTitleAndSizes) {
  struct Case {
    const char* title;
    const char* id;
    std::function<void(App&)> open;
    ImVec2 size;
    std::optional<ImVec2> min;
  } cases[] = {
      {"Morvane - History", "morvane_history", [](App& a) { a.windows.history_shown = true; }, ImVec2(380, 560),
       ImVec2(280, 240)},
      {"Morvane - Signal Path", "morvane_signal_path", [](App& a) { a.windows.signal_window = true; }, ImVec2(760, 300),
       ImVec2(560, 240)},
      {"Morvane - Spectrum", "morvane_spectrum", [](App& a) { a.windows.spectrum_window = true; }, ImVec2(480, 200),
       ImVec2(240, 80)},
      {"Morvane - Inspector", "morvane_inspector",
       [](App& a) {
         a.windows.detached.inspector_detached = true;
         a.windows.inspector_open = true;
       },
       ImVec2(320, 420), ImVec2(240, 160)},
      {"Morvane - Transport", "morvane_transport", [](App& a) { a.windows.transport_detached = true; }, ImVec2(340, 40),
       std::nullopt},
  };
  for (const Case& c : cases) {
    Driver d;
    d.host().own_windows = true;
    c.open(d.app());
    d.frame();
    ASSERT_NE(d.host().window(c.title), nullptr) << c.title;
    EXPECT_EQ(d.host().windows.size(), 1u) << c.title;
    const WindowOptions& s = d.host().asked[c.title];
    EXPECT_EQ(s.id, c.id);
    EXPECT_EQ(s.size.x, c.size.x) << c.title;
    EXPECT_EQ(s.size.y, c.size.y) << c.title;
    EXPECT_EQ(s.min_size.has_value(), c.min.has_value()) << c.title;
    if (s.min_size && c.min) {
      EXPECT_EQ(s.min_size->x, c.min->x) << c.title;
      EXPECT_EQ(s.min_size->y, c.min->y) << c.title;
    }
  }
}

TEST(DetachedWindows, TheTransportMovesIntoItsOwnWindowAndBackWhenThatWindowCloses) {
  Driver d;
  d.host().own_windows = true;
  d.frames(2);
  const float attached_start = toolbar_start(d);
  // In the main window's toolbar (the row from (6, 26)) Play has its tooltip.
  d.move(ImVec2(6 + 3 * 31 + 14, 26 + 14));
  d.frames(3);
  EXPECT_TRUE(tooltip_shown(d.ui().context()));
  d.move(ImVec2(800, 900));
  d.frames(2);
  run_action(d.app(), keys::kind::TransportWindow, 0, 0);
  d.frames(2);
  ASSERT_NE(d.host().window(kTransport), nullptr);
  const WindowOptions& want = d.host().asked[kTransport];
  EXPECT_EQ(want.id, "morvane_transport");
  EXPECT_TRUE(want.on_top);
  EXPECT_FALSE(want.resizable);
  EXPECT_TRUE(want.size_every_frame);
  // Nine buttons of 28 points, 3 apart with 12 between the two groups, in a 6-point margin, and 6
  // more each way: the window follows its row.
  EXPECT_FLOAT_EQ(d.app().windows.detached.transport.size.x, 9 * 28 + 7 * 3 + 12 + 6 + 6);
  EXPECT_FLOAT_EQ(d.app().windows.detached.transport.size.y, 28 + 6 + 6);
  EXPECT_FLOAT_EQ(want.size.x, d.app().windows.detached.transport.size.x);
  // The toolbar's controls take the room the row left in the main window.
  EXPECT_LT(toolbar_start(d), attached_start - 250);
  // The pointer resting on Play shows no tooltip: the window would have to grow for it.
  d.window_move(kTransport, ImVec2(6 + 3 * 31 + 14, 6 + 14));
  d.frames(3);
  EXPECT_FALSE(tooltip_shown(d.host().window(kTransport)->context()));

  d.host().close_buttons.insert(kTransport);
  d.frames(2);
  EXPECT_FALSE(d.app().windows.transport_detached);
  EXPECT_EQ(d.host().window(kTransport), nullptr);
  EXPECT_FLOAT_EQ(toolbar_start(d), attached_start);
}

TEST(DetachedWindows, TheTransportWindowIsKeptInEditorTxtForTheNextStart) {
  TempConfig config;
  {
    Driver d(config.dir());
    d.host().own_windows = true;
    d.frame();
    run_action(d.app(), keys::kind::TransportWindow, 0, 0);
    d.frames(2);
    d.app().on_exit();
  }
  EXPECT_TRUE(has_line(file_text(config.dir() / "editor.txt"), "transport_window 1"));
  {
    Driver d(config.dir());
    d.host().own_windows = true;
    EXPECT_TRUE(d.app().windows.transport_detached);
    d.frame();
    EXPECT_NE(d.host().window(kTransport), nullptr);
    d.host().close_buttons.insert(kTransport);
    d.frames(2);
    d.app().on_exit();
  }
  EXPECT_FALSE(has_line(file_text(config.dir() / "editor.txt"), "transport_window 1"));
  Driver d(config.dir());
  EXPECT_FALSE(d.app().windows.transport_detached);
}

TEST(DetachedWindows, TheSpectrumReopensWhereAndAsLargeAsItWasWhenClosed) {
  Driver d;
  d.host().own_windows = true;
  d.app().windows.spectrum_window = true;
  d.frame();
  ASSERT_NE(d.host().window(kSpectrum), nullptr);
  EXPECT_EQ(d.host().asked[kSpectrum].size.x, 480);
  EXPECT_FALSE(d.host().asked[kSpectrum].position.has_value());
  // The user moves and resizes it: the size asked for stays the one it opened with.
  d.host().window_positions[kSpectrum] = ImVec2(300, 220);
  d.host().window_sizes[kSpectrum] = ImVec2(620, 260);
  d.frames(2);
  EXPECT_EQ(d.host().asked[kSpectrum].size.x, 480);
  d.host().close_buttons.insert(kSpectrum);
  d.frames(2);
  EXPECT_FALSE(d.app().windows.spectrum_window);
  d.app().windows.spectrum_window = true;
  d.frame();
  const WindowOptions& again = d.host().asked[kSpectrum];
  EXPECT_EQ(again.size.x, 620);
  EXPECT_EQ(again.size.y, 260);
  ASSERT_TRUE(again.position.has_value());
  EXPECT_EQ(again.position->x, 300);
  EXPECT_EQ(again.position->y, 220);
  // A click on it steps its display mode through the four spectrum views.
  const uint8_t before = d.app().settings.spectrum_view;
  d.window_click(kSpectrum, ImVec2(100, 100));
  EXPECT_EQ(d.app().settings.spectrum_view, before >= 4 ? 1 : before + 1);
}

TEST(DetachedWindows, KeysTypedInTheSpectrumWindowActInTheMainWindowButNotThoseOfTheSignalPath) {
  Driver d;
  d.host().own_windows = true;
  d.app().windows.spectrum_window = true;
  d.app().windows.signal_window = true;
  d.frame();
  ASSERT_FALSE(d.app().windows.lens_on);
  d.window_key(kSignal, SDLK_F12, KMOD_LSHIFT);
  d.frames(2);
  EXPECT_FALSE(d.app().windows.lens_on);
  d.window_key(kSpectrum, SDLK_F12, KMOD_LSHIFT);  // the lens's key
  d.frames(2);
  EXPECT_TRUE(d.app().windows.lens_on);
}

TEST(DetachedWindows, ClosingTheDetachedInspectorClosesItAndItReopensDetached) {
  Driver d;
  d.host().own_windows = true;
  d.app().windows.detached.inspector_detached = true;
  run_action(d.app(), keys::kind::Inspector, 0, 0);
  d.frame();
  ASSERT_NE(d.host().window("Morvane - Inspector"), nullptr);
  EXPECT_EQ(d.host().asked["Morvane - Inspector"].size.x, 320);
  d.host().close_buttons.insert("Morvane - Inspector");
  d.frames(2);
  EXPECT_FALSE(d.app().windows.inspector_open);
  EXPECT_TRUE(d.app().windows.detached.inspector_detached);
  run_action(d.app(), keys::kind::Inspector, 0, 0);
  d.frame();
  EXPECT_NE(d.host().window("Morvane - Inspector"), nullptr);
}

TEST(DetachedWindows, ClosingTheSignalPathWindowStopsItsReplayUnlessTheInstrumentTabShowsTheStrip) {
  for (const bool tab_shows_it : {false, true}) {
    Driver d;
    d.host().own_windows = true;
    d.app().tabs.layout.signal = tab_shows_it;
    d.app().windows.signal_window = true;
    lib::set_signal_path_open(true);
    d.frame();
    ASSERT_NE(d.host().window(kSignal), nullptr);
    EXPECT_EQ(d.host().asked[kSignal].min_size->x, 560);
    d.host().close_buttons.insert(kSignal);
    d.frames(2);
    EXPECT_FALSE(d.app().windows.signal_window);
    EXPECT_EQ(d.host().window(kSignal), nullptr);
    EXPECT_EQ(engine::FRAME_FEED.signal_path_open.load() != 0, tab_shows_it) << tab_shows_it;
    lib::set_signal_path_open(false);
  }
}

// ---- Floating panels (no windows of their own) --------------------------------------------------

TEST(FloatingWindows, WithoutWindowsOfItsOwnTheHostShowsThemAsPanelsThatMoveAndClose) {
  Driver d;
  d.app().windows.spectrum_window = true;
  d.frames(2);
  ImGuiWindow* w = main_window_named(d, "Morvane - Spectrum###morvane_spectrum");
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->Size.x, 480);
  // Dragged by its title bar.
  const ImVec2 grab(w->Pos.x + 60, w->Pos.y + w->TitleBarHeight() / 2);
  const ImVec2 first = w->Pos;
  d.move(grab);
  d.frame();
  d.button(true, grab);
  d.frame();
  d.move(ImVec2(grab.x + 150, grab.y + 90));
  d.frames(2);
  d.button(false, ImVec2(grab.x + 150, grab.y + 90));
  d.frames(2);
  w = main_window_named(d, "Morvane - Spectrum###morvane_spectrum");
  ASSERT_NE(w, nullptr);
  EXPECT_NEAR(w->Pos.x, first.x + 150, 1);
  EXPECT_NEAR(w->Pos.y, first.y + 90, 1);
  // Its close button.
  const ImRect bar = w->TitleBarRect();
  const ImVec2 x(bar.Max.x - ImGui::GetStyle().FramePadding.x - 7, bar.GetCenter().y);
  d.move(x);
  d.frame();
  d.button(true, x);
  d.frame();
  d.button(false, x);
  d.frames(2);
  EXPECT_FALSE(d.app().windows.spectrum_window);
  EXPECT_EQ(main_window_named(d, "Morvane - Spectrum###morvane_spectrum"), nullptr);
  // Opened again, where it was left.
  d.app().windows.spectrum_window = true;
  d.frames(2);
  w = main_window_named(d, "Morvane - Spectrum###morvane_spectrum");
  ASSERT_NE(w, nullptr);
  EXPECT_NEAR(w->Pos.x, first.x + 150, 1);
}

TEST(FloatingWindows, TheDockedInspectorFloatsNearTheTopRightAndItsCloseButtonClosesIt) {
  Driver d;
  run_action(d.app(), keys::kind::Inspector, 0, 0);
  d.frames(2);
  ImGuiWindow* w = main_window_named(d, "Inspector###morvane_inspector_docked");
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->Pos.x, 1600 - 340);
  EXPECT_EQ(w->Pos.y, deckwork::scaled(110));
  EXPECT_EQ(w->Size.x, 320);
  EXPECT_EQ(w->Size.y, 420);
  const ImRect bar = w->TitleBarRect();
  const ImVec2 x(bar.Max.x - ImGui::GetStyle().FramePadding.x - 7, bar.GetCenter().y);
  d.move(x);
  d.frame();
  d.button(true, x);
  d.frame();
  d.button(false, x);
  d.frames(2);
  EXPECT_FALSE(d.app().windows.inspector_open);
}

// ---- The help lens ------------------------------------------------------------------------------

LensLabel label(std::string text, ImRect r) {
  LensLabel l;
  l.text = std::move(text);
  l.rect = r;
  return l;
}

TEST(HelpLens, LabelsArePickedNearestFirstWithinReachOneOfEachRunAtMostThree) {
  const ImVec2 p(100, 100);
  struct Case {
    const char* what;
    std::vector<LensLabel> labels;
    std::vector<size_t> picked;
  } cases[] = {
      {"inside counts as 0, nearest first",
       {label("far", ImRect(150, 100, 160, 110)), label("in", ImRect(90, 90, 110, 110))}, {1, 0}},
      {"90 points away stays, 90.1 goes",
       {label("at 90", ImRect(190, 100, 200, 110)), label("at 90.1", ImRect(190.1f, 100, 200, 110))}, {0}},
      {"corner distance", {label("corner", ImRect(160, 180, 170, 190))}, {}},  // 100 from (100,100)
      {"a rectangle turned inside out is never near", {label("bad", ImRect(110, 90, 90, 110))}, {}},
      {"a zero-width rectangle is measured as any other", {label("edge", ImRect(150, 90, 150, 110))}, {0}},
      {"a run of equal texts gives its nearest",
       {label("Voice 1", ImRect(120, 100, 130, 110)), label("Voice 1", ImRect(95, 95, 105, 105)),
        label("Snap", ImRect(140, 100, 150, 110))},
       {1, 2}},
      {"at most three",
       {label("a", ImRect(101, 100, 102, 101)), label("b", ImRect(102, 100, 103, 101)),
        label("c", ImRect(103, 100, 104, 101)), label("d", ImRect(104, 100, 105, 101))},
       {0, 1, 2}},
  };
  for (const Case& c : cases) EXPECT_EQ(pick_lens_labels(c.labels, p), c.picked) << c.what;
  EXPECT_FLOAT_EQ(lens_distance(ImRect(103, 104, 110, 110), ImVec2(100, 100)), 5.0f);
}

TEST(HelpLens, CalloutsKeepToTheScreenAndStackAboveEachOther) {
  const ImRect screen(0, 0, 800, 600);
  std::vector<ImRect> placed;
  // Above and to the right of the anchor.
  ImRect a = place_callout(ImVec2(100, 40), ImVec2(300, 300), screen, placed);
  EXPECT_EQ(a.Min.x, 312);
  EXPECT_EQ(a.Min.y, 300 - 40 - 12);
  // A second one that would overlap the first goes above it.
  ImRect b = place_callout(ImVec2(100, 40), ImVec2(310, 305), screen, placed);
  EXPECT_EQ(b.Min.y, a.Min.y - 40 - 6);
  // Near the right edge it keeps 6 points to it; near the top it stays 6 below, over the anchor.
  placed.clear();
  ImRect c = place_callout(ImVec2(100, 40), ImVec2(790, 20), screen, placed);
  EXPECT_EQ(c.Max.x, 800 - 6);
  EXPECT_EQ(c.Min.y, 6);
  // A second one there has no room above the first: it goes below it instead.
  ImRect e = place_callout(ImVec2(100, 30), ImVec2(780, 25), screen, placed);
  EXPECT_EQ(e.Min.y, c.Max.y + 6);
  // And a third below both.
  ImRect f = place_callout(ImVec2(100, 30), ImVec2(770, 30), screen, placed);
  EXPECT_EQ(f.Min.y, e.Max.y + 6);
}

TEST(HelpLens, TheLensKeyShowsTheToolbarControlUnderThePointerAndAClickOpensItsHelp) {
  Driver d;
  d.frames(2);
  const auto snap = d.app().toolbar->control("snap");
  ASSERT_TRUE(snap.has_value());
  const bool snap_before = d.app().settings.snap;
  d.key(SDLK_F12, KMOD_LSHIFT);
  ASSERT_TRUE(d.app().windows.lens_on);
  d.move(snap->GetCenter());
  d.frames(2);
  EXPECT_NE(d.find("Snap to grid"), nullptr);
  EXPECT_NE(d.find("What you move or put down lands on the grid."), nullptr);
  // The widget under the lens does not see the click; the manual opens at the control's page.
  d.button(true, snap->GetCenter());
  d.frame();
  d.button(false, snap->GetCenter());
  d.frames(2);
  EXPECT_EQ(d.app().settings.snap, snap_before);
  EXPECT_TRUE(d.app().windows.help_shown);
  ASSERT_NE(d.app().windows.help, nullptr);
  EXPECT_EQ(help::pages()[d.app().windows.help->page].file_name, "toolbar.md") << "where the manual tells of Snap";
  // Away from every label a click is the widget's: the Help menu's "Help lens" turns it off.
  d.move(ImVec2(5, 5));
  d.frame();
  ASSERT_TRUE(d.click("Help"));
  ASSERT_TRUE(d.click("Help lens"));
  EXPECT_FALSE(d.app().windows.lens_on);
  d.move(snap->GetCenter());
  d.frames(2);
  EXPECT_EQ(d.find("Snap to grid"), nullptr);
}

TEST(HelpContext, TheHelpWindowFollowsThePanelInFront) {
  Driver d;
  App& a = d.app();
  d.frame();
  d.key(SDLK_F12);
  ASSERT_TRUE(a.windows.help_shown);
  struct Case {
    const char* what;
    uint8_t prefs, left;
    bool signal;
    unsigned page;
  } cases[] = {
      {"the Keys page of the Preferences, whatever the main view shows", 3, kTabCapacity, false, help::kKeysPage},
      {"the instrument tab", 255, kTabInstrument, false, help::kInstrumentPage},
      {"the instrument tab showing the signal path", 255, kTabInstrument, true, help::kSignalPage},
  };
  for (const Case& c : cases) {
    a.windows.prefs_page = c.prefs;
    a.tabs.left_tab = c.left;
    a.tabs.layout.signal = c.signal;
    d.frames(2);
    EXPECT_EQ(a.windows.help->page, c.page) << c.what;
  }
  a.windows.prefs_page = 255;
  a.tabs.layout.signal = false;
}

// A label registered with a Tracker row: the heading with the voice, the row number in four hex
// digits, the value in the accent blue and the accented note, each at its column.
TEST(HelpLens, ATrackerRowReadsAsTheTrackerShowsIt) {
  Driver d;
  d.app().windows.lens_on = true;
  const ImRect widget(ImVec2(700, 500), ImVec2(760, 520));
  d.move(ImVec2(720, 510));
  d.frame();
  LensLabel l;
  l.text = "Note";
  l.rect = widget;
  LensTrackerRow row;
  row.voice = 1;
  row.row = 0x1C;
  row.value = 0x3F;
  row.note = "C-4";
  row.note_accent = true;
  row.instrument = "02";
  row.command = "ARP";
  l.target = row;
  // Registered as a view does while it draws; the lens step of the frame takes it.
  ImGui::SetCurrentContext(d.ui().context());
  deckwork::PaintLog log;
  d.ui().begin_frame(ImVec2(1600, 1000), 1.0f, 1.0f / 60.0f);
  d.app().add_lens_label(l);
  help_lens_frame(d.app(), deckwork::THEMES[0].theme);
  d.ui().end_frame();
  // The labels stay readable until the next frame starts.
  ASSERT_FALSE(d.app().windows.lens_labels.empty());
  EXPECT_EQ(d.app().windows.lens_labels.back().text, "Note");
  const deckwork::PaintRecord* heading = log.find_text("In Tracker, voice 2:");
  const deckwork::PaintRecord* number = log.find_text("001C:");
  const deckwork::PaintRecord* value = log.find_text("3F");
  const deckwork::PaintRecord* note = log.find_text("C-4");
  const deckwork::PaintRecord* command = log.find_text("ARP");
  ASSERT_TRUE(heading && number && value && note && command);
  EXPECT_EQ(value->colour, deckwork::Color32::rgb(47, 111, 176));
  EXPECT_EQ(note->colour, deckwork::Color32::rgb(224, 204, 102));
  EXPECT_EQ(command->colour, deckwork::THEMES[0].theme.text);  // its accent flag is off
  const float cw = (value->a.x - number->a.x) / 6;
  EXPECT_GT(cw, 4);
  EXPECT_NEAR(note->a.x - number->a.x, 9 * cw, 0.5f);
  EXPECT_NEAR(command->a.x - number->a.x, 16 * cw, 0.5f);
  EXPECT_GT(number->a.y, heading->a.y);
}

// The lens over the toolbar, where the callouts cannot stack above each other (the window's top
// edge holds them): each box stands clear of the others, so every title and line reads whole.
TEST(HelpLens, CalloutsAtTheTopOfTheWindowStandClearOfEachOther) {
  Driver d(std::nullopt, ImVec2(1920, 1440));
  d.frames(2);
  const auto anchor = d.app().toolbar->control("anchor");
  const auto fill = d.app().toolbar->control("fill");
  ASSERT_TRUE(anchor && fill);
  d.key(SDLK_F12, KMOD_LSHIFT);
  ASSERT_TRUE(d.app().windows.lens_on);
  const ImVec2 pointers[] = {ImVec2(420, 40), ImVec2((anchor->Max.x + fill->Min.x) / 2, anchor->Min.y)};
  for (const ImVec2 at : pointers) {
    SCOPED_TRACE(::testing::Message() << "pointer at " << at.x << "," << at.y);
    d.move(at);
    d.frames(2);
    // The lens paints last, each callout starting with its leader line; a box is its outline.
    const std::vector<deckwork::PaintRecord>& items = d.log().items;
    const auto leader = std::find_if(items.begin(), items.end(), [](const deckwork::PaintRecord& r) {
      return r.kind == deckwork::PaintRecord::Kind::Line &&
             r.colour == deckwork::Color32::premultiplied(24, 56, 88, 128);
    });
    std::vector<ImRect> boxes;
    std::vector<const deckwork::PaintRecord*> texts;
    for (auto it = leader; it != items.end(); ++it) {
      if (it->kind == deckwork::PaintRecord::Kind::Stroke &&
          it->colour == deckwork::Color32::rgb(47, 111, 176))
        boxes.emplace_back(it->a, it->b);
      if (it->kind == deckwork::PaintRecord::Kind::Text) texts.push_back(&*it);
    }
    ASSERT_GE(boxes.size(), 2u) << "the anchor and the fill are both near";
    EXPECT_NE(std::find_if(texts.begin(), texts.end(), [](auto* r) { return r->text == "Anchor"; }),
              texts.end());
    EXPECT_NE(std::find_if(texts.begin(), texts.end(), [](auto* r) { return r->text == "Fill"; }),
              texts.end());
    for (size_t i = 0; i < boxes.size(); ++i) {
      EXPECT_GE(boxes[i].Min.y, 6) << "inside the window";
      for (size_t j = i + 1; j < boxes.size(); ++j)
        EXPECT_FALSE(boxes[i].Overlaps(boxes[j])) << "callouts " << i << " and " << j << " overlap";
    }
    for (const deckwork::PaintRecord* t : texts) {
      const int holding = int(std::count_if(boxes.begin(), boxes.end(),
                                            [&](const ImRect& b) { return b.Overlaps(ImRect(t->a, t->b)); }));
      EXPECT_EQ(holding, 1) << "\"" << t->text << "\" lies in one box only";
    }
  }
}

// ---- Window state in editor.txt -----------------------------------------------------------------

TEST(WindowState, AChangeIsWrittenOnceItHasStoodForASecondAndOneUndoneInTimeNever) {
  TempConfig config;
  const fs::path file = config.dir() / "editor.txt";
  Driver d(config.dir());
  d.frames(70);  // the first state, a second after the start
  ASSERT_TRUE(fs::exists(file));
  EXPECT_TRUE(has_line(file_text(file), "window 1600 1000"));  // the inner size in pixels
  fs::remove(file);
  // On and off within the second: nothing to write.
  d.app().settings.snap = !d.app().settings.snap;
  d.frames(20);
  d.app().settings.snap = !d.app().settings.snap;
  d.frames(80);
  EXPECT_FALSE(fs::exists(file));
  // A change that stands: written a second later, not before.
  d.app().settings.snap = !d.app().settings.snap;
  d.frames(40);
  EXPECT_FALSE(fs::exists(file));
  d.frames(30);
  ASSERT_TRUE(fs::exists(file));
  EXPECT_TRUE(has_line(file_text(file), std::string("snap ") + (d.app().settings.snap ? "1" : "0")));
}

TEST(WindowState, UnknownLinesStayMalformedOnesGoWithALineAndAChangeAtExitIsKept) {
  TempConfig config;
  const fs::path file = config.dir() / "editor.txt";
  std::ofstream(file) << "theme Navy\nfuture_switch 7\nnovalue\nsnap 1\n";
  ::testing::internal::CaptureStderr();
  Driver d(config.dir());
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("editor.txt: line 3 skipped: \"novalue\" has no value"), std::string::npos) << err;
  d.frame();
  d.app().settings.snap = false;  // less than a second before closing
  d.frame();
  d.app().on_exit();
  const std::string text = file_text(file);
  EXPECT_TRUE(has_line(text, "future_switch 7"));
  EXPECT_FALSE(has_line(text, "novalue"));
  EXPECT_TRUE(has_line(text, "snap 0"));
  EXPECT_TRUE(has_line(text, "theme Navy"));
  // Preference lines first, the window state after them, the pages last.
  EXPECT_LT(text.find("theme Navy"), text.find("snap 0"));
  EXPECT_LT(text.find("snap 0"), text.find("pages stored"));
  EXPECT_FALSE(has_line(text, "help_follow 0"));
  EXPECT_FALSE(has_line(text, "transport_window 1"));
}

// ---- The middle panel ---------------------------------------------------------------------------

TEST(MiddlePanel, TabsOpenBesideTheAskerOnAStoredPageOrOnAFreeSide) {
  struct Case {
    const char* what;
    bool side_by_side;
    uint8_t left, right, working, asker, open;
    EditorMode mode;
    uint8_t want_left, want_right, want_working;
    bool want_page_visit;  // the view history grows
  } cases[] = {
      {"beside the clip list on the right, in place of the capacity page", true, kTabCapacity, kTabClipList, 1,
       kTabClipList, kTabClip, EditorMode::Daw, kTabClip, kTabClipList, 0, true},
      {"beside the clip list on the left, on the empty right", true, kTabClipList, kNoTab, 0, kTabClipList,
       kTabClip, EditorMode::Daw, kTabClipList, kTabClip, 1, true},
      {"already shown: that side is worked in", true, kTabClip, kTabClipList, 1, kTabClipList, kTabClip,
       EditorMode::Daw, kTabClip, kTabClipList, 0, false},
      {"from outside, both sides busy, the left worked in: the right side", true, kTabCapacity, kTabLive, 0,
       kNoTab, kTabExport, EditorMode::Daw, kTabCapacity, kTabExport, 0, true},
      {"one side, no page shows it, in the Tracker view", false, kTabCapacity, kNoTab, 0, kNoTab, kTabImport,
       EditorMode::Tracker, kTabImport, kNoTab, 0, true},
  };
  for (const Case& c : cases) {
    Driver d;
    App& a = d.app();
    a.tabs.side_by_side = c.side_by_side;
    a.tabs.left_tab = c.left;
    a.tabs.right_tab = c.right;
    a.tabs.working_side = c.working;
    a.tabs.view = c.mode;
    const size_t history = a.tabs.view_history.size();
    a.open_tab(c.open, c.asker);
    EXPECT_EQ(a.tabs.left_tab, c.want_left) << c.what;
    EXPECT_EQ(a.tabs.right_tab, c.want_right) << c.what;
    EXPECT_EQ(a.tabs.working_side, c.want_working) << c.what;
    EXPECT_EQ(a.tabs.view, EditorMode::Daw) << c.what;
    EXPECT_EQ(a.tabs.view_history.size() > history, c.want_page_visit) << c.what;
  }
}

TEST(MiddlePanel, AStoredPageThatShowsTheTabIsVisitedFirst) {
  Driver d;
  App& a = d.app();
  a.tabs.left_tab = kTabClipList;
  // The shipped pages: key 1 the Instrument tab, key 2 the clip editor alone.
  ASSERT_TRUE(a.tabs.pages[1].has_value());
  ASSERT_EQ(a.tabs.pages[1]->tab, kTabClip);
  a.open_tab(kTabClip, kTabClipList);
  EXPECT_EQ(a.tabs.current_page, 1);
  EXPECT_EQ(a.tabs.left_tab, kTabClip);
  EXPECT_FALSE(a.tabs.side_by_side);
}

TEST(MiddlePanel, TheClipEditorWithoutAClipSaysHowToOpenOneAndTheCloseButtonEmptiesItsOwnSide) {
  Driver d;
  d.app().tabs.left_tab = kTabClip;
  d.frames(2);
  EXPECT_NE(d.find(kClipEditorHint), nullptr);

  // A header's close button: the tab shown only on the right empties the right side.
  App& a = d.app();
  a.tabs.side_by_side = true;
  a.tabs.left_tab = kTabCapacity;
  a.tabs.right_tab = kTabLive;
  const ImRect header(ImVec2(800, 600), ImVec2(1200, 626));
  const ImVec2 x(1200 - 32 + 10, 613);
  bool closed = false;
  auto frame_with_header = [&] {
    ImGui::SetCurrentContext(d.ui().context());
    d.ui().begin_frame(ImVec2(1600, 1000), 1.0f, 1.0f / 60.0f);
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(1600, 1000));
    ImGui::Begin("host", nullptr, ImGuiWindowFlags_NoDecoration);
    closed = panel_header(a, header, kTabLive, "Close") || closed;
    ImGui::End();
    d.ui().end_frame();
  };
  d.move(x);
  frame_with_header();
  d.button(true, x);
  frame_with_header();
  d.button(false, x);
  frame_with_header();
  EXPECT_TRUE(closed);
  EXPECT_EQ(a.tabs.left_tab, kTabCapacity);
  EXPECT_EQ(a.tabs.right_tab, kNoTab);
}

TEST(MiddlePanel, TheSongSettingsAndExportTabsCloseWithTheirHeadersButton) {
  for (const uint8_t tab : {kTabSettings, kTabExport}) {
    Driver d;
    App& a = d.app();
    a.tabs.left_tab = tab;
    d.frames(2);
    const pages::SettingsPageState* page = tab == kTabExport ? a.files.export_page.get() : a.song_settings.get();
    ASSERT_NE(page, nullptr) << int(tab);
    const ImRect* close = nullptr;
    for (const auto& [label, r] : page->controls)
      if (label == "close") close = &r;
    ASSERT_NE(close, nullptr) << int(tab);
    EXPECT_TRUE(a.tabs.side_rects[0].Contains(close->GetCenter())) << "the X sits in the tab's header";
    const ImVec2 x = close->GetCenter();
    d.move(x);
    d.frame();
    d.button(true, x);
    d.frame();
    d.button(false, x);
    d.frames(2);
    EXPECT_EQ(a.tabs.left_tab, kNoTab) << int(tab);
  }
}

TEST(MiddlePanel, TheClipListTabCopiesItsPicksWithItsKeysAndOpensAClipBesideIt) {
  Driver d;
  App& a = d.app();
  a.tabs.side_by_side = true;
  a.tabs.left_tab = kTabClipList;
  a.tabs.right_tab = kNoTab;
  d.frames(2);
  const deckwork::PaintRecord* row = d.find("00");
  ASSERT_NE(row, nullptr);
  const ImVec2 at((row->a.x + row->b.x) / 2, (row->a.y + row->b.y) / 2);
  ASSERT_TRUE(a.tabs.side_rects[0].Contains(at));
  // Nothing picked: Ctrl+C copies nothing.
  const ImVec2 empty(a.tabs.side_rects[0].Min.x + 40, a.tabs.side_rects[0].Max.y - 10);
  d.click_at(empty);
  d.key(SDLK_c, KMOD_LCTRL);
  EXPECT_TRUE(a.timeline->kept_copy_text.empty());
  // With the first clip picked it copies that clip.
  ASSERT_TRUE(d.click("00"));
  ASSERT_EQ(a.clip_list->picks, std::vector<uint8_t>{0});
  d.key(SDLK_c, KMOD_LCTRL);
  EXPECT_FALSE(a.timeline->kept_copy_text.empty());
  // A double-click opens it in the clip editor, on the free right side.
  d.click("00");
  d.click("00");
  d.frames(2);
  ASSERT_TRUE(a.selection.clip.has_value());
  EXPECT_EQ(*a.selection.clip, 0u);  // voice 1's first clip (voice << 32 | index)
  EXPECT_EQ(a.tabs.left_tab, kTabClipList);
  EXPECT_EQ(a.tabs.right_tab, kTabClip);
  EXPECT_EQ(a.tabs.working_side, 1);
}

}  // namespace
}  // namespace app
