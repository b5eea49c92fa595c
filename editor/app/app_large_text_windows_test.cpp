// The Inspector, the History window and the hover texts at large text, on the real App: the
// Inspector's title and switches readable inside its panel or window, the floating panel inside a
// short main window, the History rows' labels clear of their marks, and the hover texts of the
// toolbar, the export window, the instrument list and the clip editor inside the window.
#include "app/app_clip_testing.h"
#include "app/app_testing.h"
#include "app/hosts/clip_host.h"
#include "app/hosts/keys_bridge.h"
#include "app/instrument_testing.h"
#include "app/view_state.h"

#include "mapping/clip_ref.h"

#include "views/pages/export_window.h"
#include "views/toolbar/toolbar.h"

#include "ui/keys.h"

#include "sidcore/base/fixtures.h"
#include "sidcore/store/lib.h"

#include "deckwork/painter.h"

#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace app::large_text_windows_test {
namespace {

using app::testing::Driver;
using deckwork::PaintRecord;

class LargeTextWindows : public testing::ShippedPrefsTest {};

constexpr const char* kPanel = "Inspector###morvane_inspector_docked";

std::string percent(float scale) { return std::to_string(int(std::lround(scale * 100))) + " %"; }

// The toolkit window of that name in `ctx`, when it was drawn in the last frame.
ImGuiWindow* drawn_window(ImGuiContext* ctx, const char* name) {
  ImGuiContext* before = ImGui::GetCurrentContext();
  ImGui::SetCurrentContext(ctx);
  ImGuiWindow* w = ImGui::FindWindowByName(name);
  ImGui::SetCurrentContext(before);
  return w && w->Active ? w : nullptr;
}

// The child window of `parent` whose name starts with `id` (the toolkit adds its id's hex).
ImGuiWindow* child_of(ImGuiContext* ctx, const ImGuiWindow* parent, const std::string& id) {
  for (ImGuiWindow* w : ctx->Windows)
    if (w->ParentWindow == parent && w->Active && std::string(w->Name).find("/" + id) != std::string::npos)
      return w;
  return nullptr;
}

// The tooltip the context showed in its last frame, if any.
ImGuiWindow* shown_tooltip(ImGuiContext* ctx) {
  for (ImGuiWindow* w : ctx->Windows)
    if ((w->Flags & ImGuiWindowFlags_Tooltip) && w->Active && !w->Hidden) return w;
  return nullptr;
}

bool import_consultant(Driver& d) {
  const std::filesystem::path song = std::filesystem::path(MORVANE_FIXTURES) / "goattracker/consultant.sng";
  if (!std::filesystem::exists(song)) return false;
  d.drop(song.string());
  if (!testing::waiting_import(d)) return false;
  d.app().requests.song = SongRequest::OpenImport;
  d.frames(4);
  return true;
}

// ---- The Inspector -----------------------------------------------------------------------------

// Three instruments of consultant.sng picked: the title names them all, on as many lines as it
// takes, and each of its lines and each switch's label ends inside what the panel (or the
// window of its own, 320 points wide) shows, at 100 % and 200 % text.
TEST_F(LargeTextWindows, InspectorTitleAndSwitchesStayInsideWhatItShows) {
  MORVANE_NEED_FIXTURE_PATH(std::filesystem::path(MORVANE_FIXTURES) / "goattracker/consultant.sng",
                            "the GoatTracker fixture");
  const std::string title = "3 instruments: 01 BD+Hihat, 02 BD+Snare, 03 Sawtooth";
  const std::vector<std::string> toggles = {"Hard restart", "Re-attack", "Pitch accumulates", "Routes filter",
                                            "Percussive"};
  for (const bool detached : {false, true})
    for (const float scale : {1.0f, 2.0f}) {
      SCOPED_TRACE(std::string(detached ? "window of its own" : "panel") + " at " + percent(scale));
      Driver d;
      d.host().own_windows = true;
      deckwork::set_ui_scale(scale);
      ASSERT_TRUE(import_consultant(d));
      d.app().windows.detached.inspector_detached = detached;
      d.app().windows.inspector_open = true;
      d.frame();
      d.app().tabs.focus_region = 3;
      d.app().transport.open_instrument = 1;
      d.app().instrument_picks = 0b1110;
      d.frames(3);
      ImGuiContext* ctx = nullptr;
      ImGuiWindow* panel = nullptr;
      if (detached) {
        deckwork::Ui* own = d.host().window("Morvane - Inspector");
        ASSERT_NE(own, nullptr);
        ctx = own->context();
        panel = drawn_window(ctx, "##morvane_inspector");
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(panel->Size.x, 320);
      } else {
        ctx = d.ui().context();
        panel = drawn_window(ctx, kPanel);
      }
      ASSERT_NE(panel, nullptr);
      const ImGuiWindow* rows = child_of(ctx, panel, "inspector_scroll");
      ASSERT_NE(rows, nullptr) << "the rows' scroll area";
      const float shown_right = panel->InnerClipRect.Max.x, rows_right = rows->InnerClipRect.Max.x;

      // The title's lines, top to bottom: the first starts it, the others stand under it.
      std::vector<const PaintRecord*> lines;
      for (const PaintRecord& r : d.log().items)
        if (r.kind == PaintRecord::Kind::Text && r.a.x >= panel->Pos.x && r.b.x <= panel->Pos.x + 2000 &&
            (lines.empty() ? r.text.starts_with("3 instruments:")
                           : r.a.x == lines.front()->a.x && std::abs(r.a.y - lines.back()->b.y) <= 1))
          lines.push_back(&r);
      ASSERT_FALSE(lines.empty()) << "the title is drawn";
      std::string joined;
      for (const PaintRecord* l : lines) {
        joined += (joined.empty() ? "" : " ") + l->text;
        EXPECT_LE(l->b.x, shown_right + 0.5f)
            << "title line '" << l->text << "' ends inside what the panel shows";
      }
      EXPECT_EQ(joined, title) << "every instrument's name readable";
      if (scale == 1.0f) {
        EXPECT_EQ(lines.size(), 1u) << "at 100 % the title stays on one line";
      }

      for (const std::string& label : toggles) {
        const PaintRecord* r = d.find(label);
        ASSERT_NE(r, nullptr) << "the switch '" << label << "' shows its whole label";
        EXPECT_LE(r->b.x, rows_right + 0.5f) << "'" << label << "' ends inside what the rows show";
        EXPECT_GE(r->a.x, rows->InnerClipRect.Min.x - 0.5f) << label;
      }
    }
}

// The floating panel first stands 320 x 420 at 340 points left of the main window's right edge
// and 110 (times the text size) below its top where that fits; in a shorter window it is held to
// the room below that top (kept at least 160 high, moved up where even that does not fit), and
// once the main window shrinks under it, it comes inside with its resize corner.
TEST_F(LargeTextWindows, InspectorPanelStaysInsideTheMainWindow) {
  struct Case {
    ImVec2 window;
    float scale;
    ImRect panel;
  };
  const std::vector<Case> cases = {
      {{1600, 1000}, 1.0f, ImRect(1260, 110, 1580, 530)}, {{1600, 1000}, 2.0f, ImRect(1260, 220, 1580, 640)},
      {{800, 600}, 2.0f, ImRect(460, 220, 780, 600)},     {{800, 300}, 2.0f, ImRect(460, 140, 780, 300)},
      {{300, 600}, 1.0f, ImRect(0, 110, 300, 530)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(int(c.window.x)) + " x " + std::to_string(int(c.window.y)) + " at " +
                 percent(c.scale));
    Driver d(std::nullopt, c.window);
    deckwork::set_ui_scale(c.scale);
    d.app().windows.inspector_open = true;
    d.frames(3);
    const ImGuiWindow* w = drawn_window(d.ui().context(), kPanel);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->Pos.x, c.panel.Min.x);
    EXPECT_EQ(w->Pos.y, c.panel.Min.y);
    EXPECT_EQ(w->Size.x, c.panel.GetWidth());
    EXPECT_EQ(w->Size.y, c.panel.GetHeight());
  }
  // Opened in a big window, then the window made smaller than where the panel stands.
  Driver d(std::nullopt, ImVec2(1600, 1000));
  deckwork::set_ui_scale(2.0f);
  d.app().windows.inspector_open = true;
  d.frames(3);
  d.resize(ImVec2(1000, 500));
  d.frames(3);
  const ImGuiWindow* w = drawn_window(d.ui().context(), kPanel);
  ASSERT_NE(w, nullptr);
  EXPECT_GE(w->Pos.x, 0);
  EXPECT_GE(w->Pos.y, 0);
  EXPECT_LE(w->Pos.x + w->Size.x, 1000) << "the resize corner within reach";
  EXPECT_LE(w->Pos.y + w->Size.y, 500) << "the resize corner within reach";
  EXPECT_EQ(w->Size.x, 320) << "it keeps its width where that fits";
}

// ---- The History window ------------------------------------------------------------------------

// In the window of its own (380 x 560), the step before the current one carries "saved" and the
// flip key: its label ends before "saved" and "saved" before the key, at 100 % and 200 % text;
// where the whole label does not fit, it ends in "...".
TEST_F(LargeTextWindows, HistoryLabelsStayClearOfTheMarks) {
  const std::string label = "Arp holds through gate-off";
  for (const float scale : {1.0f, 2.0f}) {
    SCOPED_TRACE(percent(scale));
    Driver d;
    d.host().own_windows = true;
    deckwork::set_ui_scale(scale);
    d.frame();
    lib::edit_song(label, [](Song& s) { s.names[0] = "a"; });
    lib::mark_saved();
    lib::edit_song("Set instrument", [](Song& s) { s.names[0] = "b"; });
    d.frame();
    run_action(d.app(), keys::kind::History, 0, 0);
    d.frames(3);
    ASSERT_NE(d.host().window("Morvane - History"), nullptr);
    const std::optional<std::string> flip = shortcut_text(keys::kind::Flip);
    ASSERT_TRUE(flip) << "the flip action has a key";
    const PaintRecord* saved = d.find("saved");
    const PaintRecord* key = d.find(*flip);
    ASSERT_NE(saved, nullptr);
    ASSERT_NE(key, nullptr);
    const PaintRecord* row = nullptr;
    for (const PaintRecord& r : d.log().items)
      if (r.kind == PaintRecord::Kind::Text && r.text.starts_with("Arp") &&
          std::abs(r.a.y + r.b.y - saved->a.y - saved->b.y) <= 4)
        row = &r;
    ASSERT_NE(row, nullptr) << "the step's label on the row of \"saved\"";
    EXPECT_LT(row->b.x, saved->a.x) << "'" << row->text << "' ends before \"saved\"";
    EXPECT_LT(saved->b.x, key->a.x) << "\"saved\" ends before the flip key";
    EXPECT_LE(key->b.x, key->clip_max.x + 0.5f) << "the flip key inside the window";
    if (row->text != label) {
      EXPECT_TRUE(row->text.ends_with("...")) << row->text;
      EXPECT_TRUE(label.starts_with(row->text.substr(0, row->text.size() - 3))) << row->text;
    }
    if (scale == 1.0f) {
      EXPECT_EQ(row->text, label) << "at 100 % the whole label fits";
    }
  }
}

// ---- The toolbar's hover texts -----------------------------------------------------------------

// The hover texts of the Signal and Frames switches, the toolbar's last buttons, stand inside the
// main window at 100 % and 200 % text in a small and a big window (a text wider than the window
// goes on more lines).
TEST_F(LargeTextWindows, ToolbarHoverTextsStayInsideTheWindow) {
  for (const ImVec2 size : {ImVec2(800, 600), ImVec2(1600, 1000)})
    for (const float scale : {1.0f, 2.0f})
      for (const char* id : {"tb_signal", "tb_frames"}) {
        SCOPED_TRACE(std::string(id) + " in " + std::to_string(int(size.x)) + " x " +
                     std::to_string(int(size.y)) + " at " + percent(scale));
        Driver d(std::nullopt, size);
        deckwork::set_ui_scale(scale);
        d.app().open_tab(kTabInstrument);
        d.frames(3);
        ASSERT_TRUE(d.app().toolbar);
        const std::optional<ImRect> button = d.app().toolbar->control(id);
        ASSERT_TRUE(button) << "the switch is shown";
        d.move(button->GetCenter());
        d.frames(3);
        const ImGuiWindow* tip = shown_tooltip(d.ui().context());
        ASSERT_NE(tip, nullptr) << "the hover text shows";
        EXPECT_GE(tip->Pos.x, 0);
        EXPECT_LE(tip->Pos.x + tip->Size.x, size.x) << "its right edge inside the window";
        EXPECT_GT(tip->Pos.y, button->Min.y) << "below the pointer";
        EXPECT_LE(tip->Pos.y + tip->Size.y, size.y);
      }
}

// ---- Hover texts of the pages --------------------------------------------------------------------

// Long hover texts of the export window, the instrument list's row menu and the clip editor's
// header at 200 % text in an 800 x 600 window: each is wider than the window on one line, and
// stands inside it on more lines.
TEST_F(LargeTextWindows, LongHoverTextsOfThePagesStayInsideASmallWindow) {
  const ImVec2 size(800, 600);
  const struct {
    const char* name;
    std::function<void(Driver&)> open;
    std::function<std::optional<ImRect>(Driver&)> control;
  } cases[] = {
      {"the export window's Percussive (no instrument is marked)",
       [](Driver& d) {
         d.app().settings.export_kind = uint8_t(pages::ExportTarget::Audio);
         d.app().files.export_window_requested = true;
         d.frames(3);
       },
       [](Driver& d) -> std::optional<ImRect> {
         if (const pages::ExportWindow* w = d.app().files.export_window.get())
           for (const auto& [label, r] : w->drawn.controls)
             if (label == "Percussive") return r;
         return std::nullopt;
       }},
      {"the instrument list's chip of two instruments picked",
       [](Driver& d) {
         lib::edit_song("Two instruments", [](Song& s) {
           while (s.names.size() < 2) s.add_instrument();
         });
         testing::open_page(d, 0);
         d.app().instrument_page->picked = 0b11;
         d.frames(2);
       },
       [](Driver& d) -> std::optional<ImRect> {
         const deckwork::PaintRecord* chip = d.find("2 PICKED  x");
         if (!chip) return std::nullopt;
         return ImRect(chip->a, chip->b);
       }},
      {"the clip editor's Arp notes switch",
       [](Driver& d) {
         open_clip(d.app(), clip_ref(0, 0));
         d.frames(3);
         ASSERT_NE(d.app().clip_editor, nullptr);
       },
       [](Driver& d) { return testing::header_button(d, "A"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Driver d(std::nullopt, size);
    deckwork::set_ui_scale(2.0f);
    d.frames(3);
    c.open(d);
    if (HasFatalFailure()) return;
    const std::optional<ImRect> control = c.control(d);
    ASSERT_TRUE(control) << "the control is drawn";
    d.move(control->GetCenter());
    d.frames(3);
    const ImGuiWindow* tip = shown_tooltip(d.ui().context());
    ASSERT_NE(tip, nullptr) << "the hover text shows";
    EXPECT_GE(tip->Pos.x, 0);
    EXPECT_LE(tip->Pos.x + tip->Size.x, size.x) << "its right edge inside the window";
    EXPECT_LE(tip->Pos.y + tip->Size.y, size.y);
  }
}

}  // namespace
}  // namespace app::large_text_windows_test
