// The Export page in the settings frame, drawn frame by frame in a headless toolkit context and
// typed into through the input queue; judged through the song's export settings, its history
// and the lines the page drew.
#include <cstring>

#include "export_page_check.h"
#include "page_widgets.h"
#include "settings_page.h"

#include "sidcore/store/lib.h"
#include "sidcore/store/lib_instr_edits.h"
#include "sidcore/store/lib_testing.h"

#include "deckwork/headless.h"
#include "deckwork/theme.h"

#include <gtest/gtest.h>

namespace pages {
namespace {

const deckwork::Theme& grey() { return deckwork::THEMES[0].theme; }

class ExportPageTest : public lib_testing::StoreTest {
 protected:
  deckwork::Headless h;
  SettingsPageState st;
  ImVec2 size{1400, 1000};
  std::optional<std::filesystem::path> song_file;

  void SetUp() override {
    StoreTest::SetUp();
    start("song");
  }
  void frame() {
    if (h.fonts().needs_rebuild()) h.fonts().rebuild();
    h.ui().begin_frame(size, 1.0f, 1.0f / 60.0f);
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(size);
    ImGui::Begin("middle", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
    SettingsEnv env{grey(), false, 0.0, {}, song_file};
    draw_settings_tab(st, env, ImRect(ImVec2(0, 0), size), SettingsPage::Export);
    ImGui::End();
    h.ui().end_frame();
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) frame();
  }
  const ImRect* control(std::string_view label) {
    for (auto& [l, r] : st.controls)
      if (l == label) return &r;
    return nullptr;
  }
  void click_at(ImVec2 p) {
    h.move(p.x, p.y);
    frame();
    h.button(true, p.x, p.y);
    frame();
    h.button(false, p.x, p.y);
    frame();
  }
  void type(const char* text) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    std::strncpy(e.text.text, text, sizeof e.text.text - 1);
    h.ui().queue().push(e);
    frame();
  }
  // Clicks the field, types the text and clicks off the field.
  void enter(std::string_view field, const char* text) {
    frames(2);
    const ImRect* r = control(field);
    ASSERT_TRUE(r) << field;
    click_at(r->GetCenter());
    type(text);
    click_at(ImVec2(size.x - 20, size.y - 20));
    frames(2);
  }
  bool drew_start(std::string_view start) const {
    for (const std::string& l : st.lines)
      if (l.starts_with(start)) return true;
    return false;
  }
  std::vector<std::string> labels() { return lib::history_labels().first; }
};

TEST_F(ExportPageTest, ATitleTypedAndLeftIsOneStepTrimmed) {
  const std::size_t steps = labels().size();
  enter("Title", "  Night Drive  ");
  EXPECT_EQ(lib::export_settings()->title, "Night Drive");
  EXPECT_EQ(labels().size(), steps + 1);
  EXPECT_EQ(labels().back(), "export settings");
}

TEST_F(ExportPageTest, AnAddressThatDoesNotParseChangesNothingAndSaysWhy) {
  enter("Load address", "10000");  // five characters: the field holds no more
  EXPECT_FALSE(lib::export_settings()->base);
  EXPECT_TRUE(drew_start("Not changed: `10000` is not a hex address up to $FFFF")) << st.lines.size();
  enter("Zero page", "100");
  EXPECT_FALSE(lib::export_settings()->zp);
  EXPECT_TRUE(drew_start("Not changed: `100` is not a hex address up to $FF"));
}

TEST_F(ExportPageTest, APackingSwitchIsOneSongSettingsStep) {
  frames(2);
  ASSERT_TRUE(control("Stagger the gatetimers"));
  click_at(control("Stagger the gatetimers")->GetCenter());
  frames(1);
  EXPECT_EQ(lib::song_transport_params()->pack_gstagger, 1);
  EXPECT_EQ(labels().back(), "song settings");
}

TEST_F(ExportPageTest, AnEmptyTitleTakesTheSongFilesStemOnce) {
  song_file = std::filesystem::path("/songs/A very long name of a song file, longer than the field.morvane");
  frames(2);
  EXPECT_EQ(lib::export_settings()->title, "A very long name of a song file");
  lib::edit_song_no_rebuild("export settings", [](Song& s) { s.export_.title.clear(); });
  frames(2);
  EXPECT_EQ(lib::export_settings()->title, "") << "a title cleared later stays empty";
}

TEST(HexField, TextsAndRefusals) {
  struct Case {
    const char* text;
    uint32_t max;
    std::optional<uint32_t> value;
    const char* refusal;
  };
  const Case cases[] = {
      {"$0800", 0xFFFF, 0x800, nullptr}, {"0x800", 0xFFFF, 0x800, nullptr}, {"$$0x0800", 0xFFFF, 0x800, nullptr},
      {"800", 0xFFFF, 0x800, nullptr},   {"", 0xFFFF, std::nullopt, nullptr}, {"+ff", 0xFF, 0xFF, nullptr},
      {"fc", 0xFF, 0xFC, nullptr},       {"$10000", 0xFFFF, std::nullopt, "`10000` is not a hex address up to $FFFF"},
      {"+", 0xFF, std::nullopt, "`+` is not a hex address up to $FF"},
      {"12g", 0xFF, std::nullopt, "`12g` is not a hex address up to $FF"},
  };
  for (const Case& c : cases) {
    auto r = parse_hex_field(c.text, c.max);
    if (c.refusal) {
      ASSERT_FALSE(r) << c.text;
      EXPECT_EQ(r.error(), c.refusal);
    } else {
      ASSERT_TRUE(r) << c.text;
      EXPECT_EQ(*r, c.value) << c.text;
    }
  }
}

// Where a song of a footprint loads, by the PSID file's rules: nothing of it below $0400 (the zero
// page, the stack, the vectors), all of it below $D000 (the I/O), and its end, where the free
// pages a SID player may relocate into begin, not in $9F01-$BF00 (they would start inside the
// BASIC ROM's $A000-$BFFF). Whole pages only.
TEST(LoadStretches, ByTheFootprint) {
  struct Case {
    ExportFootprint f;
    const char* text;
  };
  const Case cases[] = {
      {{0, 0x0900}, "$0400-$9600 or $B700-$C700"},       // the compact start song's
      {{0x0100, 0x0BE1}, "$0500-$9300 or $B400-$C400"},  // the page below the player
      {{0x0200, 0x0100}, "$0600-$9E00 or $BF00-$CF00"},
      {{0, 0x9B00}, "$0400 or $2500-$3500"},  // at $0400 it ends at $9F00
      {{0, 0x9C00}, "$2400-$3400"},           // every end below $BF01 is in $9F01-$BF00
      {{0, 0xBB01}, "$0400-$1400"},           // ends from $BF01
      {{0, 0xCC00}, "$0400"},
      {{0, 0xCC01}, ""},
      {{0x0100, 0xD000}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(load_stretches_text(load_stretches(c.f)), c.text);
  }
}

}  // namespace
}  // namespace pages
