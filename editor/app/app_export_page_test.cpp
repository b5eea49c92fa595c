// The Export tab and File > Export... on the real App: a load address the song does not fit at is
// refused in one sentence naming where it does fit (and those addresses are taken), a refusal
// goes when another song comes in, and a file that cannot be written is named once on the
// status line.
#include "app/app_testing.h"
#include "app/hosts/editor_prefs.h"

#include "views/pages/export_window.h"
#include "views/pages/settings_page.h"

#include "sidcore/base/fixtures.h"
#include "sidcore/store/lib.h"
#include "sidcore/store/lib_instr_edits.h"

#include "deckwork/theme.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace app {
namespace export_page_test {

namespace fs = std::filesystem;
using testing::Driver;

// The Export tab shown on the left, drawn.
pages::SettingsPageState& export_tab(Driver& d) {
  d.app().tabs.left_tab = kTabExport;
  d.frames(3);
  return *d.app().files.export_page;
}

// The text typed into a field of the Export tab, then Enter.
void enter(Driver& d, std::string_view field, std::string_view text) {
  pages::SettingsPageState& st = export_tab(d);
  std::optional<ImRect> at;
  for (const auto& [label, r] : st.controls)
    if (label == field) at = r;
  ASSERT_TRUE(at) << field;
  testing::type_slowly(d, at->GetCenter(), text, SDLK_RETURN, [] {});
  d.frames(2);
}

// The tab's "Not changed: " line as last drawn, if any.
std::optional<std::string> refusal_line(Driver& d) {
  for (const std::string& l : export_tab(d).lines)
    if (l.starts_with("Not changed: ")) return l;
  return std::nullopt;
}

// "$0400" in a line, read as a number.
uint32_t hex_at(const std::string& line, std::size_t at) {
  return uint32_t(std::stoul(line.substr(at + 1, 4), nullptr, 16));
}

// The load addresses a refusal names after "loads at ": each stretch's first and last.
std::vector<std::pair<uint32_t, uint32_t>> stretches_of(const std::string& line) {
  std::vector<std::pair<uint32_t, uint32_t>> out;
  std::size_t at = line.find("loads at ");
  if (at == std::string::npos) return out;
  at += 9;
  while (at < line.size() && line[at] == '$') {
    const uint32_t first = hex_at(line, at);
    uint32_t last = first;
    at += 5;
    if (line.compare(at, 2, "-$") == 0) {
      last = hex_at(line, at + 1);
      at += 6;
    }
    out.emplace_back(first, last);
    if (line.compare(at, 4, " or ") != 0) break;
    at += 4;
  }
  return out;
}

// Each load address that does not fit is refused before anything is written, in one sentence
// that names the address and the stretches of memory the song loads at, never in the
// assembler's words; the lowest and the highest address named are taken as they are typed, the
// page below and the page above refused. The compact layout loads from $0400 (its working memory
// lies above its data); the preview's layout keeps its working memory in the page below the
// player, so from $0500.
TEST(AppExportTab, ALoadAddressTheSongDoesNotFitAtSaysWhereItDoes) {
  struct Case {
    bool compact;
    const char* typed;
    const char* begins;  // after "Not changed: "
    uint32_t lowest;
  };
  const Case cases[] = {
      {true, "fff0", "at load address $FFF0 the player and the song would end past $FFFF", 0x0400},
      {true, "0000", "at load address $0000 the player would reach down into the zero page", 0x0400},
      {true, "0100", "at load address $0100 the player would reach down into the zero page", 0x0400},
      {true, "0200", "at load address $0200 the player would reach down into the zero page", 0x0400},
      {true, "d000", "at load address $D000 the player and the song would end at $D", 0x0400},
      {false, "0400", "at load address $0400 the player would reach down into the zero page", 0x0500},
      {false, "e000", "at load address $E000 the player and the song would end at $E", 0x0500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    Driver d(std::nullopt, {1920, 1440});
    d.frame();
    const bool compact = c.compact;
    lib::edit_song_no_rebuild("export settings", [compact](Song& s) { s.export_.compact = compact; });
    const std::size_t steps = testing::history().size();
    enter(d, "Load address", c.typed);
    const std::optional<std::string> line = refusal_line(d);
    ASSERT_TRUE(line);
    EXPECT_TRUE(line->starts_with(std::string("Not changed: ") + c.begins)) << *line;
    for (const char* inner : {"asm6502", "0x", "label", ".org", "compact layout", "\n"})
      EXPECT_EQ(line->find(inner), std::string::npos) << inner << " in " << *line;
    EXPECT_FALSE(lib::export_settings()->base) << "the song keeps its load address";
    EXPECT_EQ(testing::history().size(), steps) << "no step";
    const auto stretches = stretches_of(*line);
    ASSERT_FALSE(stretches.empty()) << *line;
    EXPECT_EQ(stretches.front().first, c.lowest) << *line;
    const uint32_t highest = stretches.back().second;
    EXPECT_GE(highest, 0xB000u) << "the start song is small";
    EXPECT_LT(highest, 0xD000u);
    // The ends of what it names are taken; past them is refused.
    for (const auto& [at, fits] : {std::pair<uint32_t, bool>{c.lowest, true},
                                   {highest, true},
                                   {c.lowest - 0x100, false},
                                   {highest + 0x100, false}}) {
      char typed[8];
      std::snprintf(typed, sizeof typed, "%04x", unsigned(at));
      SCOPED_TRACE(typed);
      enter(d, "Load address", typed);
      EXPECT_EQ(lib::export_settings()->base == std::optional<uint16_t>(uint16_t(at)), fits);
      EXPECT_EQ(refusal_line(d).has_value(), !fits);
    }
  }
}

// A refusal is of the song it was made on: a song made new, opened from its file or imported
// takes it away; the tab keeps it while the same song stays.
TEST(AppExportTab, ARefusalGoesWhenAnotherSongComesIn) {
  testing::TempConfig cfg;
  const fs::path song_file = cfg.root() / "other.morvane";
  std::ofstream(song_file, std::ios::binary)
      << lib::song_json(lib::default_song(), std::nullopt, std::nullopt);
  const fs::path goat = fs::path(MORVANE_FIXTURES) / "goattracker" / "consultant.sng";
  MORVANE_NEED_FIXTURE_PATH(goat, "a GoatTracker song");
  struct Case {
    const char* how;
    std::function<void(Driver&)> bring;
  };
  const Case cases[] = {
      {"File > New",
       [](Driver& d) {
         PendingRequest r;
         r.kind = SongRequest::NewSong;
         d.app().open_or_new_song(r, nullptr);
       }},
      {"File > Open", [&](Driver& d) { ASSERT_TRUE(d.open_song_file(song_file)); }},
      {"Import", [&](Driver& d) { ASSERT_TRUE(d.import_dropped(goat.string())); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    Driver d(std::nullopt, {1920, 1440});
    d.frame();
    enter(d, "Zero page", "ff");
    const std::optional<std::string> line = refusal_line(d);
    ASSERT_TRUE(line);
    EXPECT_TRUE(line->starts_with("Not changed: zero page $ff")) << *line;
    lib::edit_song("Move clip", [](Song& s) { s.arrangement[0][0].start += 16; });
    d.frames(2);
    EXPECT_TRUE(refusal_line(d)) << "an edit of the same song keeps it";
    lib::mark_saved();
    c.bring(d);
    d.frames(3);
    EXPECT_EQ(refusal_line(d), std::nullopt);
  }
}

// File > Export... into a folder that is gone: the status line names the file once, with the
// system's reason, and nothing is written.
TEST(AppExportWindow, AFileThatCannotBeWrittenIsNamedOnce) {
  testing::TempConfig cfg;
  const fs::path gone = cfg.root() / "gone";
  struct Case {
    pages::ExportTarget target;
    StatusCode code;
    const char* file;
  };
  for (const Case& c : {Case{pages::ExportTarget::Sid, StatusCode::F03, "edge.sid"},
                        Case{pages::ExportTarget::Midi, StatusCode::F08, "edge.mid"}}) {
    SCOPED_TRACE(c.file);
    Driver d(std::nullopt, {1920, 1440});
    d.frame();
    d.app().settings.export_kind = uint8_t(c.target);
    d.app().files.export_window_requested = true;
    d.frames(3);
    pages::ExportWindow* w = d.app().files.export_window.get();
    ASSERT_NE(w, nullptr);
    w->folder = gone;
    w->name = "edge";
    d.frames(2);
    d.click_at(w->drawn.export_button);
    d.frames(3);
    ASSERT_TRUE(d.app().status.message());
    EXPECT_EQ(d.app().status.message()->code, c.code);
    const std::string text = d.app().status.message()->text;
    const std::string path = (gone / c.file).string();
    EXPECT_EQ(text, path + ": No such file or directory");
    EXPECT_NE(d.app().files.export_window, nullptr) << "the window stays";
    EXPECT_FALSE(fs::exists(gone));
  }
}

// The export window's .sid page takes its load address by the same check: a song the address
// does not fit refuses it in the same words.
TEST(AppExportWindow, ItsLoadAddressIsRefusedInTheSameWords) {
  Driver d(std::nullopt, {1920, 1440});
  d.frame();
  d.app().settings.export_kind = uint8_t(pages::ExportTarget::Sid);
  d.app().files.export_window_requested = true;
  d.frames(3);
  pages::ExportWindow* w = d.app().files.export_window.get();
  ASSERT_NE(w, nullptr);
  std::optional<ImRect> at;
  for (const auto& [label, r] : w->drawn.controls)
    if (label == "Load address") at = r;
  ASSERT_TRUE(at);
  testing::type_slowly(d, at->GetCenter(), "0100", SDLK_RETURN, [] {});
  ASSERT_TRUE(w->layout_refusal);
  EXPECT_TRUE(
      w->layout_refusal->starts_with("at load address $0100 the player would reach down into the zero page"))
      << *w->layout_refusal;
  EXPECT_NE(w->layout_refusal->find(" -- this song loads at $0400-"), std::string::npos)
      << *w->layout_refusal;
  EXPECT_FALSE(lib::export_settings()->base);
}

// At every text size each switch of the Export window keeps to its own row: the row under it
// starts below the switch, on the Audio kind and on the .sid kind.
TEST(AppExportWindow, ItsSwitchesKeepToTheirRowsAtEveryTextSize) {
  struct Pair {
    pages::ExportTarget target;
    const char* upper;  // a switch
    const char* lower;  // the control of the row under it
  };
  constexpr Pair kPairs[] = {{pages::ExportTarget::Audio, "The mix", "V1"},
                             {pages::ExportTarget::Audio, "Chip noise", "Noise file"},
                             {pages::ExportTarget::Audio, "Between locators", "Tail"},
                             {pages::ExportTarget::Sid, "Write a manifest with it", "Manifest note"}};
  for (const float scale : {1.0f, 1.5f, 2.0f}) {
    SCOPED_TRACE("text " + std::to_string(scale));
    for (const pages::ExportTarget target : {pages::ExportTarget::Audio, pages::ExportTarget::Sid}) {
      Driver d(std::nullopt, {1920, 1440});
      d.frame();
      deckwork::set_ui_scale(scale);
      d.app().settings.export_kind = uint8_t(target);
      d.app().files.export_window_requested = true;
      d.frames(3);
      pages::ExportWindow* w = d.app().files.export_window.get();
      ASSERT_NE(w, nullptr);
      const auto control = [&](const char* label) {
        std::optional<ImRect> at;
        for (const auto& [l, r] : w->drawn.controls)
          if (l == label) at = r;
        return at;
      };
      for (const Pair& p : kPairs) {
        if (p.target != target) continue;
        SCOPED_TRACE(p.upper);
        const auto upper = control(p.upper), lower = control(p.lower);
        ASSERT_TRUE(upper && lower);
        EXPECT_GT(upper->GetHeight(), 0.0f);
        // Only the switch's 1-pixel outline may meet the row under it, as at 100 %.
        EXPECT_LE(upper->Max.y, lower->Min.y + 1) << "the switch stays above the row under it";
      }
    }
    install_shared_prefs(EditorPrefs{});
  }
}

// Text typed a character a frame, each character one text event as the window system sends it.
void type_chars(Driver& d, ImVec2 at, std::string_view text) {
  d.frames(30);  // past the double-click time of any click before
  d.click_at(at);
  d.frames(2);
  for (std::size_t i = 0; i < text.size();) {
    std::size_t n = 1;
    while (i + n < text.size() && (static_cast<unsigned char>(text[i + n]) & 0xC0) == 0x80) ++n;
    d.type(std::string(text.substr(i, n)));
    d.frame();
    i += n;
  }
  d.key(SDLK_RETURN);
  d.frames(2);
}

// A title longer than the header's field, typed on the Export tab and in the export window,
// keeps its first 31 characters however many bytes they take; the .sid's title field (offset
// $16, 32 bytes) holds them in Latin-1, a character Latin-1 has no place for as "?", then a NUL.
TEST(AppExportTexts, ATitleKeepsItsFirst31CharactersAndTheSidHoldsThemInLatin1) {
  const std::string typed = "Gr\u00f6\u00dfe \u2603 \u00fcber alles \u00e9 \u00ff and a very long title";
  const std::string kept = "Gr\u00f6\u00dfe \u2603 \u00fcber alles \u00e9 \u00ff and a ve";  // 31 characters
  // By hand: o-umlaut F6, sharp s DF, the snowman "?", u-umlaut FC, e-acute E9, y-umlaut FF.
  const std::string latin1 =
      "Gr\xF6\xDF"
      "e ? \xFC"
      "ber alles \xE9 \xFF and a ve";
  ASSERT_EQ(latin1.size(), 31u);
  for (const bool window : {false, true}) {
    SCOPED_TRACE(window ? "File > Export..." : "the Export tab");
    testing::TempFolder out("morvane-title-");
    ASSERT_FALSE(out.path.empty());
    Driver d(std::nullopt, {1920, 1440});
    d.frame();
    lib::edit_song_no_rebuild("export settings", [](Song& song) { song.export_.title.clear(); });
    d.app().settings.export_kind = uint8_t(pages::ExportTarget::Sid);
    std::optional<ImRect> at;
    if (window) {
      d.app().files.export_window_requested = true;
      d.frames(3);
      pages::ExportWindow* w = d.app().files.export_window.get();
      ASSERT_NE(w, nullptr);
      for (const auto& [label, r] : w->drawn.controls)
        if (label == "Title") at = r;
    } else {
      for (const auto& [label, r] : export_tab(d).controls)
        if (label == "Title") at = r;
    }
    ASSERT_TRUE(at);
    type_chars(d, at->GetCenter(), typed);
    EXPECT_EQ(lib::export_settings()->title, kept);
    if (!window) {
      d.app().files.export_window_requested = true;
      d.frames(3);
    }
    pages::ExportWindow* w = d.app().files.export_window.get();
    ASSERT_NE(w, nullptr);
    w->folder = out.path;
    w->name = "title";
    d.frames(2);
    d.click_at(w->drawn.export_button);
    const fs::path sid = out.path / "title.sid";
    ASSERT_TRUE(d.frames_until([&] { return fs::exists(sid) && fs::file_size(sid) > 0x76; }));
    d.frames(3);
    std::ifstream in(sid, std::ios::binary);
    std::string head(0x36, '\0');
    in.read(head.data(), std::streamsize(head.size()));
    ASSERT_EQ(head.substr(0, 4), "PSID");
    EXPECT_EQ(head.substr(0x16, 31), latin1);
    EXPECT_EQ(head[0x16 + 31], '\0');
  }
}

}  // namespace export_page_test
}  // namespace app
