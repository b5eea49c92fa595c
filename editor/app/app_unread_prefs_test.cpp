// An editor.txt too large to read on the real App: the defaults hold for the run, the message
// says what the file is, and the user's file is kept as editor.txt.bad instead of being written
// over with the defaults at the first write.
#include "app/app_testing.h"
#include "ui/editor_prefs.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace app {
namespace {

using testing::Driver;
using testing::file_text;
using testing::TempConfig;

class AppUnreadPrefs : public ::testing::Test {
 protected:
  void SetUp() override { install_shared_prefs(EditorPrefs{}); }
  void TearDown() override { install_shared_prefs(EditorPrefs{}); }
};

TEST_F(AppUnreadPrefs, AFilePastTheCapIsKeptAsideAndNotWrittenOver) {
  TempConfig cfg;
  const auto file = cfg.dir() / "editor.txt";
  const std::string good = "theme Navy\ntext_scale 1.5\nhex_data 1\nrecent_dir /music/songs\n";
  {
    // The good lines, then a hole to 80 MB (a sparse file: no time spent writing it).
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, good.data(), good.size()), ssize_t(good.size()));
    ASSERT_EQ(::ftruncate(fd, off_t{80} << 20), 0);
    ::close(fd);
  }
  const auto aside = cfg.dir() / "editor.txt.bad";
  ::testing::internal::CaptureStderr();
  {
    Driver d(cfg.dir(), ImVec2(1400, 900));
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("editor.txt: it is larger than 64 MB, more than a settings file holds; the defaults "
                        "stay, the file is kept as editor.txt.bad"),
              std::string::npos)
        << said;
    EXPECT_EQ(said.find("song"), std::string::npos) << said;
    d.frames(2);
    EXPECT_FALSE(d.app().settings.hex_data) << "the defaults for this run";
    // A view change written and the program left: the user's file stays aside, untouched.
    d.app().settings.hex_data = true;
    d.frames_until([&] { return std::filesystem::exists(file); }, 3000);
    d.app().on_exit();
  }
  ASSERT_TRUE(std::filesystem::exists(aside)) << "the user's file kept";
  EXPECT_EQ(std::filesystem::file_size(aside), std::uintmax_t{80} << 20);
  std::string head(good.size(), '\0');
  {
    const int fd = ::open(aside.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::read(fd, head.data(), head.size()), ssize_t(head.size()));
    ::close(fd);
  }
  EXPECT_EQ(head, good);
  ASSERT_TRUE(std::filesystem::exists(file)) << "the run's settings written";
  EXPECT_NE(file_text(file).find("hex_data 1\n"), std::string::npos) << file_text(file);
}

}  // namespace
}  // namespace app
