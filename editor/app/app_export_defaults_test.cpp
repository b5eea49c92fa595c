// What File > Export... offers on the real App before anything is chosen: the Save as name by
// the song's title, else its file's name, else "untitled", the same on every page; and the
// Audio page's BPMs, from 20 to at most 400, which a typed BPM is kept to.
#include "app/app_testing.h"

#include "views/pages/export_window.h"

#include "sidcore/store/lib.h"
#include "sidcore/store/lib_instr_edits.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace app {
namespace export_defaults_test {

namespace fs = std::filesystem;
using testing::Driver;

// File > Export... opened on `target` (the page it last showed), drawn.
pages::ExportWindow* open_export(Driver& d, pages::ExportTarget target) {
  d.app().settings.export_kind = uint8_t(target);
  d.app().files.export_window_requested = true;
  d.frames(3);
  return d.app().files.export_window.get();
}

// The start song as a project file of that name.
fs::path write_song(const fs::path& dir, const std::string& name) {
  const fs::path p = dir / name;
  std::ofstream(p, std::ios::binary) << lib::song_json(lib::default_song(), std::nullopt, std::nullopt);
  return p;
}

std::optional<ImRect> control(const pages::ExportWindow& w, std::string_view label) {
  for (const auto& [l, r] : w.drawn.controls)
    if (l == label) return r;
  return std::nullopt;
}

TEST(ExportDefaults, TheNameIsTheTitleElseTheFilesNameElseUntitledOnEveryPage) {
  testing::TempConfig cfg;
  const fs::path song_file = write_song(cfg.root(), "tune.morvane");
  struct Case {
    const char* title;
    bool with_file;
    const char* name;
  };
  const Case cases[] = {
      {"New Tune", false, "New Tune"},
      {"  New Tune ", true, "New Tune"},  // trimmed, and before the file's name
      {"", true, "tune"},
      {"   ", false, "untitled"},
      {"", false, "untitled"},
  };
  for (const Case& c : cases) {
    for (const pages::ExportTarget target :
         {pages::ExportTarget::Sid, pages::ExportTarget::Audio, pages::ExportTarget::Midi}) {
      SCOPED_TRACE(std::string("\"") + c.title + "\"" + (c.with_file ? " with a file" : "") + " on page " +
                   std::to_string(int(target)));
      Driver d;
      d.frame();
      if (c.with_file) {
        ASSERT_TRUE(d.open_song_file(song_file));
      }
      const std::string title = c.title;
      lib::edit_song_no_rebuild("export settings", [&](Song& s) { s.export_.title = title; });
      pages::ExportWindow* w = open_export(d, target);
      ASSERT_NE(w, nullptr) << "the Export window opened";
      EXPECT_EQ(w->target, target);
      EXPECT_EQ(w->name, c.name);
    }
  }
}

TEST(ExportDefaults, TheAudioPagesBpmsRunFromTwentyToAtMostFourHundred) {
  Driver d(std::nullopt, {1920, 1440});
  pages::ExportWindow* w = open_export(d, pages::ExportTarget::Audio);
  ASSERT_NE(w, nullptr);
  const std::optional<ImRect> pace = control(*w, "Pace");
  ASSERT_TRUE(pace);
  d.click_at(ImVec2(pace->Max.x - 10, pace->GetCenter().y));  // "exactly"
  d.frames(3);
  ASSERT_TRUE(w->tempo) << "the song's tempo is measured";
  EXPECT_EQ(w->tempo->lowest, 20.0);
  // The start song plays well past 400 BPM before its calls come too close together.
  EXPECT_EQ(w->tempo->highest, 400.0);
  EXPECT_EQ(w->drawn.bpm_range, "20.0 to 400.0");
  const std::optional<ImRect> box = control(*w, "BPM");
  ASSERT_TRUE(box);
  testing::type_slowly(d, box->GetCenter(), "500", SDLK_RETURN, [] {});
  const std::optional<ExportSettings> ex = lib::export_settings();
  ASSERT_TRUE(ex && ex->audio.bpm);
  EXPECT_FLOAT_EQ(*ex->audio.bpm, 400.0f) << "a typed BPM is kept to the range";
}

}  // namespace export_defaults_test
}  // namespace app
