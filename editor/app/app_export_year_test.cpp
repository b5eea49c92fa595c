// The real App's File > Export... of a song whose Released field is blank: the .sid's released
// field (offset $56, 32 bytes) holds the year now on the clock, or the year fixed for the run.
#include "app/app_testing.h"

#include "views/pages/export_window.h"

#include "sidcore/pack3/psid/psid_writer.h"
#include "sidcore/store/lib.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace app::export_year_test {
namespace {

namespace fs = std::filesystem;
using testing::Driver;

// The year on the clock in UTC, from the calendar of the standard library.
std::string utc_year_now() {
  const auto days = std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now());
  return std::to_string(int(std::chrono::year_month_day(days).year()));
}

// The released field of `name`.sid exported from the window into `folder`.
std::string exported_released(Driver& d, const fs::path& folder, const std::string& name) {
  d.app().settings.export_kind = uint8_t(pages::ExportTarget::Sid);
  EXPECT_TRUE(d.click("File"));
  d.frame();
  EXPECT_TRUE(d.click("Export..."));
  d.frames(3);
  pages::ExportWindow* w = d.app().files.export_window.get();
  if (!w) return "(no export window)";
  w->folder = folder;
  w->name = name;
  d.frames(2);
  d.click_at(w->drawn.export_button);
  const fs::path sid = folder / (name + ".sid");
  if (!d.frames_until([&] { return fs::exists(sid) && fs::file_size(sid) > 0x76; })) return "(no .sid written)";
  d.frames(3);
  std::ifstream in(sid, std::ios::binary);
  std::string head(0x76, '\0');
  in.read(head.data(), std::streamsize(head.size()));
  const std::string field = head.substr(0x56, 32);
  return field.substr(0, field.find('\0'));
}

TEST(AppExportYear, ABlankReleasedFieldExportsAsTheYearNow) {
  const char* tz = std::getenv("TZ");
  const std::string old_tz = tz ? tz : "";
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  testing::TempFolder out("morvane-year-");
  ASSERT_FALSE(out.path.empty());
  Driver d(std::nullopt, {1920, 1440});
  d.frame();
  lib::edit_song_no_rebuild("export settings", [](Song& song) { song.export_.released = "  "; });
  d.frames(2);
  EXPECT_EQ(exported_released(d, out.path, "now"), utc_year_now()) << "the clock's year";
  pack3::fix_release_year(1989);
  d.frames(2);
  EXPECT_EQ(exported_released(d, out.path, "fixed"), "1989") << "the year fixed for the run";
  pack3::fix_release_year(std::nullopt);
  if (tz) ::setenv("TZ", old_tz.c_str(), 1);
  else ::unsetenv("TZ");
  ::tzset();
}

}  // namespace
}  // namespace app::export_year_test
