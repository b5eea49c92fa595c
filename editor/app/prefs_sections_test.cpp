// The Preferences window's section column on the real App: each section picked by its name
// shows its own page (and none of another's), is drawn selected, and is the one the window opens
// on again after Esc, its close button or its key; a new App opens on Editor. A shot of the
// window goes to prefs_sections.png (Audio), prefs_sections_editor.png, prefs_sections_midi.png
// and prefs_sections_keys.png in the test program's picture folder under TMPDIR.
#include "app/app_testing.h"
#include "app/hosts/editor_prefs.h"
#include "app/shot_app_testing.h"

#include "deckwork/theme.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace app {
namespace {

using testing::Driver;
using testing::TempConfig;

constexpr const char* kPrefsSectionNames[4] = {"Editor", "Audio", "MIDI", "Keys"};

// A row and a value a user reads on each page.
struct SectionPage {
  const char* name;
  std::vector<const char*> texts;
};
const SectionPage kPrefsSectionPages[4] = {
    {"Editor", {"Arp strike window", "Grey", "100%"}},
    {"Audio", {"Low latency", "By chip"}},
    {"MIDI", {"Pitch bend range", "Keep a log of each take"}},
    {"Keys", {"Load keys...", "Play / Pause", "Space"}},
};

void prefs_sections_open(Driver& d) {
  d.key(SDLK_p, KMOD_LCTRL);
  d.frames(2);
}

// The last frame's texts, for a failure's message.
std::string prefs_sections_texts(const Driver& d) {
  std::string out;
  for (const deckwork::PaintRecord& r : d.log().items)
    if (r.kind == deckwork::PaintRecord::Kind::Text) out += "[" + r.text + "] ";
  return out;
}

// The section's name in the window's column: the leftmost text of that name (the MIDI page has
// a heading "MIDI" of its own).
const deckwork::PaintRecord* column_name(const Driver& d, std::string_view name) {
  const deckwork::PaintRecord* best = nullptr;
  for (const deckwork::PaintRecord& r : d.log().items)
    if (r.kind == deckwork::PaintRecord::Kind::Text && r.text == name && (!best || r.a.x < best->a.x)) best = &r;
  return best;
}

// The section names the window's column draws: all four, the one on show in the strong text
// colour on a fill of the accent colour, the others in the plain text colour; one under the
// other in their order, left of the page.
void expect_column_marks(const Driver& d, uint8_t current) {
  const deckwork::Theme& t = deckwork::THEMES[0].theme;
  float y = -1;
  for (uint8_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(kPrefsSectionNames[i]);
    const deckwork::PaintRecord* r = column_name(d, kPrefsSectionNames[i]);
    ASSERT_NE(r, nullptr) << prefs_sections_texts(d);
    EXPECT_GT(r->a.y, y) << "below the one before";
    y = r->a.y;
    EXPECT_EQ(r->colour, i == current ? t.text_strong : t.text);
    const ImVec2 mid((r->a.x + r->b.x) / 2, (r->a.y + r->b.y) / 2);
    bool marked = false;
    for (const deckwork::PaintRecord& f : d.log().items)
      marked |= f.kind == deckwork::PaintRecord::Kind::Fill && f.colour == t.accent && f.a.x <= mid.x && mid.x <= f.b.x &&
                f.a.y <= mid.y && mid.y <= f.b.y;
    EXPECT_EQ(marked, i == current);
  }
}

class AppPrefsSections : public ::testing::Test {
 protected:
  void SetUp() override { install_shared_prefs(EditorPrefs{}); }
  void TearDown() override { install_shared_prefs(EditorPrefs{}); }
};

TEST_F(AppPrefsSections, EachSectionShowsItsOwnPageAndIsDrawnSelected) {
  TempConfig cfg;
  Driver d(cfg.dir());
  d.frames(2);
  prefs_sections_open(d);
  ASSERT_EQ(d.app().windows.prefs_page, 0) << "Editor at start-up";
  EXPECT_NE(d.find("Preferences"), nullptr) << "the header's title";
  // The manual beside the pages names every row: the header's Help switch takes it away, so
  // that only the page on show names its rows.
  ASSERT_TRUE(d.app().settings.settings_help);
  d.click_at(d.app().windows.prefs_help_at);
  d.frames(2);
  ASSERT_FALSE(d.app().settings.settings_help);
  expect_column_marks(d, 0);
  // Keys, MIDI, Audio, Editor, in an order that leaves each page for another.
  for (uint8_t i : {3, 1, 2, 0}) {
    SCOPED_TRACE(kPrefsSectionNames[i]);
    const deckwork::PaintRecord* pick = column_name(d, kPrefsSectionNames[i]);
    ASSERT_NE(pick, nullptr);
    d.click_at(ImVec2((pick->a.x + pick->b.x) / 2, (pick->a.y + pick->b.y) / 2));
    d.frames(2);
    EXPECT_EQ(d.app().windows.prefs_page, i);
    const deckwork::PaintRecord* name = column_name(d, kPrefsSectionNames[i]);
    ASSERT_NE(name, nullptr);
    for (const char* text : kPrefsSectionPages[i].texts) {
      const deckwork::PaintRecord* r = d.find(text);
      ASSERT_NE(r, nullptr) << text << ": " << prefs_sections_texts(d);
      EXPECT_GT(r->a.x, name->b.x) << text << " stands right of the column";
    }
    for (uint8_t j = 0; j < 4; ++j)
      if (j != i) {
        EXPECT_EQ(d.find(kPrefsSectionPages[j].texts[0]), nullptr) << kPrefsSectionPages[j].texts[0];
      }
    expect_column_marks(d, i);
  }
  d.key(SDLK_ESCAPE);
  d.frames(2);
}

TEST_F(AppPrefsSections, EscAndTheCloseButtonCloseItAndItReopensOnTheSectionLastShown) {
  TempConfig cfg;
  {
    Driver d(cfg.dir());
    d.frames(2);
    prefs_sections_open(d);
    ASSERT_TRUE(d.click_leftmost("MIDI"));
    d.frames(2);
    d.key(SDLK_ESCAPE);
    d.frames(2);
    EXPECT_GT(d.app().windows.prefs_page, 3) << "closed";
    EXPECT_EQ(d.find("Pitch bend range"), nullptr);
    prefs_sections_open(d);
    EXPECT_EQ(d.app().windows.prefs_page, 2) << "MIDI again";
    EXPECT_NE(d.find("Pitch bend range"), nullptr) << prefs_sections_texts(d);
    // Audio, then the header's X.
    ASSERT_TRUE(d.click_leftmost("Audio"));
    d.frames(2);
    const ImVec2 x = d.app().windows.prefs_close_at;
    const deckwork::PaintRecord* title = d.find("Preferences");
    ASSERT_NE(title, nullptr);
    EXPECT_NEAR(x.y, (title->a.y + title->b.y) / 2, 2.0f) << "X and title share the header";
    EXPECT_GT(x.x, d.find("Low latency")->b.x) << "at the header's right end";
    d.click_at(x);
    d.frames(2);
    EXPECT_GT(d.app().windows.prefs_page, 3) << "closed";
    prefs_sections_open(d);
    EXPECT_EQ(d.app().windows.prefs_page, 1) << "Audio again";
    EXPECT_NE(d.find("Low latency"), nullptr);
    // Its key again closes it; once more opens it on Audio.
    prefs_sections_open(d);
    EXPECT_GT(d.app().windows.prefs_page, 3) << "closed by its key";
    EXPECT_EQ(d.find("Low latency"), nullptr);
    prefs_sections_open(d);
    EXPECT_EQ(d.app().windows.prefs_page, 1) << "Audio again";
    d.key(SDLK_ESCAPE);
    d.frames(2);
  }
  // The section is the run's own: another App opens on Editor, and editor.txt keeps no section.
  Driver again(cfg.dir());
  again.frames(2);
  prefs_sections_open(again);
  EXPECT_EQ(again.app().windows.prefs_page, 0);
  EXPECT_NE(again.find("Arp strike window"), nullptr);
  const auto file = cfg.dir() / "editor.txt";
  if (std::filesystem::exists(file)) {
    const std::string text = testing::file_text(file);
    EXPECT_EQ(text.find("Audio"), std::string::npos) << text;
  }
  again.key(SDLK_ESCAPE);
  again.frames(2);
}

TEST(AppPrefsSectionsScreenshot, TheWindowWithItsColumnOnTheAudioSection) {
  if (auto why = testing::ShellApp::unmet()) GTEST_SKIP() << *why;
  TempConfig cfg;
  testing::ShotApp app("Morvane - prefs", ImVec2(1400, 900), 3, std::nullopt, cfg.dir());
  ASSERT_TRUE(app.error().empty()) << app.error();
  // Audio (prefs_sections.png), Editor, MIDI and Keys (prefs_sections_editor.png and so on),
  // each with the manual beside it as shipped.
  for (const auto& [page, name] : {std::pair<uint8_t, const char*>{1, "prefs_sections"}, {0, "prefs_sections_editor"},
                                   {2, "prefs_sections_midi"}, {3, "prefs_sections_keys"}}) {
    SCOPED_TRACE(name);
    app->windows.prefs_page = page;
    app.frames(8);
    EXPECT_TRUE(app.shoot(name));
  }
  app->windows.prefs_page = 255;
  app.frames(2);
}

}  // namespace
}  // namespace app
