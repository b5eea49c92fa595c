// The Preferences pages, the New song dialog, the file window's replace question and the
// Shortcuts popup in the real App in a small window at large text (800 x 600 at 150 % and 200 %)
// and in a large one at 100 %: every control lies inside the program's window or can be
// scrolled there whole, texts are not cut by their clip, and the main button of each does its
// job when clicked where it shows.
#include "app/app_testing.h"
#include "app/hosts/midi_host.h"

#include "views/files/file_window.h"

#include "sidcore/store/lib.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace app::small_window_dialogs_test {
namespace {

namespace fs = std::filesystem;
using testing::Driver;
using testing::ScreenSize;
using testing::TempConfig;
using testing::TempFolder;

class SmallWindowDialogs : public testing::ShippedPrefsTest {};

const ScreenSize kScreens[] = {{{1920, 1440}, 1.0f}, {{800, 600}, 1.5f}, {{800, 600}, 2.0f}};

std::string where(const ScreenSize& s) {
  return std::to_string(int(s.window.x)) + " x " + std::to_string(int(s.window.y)) + " at " +
         std::to_string(int(s.text * 100 + 0.5f)) + " %";
}

// The toolkit's window whose name holds `part` (a child window's name is its parent's, a slash,
// its own and its id): the window of that very name, else the last drawn whose name ends in it
// and an id.
ImGuiWindow* window_named(Driver& d, std::string_view part) {
  ImGui::SetCurrentContext(d.ui().context());
  if (ImGuiWindow* w = ImGui::FindWindowByName(std::string(part).c_str()); w && w->WasActive) return w;
  ImGuiWindow* found = nullptr;
  for (ImGuiWindow* w : GImGui->Windows) {
    const std::string_view name(w->Name);
    const size_t at = name.rfind(part);
    // Not a child window inside it.
    if (w->WasActive && at != std::string_view::npos &&
        name.find('/', at + part.size()) == std::string_view::npos &&
        (!found || w->LastFrameActive >= found->LastFrameActive))
      found = w;
  }
  return found;
}

// The part of the program's window that `w` shows its content in.
ImRect shown_part(const ImGuiWindow* w, ImVec2 screen) {
  ImRect r = w->InnerClipRect;
  r.ClipWithFull(ImRect(ImVec2(0, 0), screen));
  return r;
}

// Whether `r` lies whole in the shown part of `w`, or would after scrolling `w` as far as its
// scroll bars take it.
bool reachable(const ImRect& r, const ImGuiWindow* w, ImVec2 screen) {
  const ImRect in = shown_part(w, screen);
  for (int k = 0; k < 2; ++k) {
    const float lo = r.Min[k], hi = r.Max[k];
    const bool bar = k == 0 ? w->ScrollbarX : w->ScrollbarY;
    // How far it moves each way.
    const float back = bar ? w->Scroll[k] : 0.0f, on = bar ? w->ScrollMax[k] - w->Scroll[k] : 0.0f;
    if (hi - lo > in.Max[k] - in.Min[k] + 1) return false;
    if (hi - on > in.Max[k] + 1 || lo + back < in.Min[k] - 1) return false;
  }
  return true;
}

bool inside(const ImRect& r, const ImRect& in) {
  return r.Min.x >= in.Min.x - 1 && r.Min.y >= in.Min.y - 1 && r.Max.x <= in.Max.x + 1 &&
         r.Max.y <= in.Max.y + 1;
}

std::string text_of(const ImRect& r) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "%.0f,%.0f..%.0f,%.0f", r.Min.x, r.Min.y, r.Max.x, r.Max.y);
  return buf;
}

// The painted text's box, when some of it shows: whole in its clip at the sides.
bool whole_across(const deckwork::PaintRecord& t) {
  return t.b.x <= t.clip_min.x || t.a.x >= t.clip_max.x || t.b.y <= t.clip_min.y || t.a.y >= t.clip_max.y ||
         (t.a.x >= t.clip_min.x - 0.5f && t.b.x <= t.clip_max.x + 0.5f);
}

// A click on the middle of `r`, which must show whole in `shown`.
::testing::AssertionResult click_shown(Driver& d, const ImRect& r, const ImRect& shown, const char* what) {
  if (r.GetWidth() < 1 || !inside(r, shown))
    return ::testing::AssertionFailure()
           << what << " at " << text_of(r) << " does not show in " << text_of(shown);
  d.click_at(r);
  return ::testing::AssertionSuccess();
}

// Every control of each Preferences page inside the window or within its page's scrolling; on
// the Editor page the zoom's + raises the zoom, on the Keys page "Load keys..." opens the file
// window.
TEST_F(SmallWindowDialogs, EveryPreferencesControlCanBeReachedAndTheButtonsWork) {
  struct Section {
    const char* name;
    const char* scroller;  // the page's scrolling area
  };
  const Section sections[] = {{"Editor", "/prefs_editor"},
                              {"Audio", "/prefs_audio"},
                              {"MIDI", "/midi_page"},
                              {"Keys", "/input_page"}};
  for (const ScreenSize& s : kScreens) {
    SCOPED_TRACE(where(s));
    deckwork::set_ui_scale(s.text);
    TempConfig config;
    Driver d(config.dir(), s.window);
    d.frames(3);
    for (const Section& sec : sections) {
      SCOPED_TRACE(sec.name);
      testing::open_preferences_section(d, sec.name);
      d.frames(4);
      const ImGuiWindow* prefs = window_named(d, "Preferences");
      ASSERT_NE(prefs, nullptr);
      EXPECT_TRUE(inside(prefs->Rect(), ImRect(ImVec2(0, 0), s.window))) << text_of(prefs->Rect());
      const ImGuiWindow* page = window_named(d, sec.scroller);
      ASSERT_NE(page, nullptr) << sec.scroller;
      std::map<std::string, ImRect> controls;
      if (sec.name == std::string("Editor")) controls = d.app().editor_page.drawn;
      if (sec.name == std::string("Audio")) controls = d.app().audio_page.drawn;
      if (sec.name == std::string("MIDI")) {
        controls = midi_state(d.app()).page.drawn;
        controls.erase("page");
      }
      if (sec.name == std::string("Keys")) {
        controls = {{"Load keys...", d.app().keys_page.load_button},
                    {"Save keys...", d.app().keys_page.save_button},
                    {"Restore default keys", d.app().keys_page.restore_button}};
      }
      ASSERT_FALSE(controls.empty());
      const ImRect prefs_shown = shown_part(prefs, s.window);
      for (const auto& [name, r] : controls) {
        if (r.GetWidth() <= 0) continue;  // not drawn on this page
        EXPECT_TRUE(inside(r, prefs_shown) || reachable(r, page, s.window))
            << name << " at " << text_of(r) << ", the page shows " << text_of(shown_part(page, s.window))
            << " and scrolls " << page->ScrollMax.x << " x " << page->ScrollMax.y;
      }
      // The page's own texts (clipped to the page) are whole across wherever they show.
      for (const deckwork::PaintRecord& t : d.log().items) {
        if (t.kind == deckwork::PaintRecord::Kind::Text && !t.text.empty() &&
            inside(ImRect(t.clip_min, t.clip_max), page->Rect())) {
          EXPECT_TRUE(whole_across(t) || reachable(ImRect(t.a, t.b), page, s.window))
              << "\"" << t.text << "\" at " << text_of(ImRect(t.a, t.b)) << " cut at "
              << text_of(ImRect(t.clip_min, t.clip_max));
        }
      }
    }

    testing::open_preferences_section(d, "Editor");
    d.frames(3);
    const float zoom = d.app().editor_txt.prefs.zoom;
    ASSERT_TRUE(click_shown(d, d.app().editor_page.drawn["zoom_up"],
                            shown_part(window_named(d, "/prefs_editor"), s.window), "the zoom's +"));
    d.frames(2);
    EXPECT_GT(d.app().editor_txt.prefs.zoom, zoom) << "the zoom's + raised the zoom";

    testing::open_preferences_section(d, "Keys");
    d.frames(3);
    ASSERT_TRUE(click_shown(d, d.app().keys_page.load_button,
                            shown_part(window_named(d, "Preferences/prefs_section_page"), s.window),
                            "Load keys..."));
    d.frames(2);
    ASSERT_NE(d.app().files.file_window, nullptr) << "Load keys... opens the file window";
    EXPECT_EQ(d.app().files.file_window_for.kind, FileRequest::LoadKeys);
  }
}

// File > New Project, also in 1280 x 720 at 150 % and 200 %: the dialog inside the window, its
// texts whole or reachable by scrolling its body, and none wider than the body shows: each text
// painted in the body ends inside the width shown; asked for 150.37 BPM at 1/16, Create makes a
// song of 5 frames a tick.
TEST_F(SmallWindowDialogs, TheNewSongDialogFitsTheWindowAndCreateMakesTheSong) {
  std::vector<ScreenSize> screens(std::begin(kScreens), std::end(kScreens));
  screens.insert(screens.end(), {{{1280, 720}, 1.5f}, {{1280, 720}, 2.0f}});
  for (const ScreenSize& s : screens) {
    SCOPED_TRACE(where(s));
    deckwork::set_ui_scale(s.text);
    Driver d(std::nullopt, s.window);
    d.frames(3);
    ASSERT_TRUE(d.click("File"));
    d.frames(2);
    ASSERT_TRUE(d.click("New Project"));
    d.frames(2);
    ASSERT_TRUE(d.app().windows.new_song_dialog);
    d.app().windows.new_song_dialog->bpm = 150.37;
    d.frames(4);
    const ImGuiWindow* dialog = window_named(d, "new_song");
    ASSERT_NE(dialog, nullptr);
    const ImGuiWindow* body = window_named(d, "new_song/new_song_body");
    const deckwork::PaintRecord* heading = d.find("New song");
    ASSERT_NE(heading, nullptr);
    // The box: the panel painted under the heading after the dimmed backdrop.
    std::optional<ImRect> box;
    const deckwork::Color32 backdrop = deckwork::Color32::premultiplied(0, 0, 0, 100);
    for (const deckwork::PaintRecord& r : d.log().items)
      if (r.kind == deckwork::PaintRecord::Kind::Fill && r.colour != backdrop &&
          ImRect(r.a, r.b).Contains(ImRect(heading->a, heading->b)))
        box = ImRect(r.a, r.b);
    ASSERT_TRUE(box) << "the dialog's box";
    EXPECT_TRUE(inside(*box, ImRect(ImVec2(0, 0), s.window))) << "the box at " << text_of(*box);
    // The dialog's texts (painted after its box) that start in the part shown end inside it.
    const auto texts_end_inside = [&] {
      const std::vector<deckwork::PaintRecord>& painted = d.log().items;
      size_t from = painted.size();
      for (size_t i = 0; i < painted.size(); ++i)
        if (painted[i].kind == deckwork::PaintRecord::Kind::Fill && painted[i].a.x == box->Min.x &&
            painted[i].a.y == box->Min.y && painted[i].b.x == box->Max.x && painted[i].b.y == box->Max.y)
          from = i;
      const ImRect across = body ? shown_part(body, s.window) : *box;
      for (size_t i = from; i < painted.size(); ++i) {
        const deckwork::PaintRecord& t = painted[i];
        if (t.kind == deckwork::PaintRecord::Kind::Text && !t.text.empty() && across.Contains(t.a)) {
          EXPECT_LE(t.b.x, across.Max.x + 1) << "\"" << t.text << "\" at " << text_of(ImRect(t.a, t.b))
                                             << " ends past the width shown " << text_of(across);
        }
      }
    };
    texts_end_inside();
    if (body) {
      EXPECT_EQ(body->ScrollMax.x, 0.0f) << "the body scrolls sideways";
    }
    for (const char* text :
         {"New song", "The song's settings", "Tempo (frames/tick)", "Calls a frame", "Create", "Cancel"}) {
      const deckwork::PaintRecord* t = d.find(text);
      ASSERT_NE(t, nullptr) << text;
      const ImRect r(t->a, t->b);
      EXPECT_TRUE((inside(r, *box) && whole_across(*t)) || (body && reachable(r, body, s.window)))
          << "\"" << text << "\" at " << text_of(r) << " cut at "
          << text_of(ImRect(t->clip_min, t->clip_max));
    }
    // Create scrolled into view where the body scrolls.
    const deckwork::PaintRecord* create = d.find("Create");
    ASSERT_NE(create, nullptr);
    if (body && !inside(ImRect(create->a, create->b), shown_part(body, s.window))) {
      for (int i = 0; i < 20 && !inside(ImRect(create->a, create->b), shown_part(body, s.window)); ++i) {
        d.move(box->GetCenter());
        d.frame();
        SDL_Event w{};
        w.type = SDL_MOUSEWHEEL;
        w.wheel.y = -1;
        w.wheel.preciseY = -1;
        d.ui().queue().push(w);
        d.frames(2);
        create = d.find("Create");
        body = window_named(d, "new_song/new_song_body");
        ASSERT_NE(create, nullptr);
        ASSERT_NE(body, nullptr);
      }
      texts_end_inside();
    }
    ASSERT_TRUE(
        click_shown(d, ImRect(create->a, create->b), body ? shown_part(body, s.window) : *box, "Create"));
    d.frames(3);
    EXPECT_FALSE(d.app().windows.new_song_dialog) << "Create closes the dialog";
    EXPECT_EQ(lib::with_song([](const Song* song) { return song ? int(song->params.speed) : -1; }), 5)
        << "the new song plays 5 frames a tick";
  }
}

// Save over a file that is there: the question and its two buttons inside the window and whole;
// Keep it leaves the file as it was, Replace writes the song into it.
TEST_F(SmallWindowDialogs, TheReplaceQuestionShowsWholeAndItsButtonsAnswer) {
  TempFolder tmp("small-replace");
  ASSERT_FALSE(tmp.path.empty());
  for (const ScreenSize& s : kScreens) {
    SCOPED_TRACE(where(s));
    const fs::path there = tmp.path / "song1.morvane";
    { std::ofstream(there) << "old"; }
    deckwork::set_ui_scale(s.text);
    TempConfig config;
    Driver d(config.dir(), s.window);
    d.frames(3);
    d.key(SDLK_s, KMOD_LCTRL | KMOD_LSHIFT);
    d.frames(2);
    ASSERT_NE(d.app().files.file_window, nullptr) << "Save As opens the file window";
    const auto ask = [&] {
      const std::array<float, 4> f = d.app().files.file_window->name_field;
      d.click_at(ImVec2((f[0] + f[2]) / 2, (f[1] + f[3]) / 2));
      d.frames(2);
      ImGui::SetCurrentContext(d.ui().context());
      d.key(SDLK_a, KMOD_LCTRL);
      d.type(there.string());
      d.frame();
      d.key(SDLK_RETURN);
      return d.frames_until(
          [&] { return d.app().files.file_window && d.app().files.file_window->replace_path; }, 3000);
    };
    ASSERT_TRUE(ask()) << "the name of a file that is there asks first";
    d.frames(3);
    const std::string question = "song1.morvane is there already. Replace it?";
    // The question's lines, in their order, make the question whole.
    std::string shown;
    for (const deckwork::PaintRecord& t : d.log().items)
      if (t.kind == deckwork::PaintRecord::Kind::Text &&
          t.colour == deckwork::THEMES[size_t(d.app().theme_index())].theme.warn &&
          question.find(t.text) != std::string::npos && !t.text.empty()) {
        EXPECT_TRUE(inside(ImRect(t.a, t.b), ImRect(ImVec2(0, 0), s.window)) && whole_across(t))
            << "\"" << t.text << "\" at " << text_of(ImRect(t.a, t.b)) << " cut at "
            << text_of(ImRect(t.clip_min, t.clip_max));
        shown += (shown.empty() ? "" : " ") + t.text;
      }
    EXPECT_EQ(shown, question);
    for (const char* b : {"Replace", "Keep it"}) {
      const deckwork::PaintRecord* t = d.find(b);
      ASSERT_NE(t, nullptr) << b;
      EXPECT_TRUE(inside(ImRect(t->a, t->b), ImRect(ImVec2(0, 0), s.window)) && whole_across(*t))
          << b << " at " << text_of(ImRect(t->a, t->b)) << " cut at "
          << text_of(ImRect(t->clip_min, t->clip_max));
    }
    const deckwork::PaintRecord* keep = d.find("Keep it");
    const ImRect screen(ImVec2(0, 0), s.window);
    ASSERT_TRUE(click_shown(d, ImRect(keep->a, keep->b), screen, "Keep it"));
    d.frames(3);
    ASSERT_NE(d.app().files.file_window, nullptr) << "Keep it leaves the window open";
    EXPECT_FALSE(d.app().files.file_window->replace_path) << "Keep it ends the question";
    EXPECT_EQ(testing::file_text(there), "old") << "Keep it keeps the file";

    ASSERT_TRUE(ask());
    d.frames(3);
    const deckwork::PaintRecord* replace = d.find("Replace");
    ASSERT_NE(replace, nullptr);
    ASSERT_TRUE(click_shown(d, ImRect(replace->a, replace->b), screen, "Replace"));
    EXPECT_TRUE(d.frames_until([&] { return testing::file_text(there) != "old"; }, 5000))
        << "Replace writes the file";
    EXPECT_NE(testing::file_text(there).find("\"params\""), std::string::npos) << "a song's project text";
  }
}

// The Shortcuts popup with a page on every key: each row, name and x button inside the window
// or within the popup's scrolling; the last row's x empties its key.
TEST_F(SmallWindowDialogs, TheShortcutsPopupStaysInsideTheWindowAndItsButtonsWork) {
  for (const ScreenSize& s : kScreens) {
    SCOPED_TRACE(where(s));
    deckwork::set_ui_scale(s.text);
    Driver d(std::nullopt, s.window);
    d.frames(3);
    for (uint8_t k = 0; k < 10; ++k) testing::store_page(d, k);
    const ImVec2 at(s.window.x / 2, s.window.y / 3);
    d.move(at);
    d.frame();
    d.key(SDLK_p, KMOD_LCTRL | KMOD_LSHIFT);
    d.frames(4);
    ASSERT_TRUE(d.app().windows.shortcuts_page) << "Ctrl+Shift+P opens the popup";
    const ImGuiWindow* popup = window_named(d, "Shortcuts");
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(inside(popup->Rect(), ImRect(ImVec2(0, 0), s.window)))
        << "the popup at " << text_of(popup->Rect());
    const pages::ShortcutsPageState& st = d.app().shortcuts;
    for (size_t i = 0; i < 10; ++i)
      for (const auto& [what, r] : {std::pair{"row", st.rows[i]}, {"name", st.names[i]}, {"x", st.xs[i]}}) {
        EXPECT_GT(r.GetWidth(), 0) << what << " " << i;
        EXPECT_TRUE(reachable(r, popup, s.window)) << what << " " << i << " at " << text_of(r);
      }
    ImRect x = d.app().shortcuts.xs[9];
    if (!inside(x, shown_part(popup, s.window))) {
      ImGui::SetCurrentContext(d.ui().context());
      ImGui::SetScrollY(window_named(d, "Shortcuts"), window_named(d, "Shortcuts")->ScrollMax.y);
      d.frames(2);
      x = d.app().shortcuts.xs[9];
    }
    ASSERT_TRUE(click_shown(d, x, shown_part(window_named(d, "Shortcuts"), s.window), "the last row's x"));
    d.frames(2);
    EXPECT_FALSE(d.app().tabs.pages[9]) << "the x empties its key";
    EXPECT_TRUE(d.app().tabs.pages[8]) << "the key above keeps its page";
  }
}

}  // namespace
}  // namespace app::small_window_dialogs_test
