// The Preferences window's header and the Editor page's drop-downs on the real App: the Help
// switch between the title and the close button shows and hides the manual beside the Editor,
// Audio, MIDI and Keys pages (one App-wide switch, kept in editor.txt as settings_help), the
// manual marks the row the pointer rests on (one mark shared by Editor and Audio), and the
// Theme and Text size drop-downs offer their choices, apply them at once and write editor.txt
// at once.
#include "app/app_testing.h"
#include "app/hosts/editor_prefs.h"

#include "deckwork/theme.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

namespace app {
namespace {

using testing::Driver;
using testing::file_text;
using testing::TempConfig;

// An entry of the Theme row's manual text and headings of the other pages' manuals.
constexpr const char* kThemeHelp = "The colours of the editor: Grey or Navy, picked from the drop-down.";
constexpr const char* kMidiHelp = "MIDI learn";
constexpr const char* kKeysHelp = "The Keys page";

// The value of a line of editor.txt ("key value"), if it has one.
std::optional<std::string> header_file_value(const std::filesystem::path& file, const std::string& key) {
  if (!std::filesystem::exists(file)) return std::nullopt;
  std::istringstream in(file_text(file));
  for (std::string l; std::getline(in, l);)
    if (l.starts_with(key + " ")) return l.substr(key.size() + 1);
  return std::nullopt;
}

// The leftmost text of that name: the section's name in the window's column, or a row's label.
const deckwork::PaintRecord* header_leftmost(const Driver& d, std::string_view text) {
  const deckwork::PaintRecord* best = nullptr;
  for (const deckwork::PaintRecord* r : d.find_all(text))
    if (!best || r->a.x < best->a.x) best = r;
  return best;
}

ImVec2 header_mid(const deckwork::PaintRecord& r) { return ImVec2((r.a.x + r.b.x) / 2, (r.a.y + r.b.y) / 2); }

// The Help switch's label: the text "Help" on the switch's line nearest left of it (the menu
// bar has a Help of its own).
const deckwork::PaintRecord* header_help_label(Driver& d) {
  const ImVec2 sw = d.app().windows.prefs_help_at;
  const deckwork::PaintRecord* best = nullptr;
  for (const deckwork::PaintRecord* r : d.find_all("Help"))
    if (std::abs(header_mid(*r).y - sw.y) < 3 && r->b.x < sw.x && (!best || r->a.x > best->a.x)) best = r;
  return best;
}

void header_open(Driver& d, const char* section) {
  if (d.app().windows.prefs_page > 3) d.key(SDLK_p, KMOD_LCTRL);
  ASSERT_LE(d.app().windows.prefs_page, 3) << "Preferences open";
  d.frame();
  ASSERT_TRUE(d.click_leftmost(section)) << section;
  d.frames(2);
}

class AppPrefsHeader : public ::testing::Test {
 protected:
  void SetUp() override { install_shared_prefs(EditorPrefs{}); }
  void TearDown() override { install_shared_prefs(EditorPrefs{}); }
};

TEST_F(AppPrefsHeader, TheHelpSwitchShowsAndHidesTheManualBesideEachPageAndEditorTxtKeepsIt) {
  TempConfig cfg;
  const auto file = cfg.dir() / "editor.txt";
  {
    Driver d(cfg.dir(), ImVec2(1400, 900));
    d.frames(2);
    header_open(d, "Editor");
    // The switch and its label "Help" sit in the header, between its middle and the X.
    const deckwork::PaintRecord* title = d.find("Preferences");
    ASSERT_NE(title, nullptr);
    const ImVec2 sw = d.app().windows.prefs_help_at;
    const ImVec2 x = d.app().windows.prefs_close_at;
    EXPECT_NEAR(sw.y, header_mid(*title).y, 2.0f) << "in the header";
    EXPECT_LT(sw.x, x.x - 14) << "left of the close button";
    const deckwork::PaintRecord* label = header_help_label(d);
    ASSERT_NE(label, nullptr);
    EXPECT_GT(label->a.x, (title->a.x + x.x) / 2 - 20) << "from about the header's middle";
    // On as shipped: the manual stands right of the rows.
    ASSERT_TRUE(d.app().settings.settings_help);
    const deckwork::PaintRecord* help = d.find(kThemeHelp);
    ASSERT_NE(help, nullptr) << "the manual beside the Editor page";
    EXPECT_GT(help->a.x, d.app().editor_page.drawn.at("theme").Max.x) << "right of the rows";

    // A click on the switch: the manual goes, the rows stay; editor.txt has it about a second later.
    d.click_at(sw);
    d.frames(2);
    EXPECT_FALSE(d.app().settings.settings_help);
    EXPECT_EQ(d.find(kThemeHelp), nullptr);
    EXPECT_NE(d.find("Arp strike window"), nullptr);
    EXPECT_TRUE(d.frames_until([&] { return header_file_value(file, "settings_help") == "0"; }))
        << (std::filesystem::exists(file) ? file_text(file) : "no editor.txt");
    // Off on every page: the MIDI and Keys pages show no manual either.
    header_open(d, "MIDI");
    EXPECT_NE(d.find("Pitch bend range"), nullptr);
    EXPECT_EQ(d.find(kMidiHelp), nullptr);
    header_open(d, "Keys");
    EXPECT_NE(d.find("Load keys..."), nullptr);
    EXPECT_EQ(d.find(kKeysHelp), nullptr);

    // A click on the label "Help" turns it on again: the Keys page's manual, then MIDI's.
    label = header_help_label(d);
    ASSERT_NE(label, nullptr);
    d.click_at(header_mid(*label));
    d.frames(2);
    EXPECT_TRUE(d.app().settings.settings_help);
    EXPECT_NE(d.find(kKeysHelp), nullptr) << "the manual beside the Keys page";
    header_open(d, "MIDI");
    EXPECT_NE(d.find(kMidiHelp), nullptr) << "the manual beside the MIDI page";
    EXPECT_NE(d.find("Pitch bend range"), nullptr);
    // Off once more, and kept for the next run.
    d.click_at(d.app().windows.prefs_help_at);
    d.frames(2);
    EXPECT_FALSE(d.app().settings.settings_help);
    EXPECT_TRUE(d.frames_until([&] { return header_file_value(file, "settings_help") == "0"; }));
    d.key(SDLK_ESCAPE);
    d.frames(2);
  }
  Driver again(cfg.dir(), ImVec2(1400, 900));
  again.frames(2);
  EXPECT_FALSE(again.app().settings.settings_help) << "read back from editor.txt";
  header_open(again, "Editor");
  EXPECT_NE(again.find("Theme"), nullptr);
  EXPECT_EQ(again.find(kThemeHelp), nullptr);
  again.key(SDLK_ESCAPE);
  again.frames(2);
}

// The manual marks (in the bright accent) the entry of the row the pointer rests on; the Audio
// page shares the mark with the Editor page, the MIDI page has its own.
TEST_F(AppPrefsHeader, TheManualMarksTheRowThePointerRestsOnAndAudioSharesTheMark) {
  TempConfig cfg;
  Driver d(cfg.dir(), ImVec2(1400, 900));
  d.frames(2);
  header_open(d, "Editor");
  ASSERT_TRUE(d.app().settings.settings_help);
  const deckwork::Color32 lit = deckwork::THEMES[0].theme.accent_hi;
  // The manual's entry of that name: the rightmost text of it.
  const auto entry_lit = [&](std::string_view name) {
    const deckwork::PaintRecord* best = nullptr;
    for (const deckwork::PaintRecord* r : d.find_all(name))
      if (!best || r->a.x > best->a.x) best = r;
    return best && best->colour == lit;
  };
  EXPECT_FALSE(entry_lit("FFT tilt"));
  const deckwork::PaintRecord* row = header_leftmost(d, "FFT tilt");
  ASSERT_NE(row, nullptr);
  d.move(header_mid(*row));
  ASSERT_TRUE(d.frames_until([&] { return entry_lit("FFT tilt"); })) << "marked after a rest";
  EXPECT_FALSE(entry_lit("Theme"));
  // The Audio page: its rows stand where they do, the mark stays on FFT tilt until the pointer
  // rests on one of them.
  header_open(d, "Audio");
  ASSERT_NE(d.find("Low latency"), nullptr);
  d.frames(2);
  EXPECT_TRUE(entry_lit("FFT tilt")) << "one mark for Editor and Audio";
  row = header_leftmost(d, "Low latency");
  ASSERT_NE(row, nullptr);
  d.move(header_mid(*row));
  EXPECT_TRUE(d.frames_until([&] { return entry_lit("Low latency"); }));
  EXPECT_FALSE(entry_lit("FFT tilt"));
  // The MIDI page's manual follows its own rows.
  header_open(d, "MIDI");
  row = header_leftmost(d, "Take logs");
  ASSERT_NE(row, nullptr);
  d.move(header_mid(*row));
  EXPECT_TRUE(d.frames_until([&] { return entry_lit("Take logs"); }));
  EXPECT_FALSE(entry_lit("Pitch bend range"));
  d.key(SDLK_ESCAPE);
  d.frames(2);
}

// Each drop-down offers its choices in order; each choice applies at once (the toolkit's theme,
// the UI scale) and editor.txt has it at once, not a second later.
TEST_F(AppPrefsHeader, ThemeAndTextSizeDropDownsApplyEachChoiceAndWriteEditorTxtAtOnce) {
  TempConfig cfg;
  const auto file = cfg.dir() / "editor.txt";
  Driver d(cfg.dir(), ImVec2(1400, 900));
  d.frames(2);
  header_open(d, "Editor");
  struct Choice {
    const char* label;
    int theme;      // -1: not a theme
    float scale;    // 0: not a text size
  };
  struct DropDown {
    const char* id;
    const char* key;
    std::vector<Choice> choices;  // in the order offered; picked in a different one below
    std::vector<std::size_t> picks;
  } const drop_downs[] = {
      {"theme", "theme", {{"Grey", 0, 0}, {"Navy", 1, 0}}, {1, 0}},
      {"text_scale",
       "text_scale",
       {{"100%", -1, 1.0f}, {"125%", -1, 1.25f}, {"150%", -1, 1.5f}, {"175%", -1, 1.75f}, {"200%", -1, 2.0f}},
       {3, 1, 4, 2, 0}},
  };
  // A text of that name painted inside the drop-down's box.
  const auto box_shows = [&](const char* id, const char* label) {
    const ImRect box = d.app().editor_page.drawn.at(id);
    for (const deckwork::PaintRecord* r : d.find_all(label))
      if (box.Contains(header_mid(*r))) return true;
    return false;
  };
  for (const DropDown& dd : drop_downs) {
    const char* current = dd.choices[0].label;  // as shipped
    for (std::size_t pick : dd.picks) {
      const Choice& c = dd.choices[pick];
      SCOPED_TRACE(std::string(dd.id) + " " + c.label);
      d.click_at(d.app().editor_page.drawn.at(dd.id).GetCenter());
      d.frames(2);
      EXPECT_TRUE(box_shows(dd.id, current)) << "the open box still shows " << current;
      // The list: every choice, one under the other in order.
      float y = -1;
      for (const Choice& o : dd.choices) {
        const auto it = d.app().editor_page.drawn.find(std::string(dd.id) + ": " + o.label);
        ASSERT_NE(it, d.app().editor_page.drawn.end()) << o.label;
        EXPECT_GT(it->second.Min.y, y) << o.label;
        y = it->second.Min.y;
      }
      std::filesystem::remove(file);
      d.click_at(d.app().editor_page.drawn.at(std::string(dd.id) + ": " + c.label).GetCenter());
      d.frame();
      EXPECT_FALSE(d.app().editor_page.drawn.contains(std::string(dd.id) + ": " + c.label)) << "the list closed";
      const std::optional<std::string> kept = header_file_value(file, dd.key);
      ASSERT_TRUE(kept.has_value()) << "written at once";
      if (c.theme >= 0) {
        EXPECT_EQ(*kept, c.label);
        d.frame();
        EXPECT_EQ(d.app().theme_index(), c.theme);
      } else {
        EXPECT_FLOAT_EQ(std::stof(*kept), c.scale);
        EXPECT_FLOAT_EQ(deckwork::ui_scale(), c.scale);
      }
      d.frames(2);
      EXPECT_TRUE(box_shows(dd.id, c.label)) << "the box shows the choice";
      current = c.label;
    }
  }
  d.key(SDLK_ESCAPE);
  d.frames(2);
}

}  // namespace
}  // namespace app
