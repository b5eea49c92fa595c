// The pages, the Export and file windows, the instrument list, the start panel and the timeline's
// headers of the real App at 150 % and 200 % text in windows of 800 x 600 and 1280 x 720, and at
// 100 % in 1920 x 1440: a field shows its whole value, a button at the end of a row stays inside
// the window and does its job when clicked, a text too long for its place is broken between
// words or ends in "..." rather than being cut in the middle of a word, a text stays inside
// the box drawn round it, each Preferences page scrolls down to its last row, and the clip
// editor's header items stand side by side.
#include "app/app_clip_testing.h"
#include "app/app_testing.h"
#include "app/hosts/clip_host.h"
#include "app/hosts/midi_host.h"
#include "app/middle_panel.h"
#include "app/midi_port_testing.h"

#include "mapping/clip_ref.h"
#include "views/clip/clip_editor.h"
#include "views/files/file_window.h"
#include "views/pages/export_window.h"
#include "views/pages/settings_page.h"

#include "deckwork/painter.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace app::small_window_pages_test {
namespace {

using testing::box;
using testing::Driver;

using Size = testing::ScreenSize;

std::string name_of(const Size& s) {
  return std::to_string(int(s.window.x)) + "x" + std::to_string(int(s.window.y)) + " at " +
         std::to_string(int(s.text * 100)) + " %";
}

const Size kSizes[] = {{{800, 600}, 1.5f}, {{800, 600}, 2.0f}, {{1280, 720}, 2.0f}, {{1920, 1440}, 1.0f}};

class SmallWindowPages : public testing::ShippedPrefsTest, public ::testing::WithParamInterface<Size> {
 protected:
  void SetUp() override {
    testing::ShippedPrefsTest::SetUp();
    deckwork::set_ui_scale(GetParam().text);
  }
};

// A text painted wholly inside its clip at the sides.
bool whole_in_clip(const deckwork::PaintRecord& r) {
  return r.a.x >= r.clip_min.x - 0.5f && r.b.x <= r.clip_max.x + 0.5f;
}

// The window the toolkit draws under this name in the main window's context, if any.
ImGuiWindow* toolkit_window(Driver& d, const char* name) {
  ImGui::SetCurrentContext(d.ui().context());
  return ImGui::FindWindowByName(name);
}

// The width the toolkit's text field needs to show `text` whole in the main window's font.
float field_need(Driver& d, const char* text) {
  ImGui::SetCurrentContext(d.ui().context());
  return ImGui::CalcTextSize(text).x + 2 * ImGui::GetStyle().FramePadding.x;
}

TEST_P(SmallWindowPages, TheExportPagesAddressFieldsShowTheirWholeValue) {
  Driver d(std::nullopt, GetParam().window);
  lib::edit_song_no_rebuild("export settings", [](Song& s) {
    s.export_.base = 0x0800;
    s.export_.zp = 0xfc;
  });
  d.app().tabs.left_tab = kTabExport;
  d.app().tabs.fill_page = true;
  d.frames(4);
  ASSERT_NE(d.app().files.export_page, nullptr);
  for (const auto& [label, value] : {std::pair{"Load address", "$0800"}, std::pair{"Zero page", "$FC"}}) {
    const ImRect* field = nullptr;
    for (const auto& [l, r] : d.app().files.export_page->controls)
      if (l == label) field = &r;
    ASSERT_NE(field, nullptr) << label;
    EXPECT_GE(field->GetWidth() + 0.5f, field_need(d, value))
        << label << "'s field " << box(*field) << " cuts " << value << " at " << name_of(GetParam());
  }
}

// File > Export... on each of its targets: Choose... at the end of the Save as row lies inside
// the Export window and the program's window, and a click on it opens the file window. On the
// Audio page, the Percussive button at the end of the Instruments row lies inside the window.
TEST_P(SmallWindowPages, TheExportWindowsChooseButtonIsInsideTheWindowAndOpensTheFileWindow) {
  Driver d(std::nullopt, GetParam().window);
  const ImRect screen(ImVec2(0, 0), GetParam().window);
  for (uint8_t target = 0; target < 3; ++target) {
    SCOPED_TRACE("target " + std::to_string(target) + " at " + name_of(GetParam()));
    d.app().settings.export_kind = target;
    d.frame();
    ASSERT_TRUE(d.click("File"));
    d.frame();
    ASSERT_TRUE(d.click("Export..."));
    d.frames(3);
    pages::ExportWindow* w = d.app().files.export_window.get();
    ASSERT_NE(w, nullptr);
    const ImGuiWindow* popup = toolkit_window(d, "export");
    ASSERT_NE(popup, nullptr);
    const ImRect choose = w->drawn.choose_button;
    EXPECT_TRUE(popup->InnerClipRect.Contains(choose))
        << "Choose... " << box(choose) << " leaves the Export window " << box(popup->InnerClipRect);
    EXPECT_TRUE(screen.Contains(choose)) << "Choose... " << box(choose) << " leaves the program's window";
    if (target == 1) {
      const ImRect* percussive = nullptr;
      for (const auto& [l, r] : w->drawn.controls)
        if (l == "Percussive") percussive = &r;
      ASSERT_NE(percussive, nullptr);
      EXPECT_LE(percussive->Max.x, popup->InnerClipRect.Max.x + 0.5f)
          << "Percussive " << box(*percussive) << " runs past the Export window "
          << box(popup->InnerClipRect);
    }
    d.click_at(choose);
    d.frames(2);
    ASSERT_NE(d.app().files.file_window, nullptr) << "Choose... opened the file window";
    EXPECT_EQ(d.app().files.file_window->request.title, "Export to");
    d.key(SDLK_ESCAPE);
    d.frames(2);
    ASSERT_EQ(d.app().files.file_window, nullptr);
    d.key(SDLK_ESCAPE);
    d.frames(2);
    ASSERT_EQ(d.app().files.export_window, nullptr);
  }
}

// File > Open on a folder of a song with a long name: the name shows whole or ends in "...",
// never cut in the middle by the column's edge, and the file type switch shows whole.
TEST_P(SmallWindowPages, TheFileWindowEndsALongNameInDotsAndShowsTheTypeSwitchWhole) {
  testing::TempFolder folder("morvane-small-window");
  ASSERT_FALSE(folder.path.empty());
  const std::string long_name = "the song that starts the second side of the tape.morvane";
  std::ofstream(folder.path / long_name) << "x";
  Driver d(std::nullopt, GetParam().window);
  d.frame();
  ASSERT_TRUE(d.click("File"));
  d.frame();
  ASSERT_TRUE(d.click("Open"));
  d.frames(2);
  ASSERT_NE(d.app().files.file_window, nullptr);
  d.app().files.file_window->navigate(folder.path);
  ASSERT_TRUE(d.frames_until([&] { return !d.app().files.file_window->listing_rx; }));
  d.frames(3);
  const deckwork::PaintRecord* name = nullptr;
  for (const deckwork::PaintRecord& r : d.log().items) {
    if (r.kind != deckwork::PaintRecord::Kind::Text) continue;
    if (r.text == long_name || (r.text.size() > 3 && r.text.ends_with("...") &&
                                long_name.starts_with(r.text.substr(0, r.text.size() - 3))))
      name = &r;
  }
  ASSERT_NE(name, nullptr) << "the song's row is drawn";
  EXPECT_TRUE(whole_in_clip(*name)) << "\"" << name->text << "\" at " << box(ImRect(name->a, name->b))
                                    << " is cut by its clip at " << name->clip_max.x << ", "
                                    << name_of(GetParam());
  for (const char* kind : {"Morvane song", "All files"}) {
    const deckwork::PaintRecord* k = d.find(kind);
    ASSERT_NE(k, nullptr) << kind;
    EXPECT_TRUE(whole_in_clip(*k) && k->b.x <= GetParam().window.x)
        << "\"" << kind << "\" at " << box(ImRect(k->a, k->b)) << " is cut at " << name_of(GetParam());
  }
  d.key(SDLK_ESCAPE);
  d.frames(2);
}

// The instrument list's "+Add instrument" stays inside the button's box, and the box adds an
// instrument when clicked.
TEST_P(SmallWindowPages, TheAddInstrumentLabelStaysInsideItsBox) {
  Driver d(std::nullopt, GetParam().window);
  d.app().tabs.left_tab = kTabInstrument;
  d.app().tabs.fill_page = true;
  d.frames(4);
  std::vector<const deckwork::PaintRecord*> items;
  for (const deckwork::PaintRecord& r : d.log().items) items.push_back(&r);
  size_t at = items.size();
  for (size_t i = 0; i < items.size(); ++i)
    if (items[i]->kind == deckwork::PaintRecord::Kind::Text && items[i]->text == "+Add instrument") at = i;
  ASSERT_LT(at, items.size()) << "the button is drawn";
  const deckwork::PaintRecord* outline = nullptr;
  for (size_t i = at; i-- > 0 && !outline;)
    if (items[i]->kind == deckwork::PaintRecord::Kind::Stroke) outline = items[i];
  ASSERT_NE(outline, nullptr);
  // The outline is inset by 3 points from the button's box.
  const ImRect button(ImVec2(outline->a.x - 3, outline->a.y - 3), ImVec2(outline->b.x + 3, outline->b.y + 3));
  const deckwork::PaintRecord& label = *items[at];
  EXPECT_LE(label.b.y - label.a.y, button.GetHeight() + 0.5f)
      << "the label " << box(ImRect(label.a, label.b)) << " is taller than its box " << box(button) << " at "
      << name_of(GetParam());
  // Where the list shows the button (its outline lights under the pointer), a click on it adds an
  // instrument.
  const deckwork::Color32 rest = outline->colour;
  const ImVec2 outline_at = outline->a;
  d.move(button.GetCenter());
  d.frames(2);
  bool lit = false;
  for (const deckwork::PaintRecord& r : d.log().items)
    if (r.kind == deckwork::PaintRecord::Kind::Stroke && r.a.x == outline_at.x && r.a.y == outline_at.y &&
        r.colour != rest)
      lit = true;
  if (!lit) return;
  const size_t before = testing::song_now().names.size();
  d.click_at(button);
  d.frames(2);
  EXPECT_EQ(testing::song_now().names.size(), before + 1)
      << "a click on " << box(button) << " added an instrument";
}

// The clip editor's hint, with no clip picked, in the half of the middle panel beside another
// tab: broken between words into lines that each show whole.
TEST_P(SmallWindowPages, TheClipEditorsHintBesideAnotherTabIsBrokenBetweenWords) {
  Driver d(std::nullopt, GetParam().window);
  d.frame();
  d.app().selection.clip.reset();
  d.app().tabs.side_by_side = true;
  d.app().tabs.left_tab = kTabSettings;
  d.app().tabs.right_tab = kTabClip;
  d.app().tabs.fill_page = true;
  d.frames(3);
  const std::string hint = kClipEditorHint;
  std::string joined;
  for (const deckwork::PaintRecord& r : d.log().items) {
    if (r.kind != deckwork::PaintRecord::Kind::Text || r.text.size() < 4 ||
        hint.find(r.text) == std::string::npos)
      continue;
    if (r.a.x < d.app().tabs.side_rects[1].Min.x - 0.5f) continue;  // a text of the other half
    joined += (joined.empty() ? "" : " ") + r.text;
    EXPECT_TRUE(whole_in_clip(r)) << "\"" << r.text << "\" at " << box(ImRect(r.a, r.b))
                                  << " is cut by its clip " << r.clip_min.x << ".." << r.clip_max.x << " at "
                                  << name_of(GetParam());
  }
  EXPECT_EQ(joined, hint) << "the hint's lines hold its words";
}

// The timeline's Global lane, unfolded: its name shows whole or ends in "...", never cut in the
// middle by the add button beside it.
TEST_P(SmallWindowPages, TheGlobalLanesNameIsWholeOrEndsInDots) {
  Driver d(std::nullopt, GetParam().window);
  d.frame();
  d.app().timeline->headers.lane_open[3] = true;
  d.frames(3);
  const deckwork::PaintRecord* name = nullptr;
  for (const deckwork::PaintRecord& r : d.log().items)
    if (r.kind == deckwork::PaintRecord::Kind::Text &&
        (r.text == "Global" || (r.text.size() > 3 && r.text.ends_with("...") &&
                                std::string_view("Global").starts_with(r.text.substr(0, r.text.size() - 3)))))
      name = &r;
  ASSERT_NE(name, nullptr) << "the Global lane's header is drawn";
  EXPECT_TRUE(whole_in_clip(*name)) << "\"" << name->text << "\" at " << box(ImRect(name->a, name->b))
                                    << " is cut by its clip at " << name->clip_max.x << ", "
                                    << name_of(GetParam());
}

// The View menu with a page stored in each of its ten slots: every entry lies inside the
// program's window, and a click on one near its end (Inspector) does its job.
TEST_P(SmallWindowPages, TheViewMenusEntriesAreInsideTheWindowAndTakeClicks) {
  Driver d(std::nullopt, GetParam().window);
  d.frame();
  for (uint8_t slot = 0; slot < 10; ++slot) testing::store_page(d, slot);
  ASSERT_TRUE(d.click("View"));
  d.frame();
  const ImRect screen(ImVec2(0, 0), GetParam().window);
  for (const char* entry : {"Shortcuts page...", "Fill the window", "Detach transport", "Signal Path",
                            "Spectrum", "Inspector", "Back", "Forward", "Restore default pages"}) {
    const deckwork::PaintRecord* r = d.find(entry);
    ASSERT_NE(r, nullptr) << entry;
    const ImRect seen(ImMax(r->a, r->clip_min), ImMin(r->b, r->clip_max));
    EXPECT_TRUE(screen.Contains(ImRect(r->a, r->b)) && seen.Min.x <= r->a.x + 0.5f &&
                seen.Max.x >= r->b.x - 0.5f && seen.Max.y >= r->b.y - 0.5f)
        << "\"" << entry << "\" at " << box(ImRect(r->a, r->b)) << " is not shown whole at "
        << name_of(GetParam());
  }
  const bool before = d.app().windows.inspector_open;
  ASSERT_TRUE(d.click("Inspector"));
  d.frames(2);
  EXPECT_NE(d.app().windows.inspector_open, before) << "the click on Inspector switched the Inspector";
}

// A fake picture for the start panel's logo: the test host makes no textures.
const ImTextureID kLogo = reinterpret_cast<ImTextureID>(uintptr_t(0x5107));

// The start panel (no tab open): the version line's text is 0.034 times the logo's height,
// whatever the text size.
TEST_P(SmallWindowPages, TheStartPanelsVersionLineIsSizedByTheLogo) {
  Driver d(std::nullopt, GetParam().window);
  d.frame();
  d.app().windows.splash = kLogo;
  d.app().windows.splash_w = 832;
  d.app().windows.splash_h = 568;
  d.app().tabs.side_by_side = false;
  d.app().tabs.left_tab = kNoTab;
  d.frames(2);
  const deckwork::PaintRecord* version = d.find("Version 0.1.0");
  float logo_h = 0;
  for (ImGuiWindow* w : d.ui().context()->Windows) {
    if (!w->WasActive) continue;
    const ImDrawList& l = *w->DrawList;
    for (const ImDrawCmd& c : l.CmdBuffer) {
      if (c.TextureId != kLogo || c.ElemCount == 0) continue;
      float lo = FLT_MAX, hi = -FLT_MAX;
      for (unsigned e = 0; e < c.ElemCount; ++e) {
        const float y = l.VtxBuffer[int(c.VtxOffset + l.IdxBuffer[int(c.IdxOffset + e)])].pos.y;
        lo = std::min(lo, y);
        hi = std::max(hi, y);
      }
      logo_h = std::max(logo_h, hi - lo);
    }
  }
  d.app().windows.splash = nullptr;
  ASSERT_NE(version, nullptr);
  ASSERT_GT(logo_h, 0) << "the logo is drawn";
  EXPECT_NEAR(version->width, std::max(6.0f, 0.034f * logo_h), 0.01f)
      << "the version line's text size for a logo " << logo_h << " high at " << name_of(GetParam());
}

// A Preferences page's last row: the page's name in the window's column, the end of the name of
// the area its rows scroll in, the control the row ends in, and what a click on it changes.
struct LastRow {
  const char* section;
  std::string_view area;
  std::function<ImRect(App&)> control;
  std::function<int(App&)> value;
};

const LastRow kLastRows[] = {
    {"Editor", "/prefs_editor", [](App& a) { return a.editor_page.drawn["arp_names"]; },
     [](App& a) { return int(a.settings.arp_names); }},
    {"Audio", "/prefs_audio", [](App& a) { return a.audio_page.drawn["dac_leakage"]; },
     [](App&) { return int(lib::dac_leakage()); }},
    {"MIDI", "/midi_page", [](App& a) { return midi_state(a).page.drawn["notes"]; },
     [](App& a) { return int(midi_state(a).settings.controllers.at(0).notes); }},
    // The last mouse gesture's keys: the click opens their list.
    {"Keys", "/input_page",
     [](App& a) { return a.keys_page.mouse_rows.empty() ? ImRect() : a.keys_page.mouse_rows.back().list; },
     [](App& a) { return int(a.keys_page.menu_items.size()); }},
};

// The drawn toolkit window whose name ends in `tail` (a child's name is its parent's, a slash,
// its own and an id).
ImGuiWindow* area_named(Driver& d, std::string_view tail) {
  ImGui::SetCurrentContext(d.ui().context());
  for (ImGuiWindow* w : GImGui->Windows) {
    const std::string_view name(w->Name);
    const size_t at = name.rfind(tail);
    if (w->WasActive && at != std::string_view::npos &&
        name.find('/', at + tail.size()) == std::string_view::npos)
      return w;
  }
  return nullptr;
}

// Each Preferences page, with a MIDI controller there: turns of the wheel over the page bring
// its last row's control wholly into the part of the page shown, and a click on it does its job.
TEST_P(SmallWindowPages, EachPreferencesPagesLastRowIsReachedWithTheWheelAndTakesAClick) {
  testing::TempConfig config;
  Driver d(config.dir(), GetParam().window);
  testing::TestMidiPorts ports(d.app(), {"Keys 49"});
  d.frames(3);
  for (const LastRow& row : kLastRows) {
    SCOPED_TRACE(std::string(row.section) + " at " + name_of(GetParam()));
    testing::open_preferences_section(d, row.section);
    d.frames(4);
    ImRect shown, control;
    for (int turn = 0; turn < 200; ++turn) {
      const ImGuiWindow* area = area_named(d, row.area);
      ASSERT_NE(area, nullptr);
      shown = ImRect(area->InnerClipRect.Min, ImMin(area->InnerClipRect.Max, GetParam().window));
      control = row.control(d.app());
      ASSERT_GT(control.GetWidth(), 0) << "the control is drawn";
      if (shown.Contains(control)) break;
      // Over the labels' column, where no control takes the wheel.
      d.move(ImVec2(shown.Min.x + 4, shown.GetCenter().y));
      d.wheel(-1);
      d.frames(2);
    }
    ASSERT_TRUE(shown.Contains(control))
        << "the control " << box(control) << " is out of the page shown " << box(shown);
    const int before = row.value(d.app());
    d.click_at(control);
    d.frames(2);
    EXPECT_NE(row.value(d.app()), before) << "the click did its job";
    d.key(SDLK_ESCAPE);  // a list opened closes
    d.frames(2);
  }
}

// The clip editor on voice 1's clip, with a note picked and a glide length kept, so that the
// header shows every item it has: each of them (the clip's label, its name field, the picked
// note's instrument box, the glide chip, "Transpose" and the buttons) lies inside the band and
// clear of the others; the label is whole or its start with "...". Where the band has the room,
// as at 1920 x 1440, every item stands where the wide header has it.
TEST_P(SmallWindowPages, TheClipEditorsHeaderItemsLieSideBySideInTheBand) {
  Driver d(std::nullopt, GetParam().window);
  d.frames(2);
  lib::edit_song("Notes", [](Song& s) {
    const ClipInst& c = s.arrangement[0][0];
    std::vector<uint8_t>& p = s.pool[c.seq];
    std::fill(p.begin(), p.end(), 0);
    p[4 * c.offset] = 37;
  });
  d.frames(2);
  open_clip(d.app(), clip_ref(0, 0));
  d.frames(3);
  ASSERT_NE(d.app().clip_editor, nullptr);
  d.app().selection.picks[0] = {0};  // the note on the clip's first step
  testing::editor(d).glide_length = 3;
  d.frames(3);
  const ImRect band = testing::editor(d).header_rect;
  char title[32];
  std::snprintf(title, sizeof title, "Voice 1 clip %02X", testing::song_now().arrangement[0][0].seq);
  const std::string whole = title;
  std::vector<std::pair<std::string, ImRect>> items;
  std::string label;
  for (const deckwork::PaintRecord& r : d.log().items)
    if (r.kind == deckwork::PaintRecord::Kind::Text &&
        band.Contains(ImVec2(r.a.x + 1, (r.a.y + r.b.y) / 2)) &&
        (r.text == "Transpose" || r.text.starts_with("V"))) {
      items.emplace_back(r.text, ImRect(r.a, r.b));
      if (r.text != "Transpose") label = r.text;
    }
  for (const auto& [name, r] : testing::editor(d).header_buttons)
    if (r.Min.y >= band.Min.y - 0.5f && r.Max.y <= band.Max.y + 0.5f) items.emplace_back(name, r);
  for (std::size_t i = 0; i < items.size(); ++i) {
    const auto& [name, r] = items[i];
    EXPECT_TRUE(r.Min.x >= band.Min.x - 0.5f && r.Max.x <= band.Max.x + 0.5f)
        << name << " " << box(r) << " leaves the band " << box(band) << " at " << name_of(GetParam());
    for (std::size_t j = i + 1; j < items.size(); ++j)
      EXPECT_FALSE(r.Overlaps(items[j].second))
          << name << " " << box(r) << " overlaps " << items[j].first << " " << box(items[j].second) << " at "
          << name_of(GetParam());
  }
  EXPECT_TRUE(label == whole || (label.size() > 3 && label.ends_with("...") &&
                                 whole.starts_with(label.substr(0, label.size() - 3))))
      << "the label reads \"" << label << "\"";
  for (const char* control : {"-", "Transpose field", "+", "F", "D", "A", "S", "H", "<>", "^v", "X"})
    EXPECT_TRUE(testing::header_button(d, control)) << control << " is drawn";
  if (GetParam().window.x < 1920) return;
  // As wide as it asks: the label whole, the name field 200 wide from 10 after it, the instrument
  // box, the chip, and "Transpose" ending 332 from the band's right.
  EXPECT_EQ(label, whole);
  const auto name = testing::header_button(d, "clip name");
  ASSERT_TRUE(name);
  const ImRect drawn_label =
      std::find_if(items.begin(), items.end(), [&](const auto& i) { return i.first == whole; })->second;
  EXPECT_NEAR(name->Min.x, drawn_label.Max.x + 10, 1.0f);
  EXPECT_NEAR(name->GetWidth(), 200, 1.0f);
  EXPECT_TRUE(testing::header_button(d, "note_instr"));
  EXPECT_TRUE(testing::header_button(d, "Glides take 3 steps"));
  const deckwork::PaintRecord* transpose = d.find("Transpose");
  ASSERT_NE(transpose, nullptr);
  EXPECT_NEAR(transpose->b.x, band.Max.x - 332, 1.0f);
}

INSTANTIATE_TEST_SUITE_P(Sizes, SmallWindowPages, ::testing::ValuesIn(kSizes),
                         [](const ::testing::TestParamInfo<Size>& i) {
                           return testing::size_name(i.param.window, i.param.text);
                         });

}  // namespace
}  // namespace app::small_window_pages_test
