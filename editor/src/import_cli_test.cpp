// The headless import, run as the real program on the fixture songs in a temporary folder.
#include <gtest/gtest.h>

#include "sidcore/base/fixtures.h"
#include "sidcore/base/not_files_testing.h"

#include <sys/wait.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "sidcore/files/read_text.h"
#include "sidcore/files/writer.h"
#include "sidcore/song/song.h"

namespace {

namespace fs = std::filesystem;

struct Outcome {
  int status = -1;
  std::string out, err;
};

std::string slurp(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), {}};
}

class ImportCli : public ::testing::Test {
 protected:
  fs::path dir;
  void SetUp() override {
    dir = fs::temp_directory_path() / ("morvane_import_cli_" + std::to_string(::getpid()) + "_" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  Outcome run(const std::string& args, const std::string& env = "") {
    const std::string cmd = env + " '" MORVANE_EXE "' " + args + " > '" + (dir / "out.txt").string() +
                            "' 2> '" + (dir / "err.txt").string() + "'";
    const int raw = std::system(cmd.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, slurp(dir / "out.txt"), slurp(dir / "err.txt")};
  }
  static fs::path fixture(const char* sub) { return fs::path(MORVANE_FIXTURES) / sub; }
};

TEST_F(ImportCli, FixtureSongsConvertOrAreRefused) {
  MORVANE_NEED_FIXTURE_PATH(fixture("goattracker"), "no GoatTracker fixtures");
  // One song of each kind (the conversion test in the core takes every fixture song).
  const char* songs[] = {"goattracker/everlasting.sng", "goattracker-old/funktest.gts4.sng",
                         "goattracker-old/gtultra_3ch_LMan-SID-Chip-Club-Menu.sng",
                         "goattracker-old/sleepwalk_GTSbang.sng",
                         "goattracker-old/gtultra_6ch_StarsAreUs_2SID.sng"};
  for (const char* song : songs) {
    const fs::path path = fixture(song);
    if (!fs::exists(path)) continue;
    const std::string in = path.string();
    const fs::path out = dir / (path.stem().string() + ".morvane");
    const Outcome r = run("--import '" + in + "' '" + out.string() + "'");
    const std::string name = path.filename().string();
    if (name == "sleepwalk_GTSbang.sng" || name.find("_6ch_") != std::string::npos) {
      EXPECT_EQ(r.status, 1) << name;
      EXPECT_TRUE(r.err.starts_with(in + ": ")) << r.err;
      EXPECT_FALSE(fs::exists(out));
      continue;
    }
    ASSERT_EQ(r.status, 0) << name << ": " << r.err;
    const std::string summary = in + " -> " + out.string() + " (GoatTracker)\n";
    EXPECT_TRUE(r.out.ends_with(summary)) << r.out;
    EXPECT_FALSE(fs::exists(out.string() + ".tmp"));
    const std::string text = slurp(out);
    EXPECT_TRUE(text.starts_with("{\"arrangement\":[[")) << "compact, keys in byte order";
    EXPECT_EQ(text.find('\n'), std::string::npos);
    auto save = open_project_text(text);
    ASSERT_TRUE(save) << name << ": " << save.error();
    EXPECT_FALSE(Song::from_save(std::move(*save)).names.empty());
  }
}

TEST_F(ImportCli, SidFactoryAndSidWizardSongsConvertOrAreRefused) {
  MORVANE_NEED_FIXTURE_PATH(fixture("sf2"), "no SID Factory II fixtures");
  MORVANE_NEED_FIXTURE_PATH(fixture("swm"), "no SID-Wizard fixtures");
  struct Case {
    const char* song;
    const char* format;
    const char* refusal;  // null: imports
  };
  const Case cases[] = {
      {"sf2/Driver_11_Test_-_Tie_Notes.sf2", "SID Factory II", nullptr},
      {"sf2/JCH_-_Rising_Planet.sf2", "SID Factory II", nullptr},
      {"sf2/Driver_16_Test_-_Busy.sf2", "SID Factory II", "driver 16, only 11 supported"},
      {"swm/bronkosaurus.swm", "SID-Wizard", nullptr},
      {"swm/Uc-Profugo-n.swm", "SID-Wizard", nullptr},
      {"swm/childhood.sws", "SID-Wizard",
       "SWMS -- only single-SID SWM1 songs import (the 2SID .sws / 3SID .swt fold onto 3 voices first)"},
  };
  for (const Case& c : cases) {
    const fs::path path = fixture(c.song);
    const std::string in = path.string();
    const fs::path out = dir / (path.stem().string() + ".morvane");
    const Outcome r = run("--import '" + in + "' '" + out.string() + "'");
    if (c.refusal) {
      EXPECT_EQ(r.status, 1) << c.song;
      EXPECT_EQ(r.err, in + ": " + c.refusal + "\n");
      EXPECT_FALSE(fs::exists(out));
      continue;
    }
    ASSERT_EQ(r.status, 0) << c.song << ": " << r.err;
    EXPECT_TRUE(r.out.ends_with(in + " -> " + out.string() + " (" + c.format + ")\n")) << r.out;
    auto save = open_project_text(slurp(out));
    ASSERT_TRUE(save) << c.song << ": " << save.error();
    EXPECT_FALSE(Song::from_save(std::move(*save)).names.empty());
  }
}

TEST_F(ImportCli, ReportLinesAndSummary) {
  const fs::path in = fixture("goattracker") / "consultant.sng";
  MORVANE_NEED_FIXTURE_PATH(in, "no GoatTracker fixtures");
  const fs::path out = dir / "c.morvane";
  const Outcome r = run("'" + in.string() + "' --import --subtune=+0 --other '" + out.string() + "'");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "  LOST: 8 x FXY of $83 and over, one channel's tempo: Morvane's tempo is the whole song's\n" +
                       in.string() + " -> " + out.string() + " (GoatTracker)\n");
}

TEST_F(ImportCli, OperandsAndFailuresEndWithTheirStatus) {
  const std::string usage =
      "usage: morvane --import <song.sng|.sf2|.swm|.mid> <out.morvane> [--multiplier=N] [--subtune=N]\n";
  Outcome r = run("--import one");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, usage);
  r = run("--import a -x b");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, usage);
  const std::string missing = (dir / "missing.sng").string();
  r = run("--import '" + missing + "' '" + (dir / "o").string() + "'");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, missing + ": No such file or directory\n");
  const fs::path junk = dir / "junk.bin";
  std::ofstream(junk) << "not a song at all";
  r = run("--import '" + junk.string() + "' '" + (dir / "o").string() + "'");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, junk.string() +
                       ": not a GoatTracker, SID Factory II, SID-Wizard or MIDI file (no "
                       "GTS3/GTS4/GTS5, $1337, SWM1 or MThd magic)\n");
  EXPECT_EQ(r.out, "");
  const fs::path in = fixture("goattracker") / "tempo2test.sng";
  if (!fs::exists(in)) return;
  const std::string nowhere = (dir / "no" / "such" / "out.morvane").string();
  r = run("--import '" + in.string() + "' '" + nowhere + "'");
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(r.err.starts_with(nowhere + ": ")) << r.err;
}

// --subtune counts from 0 (0 the first, as with no option); a subtune the song does not have is
// refused with the numbers the option takes, unless the format refuses the file itself, which
// comes first. A value that is no number is subtune 0.
TEST_F(ImportCli, SubtunesCountFromZeroAndTheFormatsRefusalComesFirst) {
  MORVANE_NEED_FIXTURE_PATH(fixture("goattracker"), "no fixture songs");
  struct Case {
    const char* song;
    const char* option;
    int status;
    std::string err;  // after "<song>: "; empty for a conversion
  };
  const std::string past = "requested, but --subtune counts from 0 and the song has ";
  const Case cases[] = {
      {"goattracker/consultant.sng", "--subtune=0", 0, ""},
      {"goattracker/consultant.sng", "--subtune=abc", 0, ""},
      {"goattracker/consultant.sng", "--subtune=1", 1, "subtune 1 " + past + "1 subtune: --subtune=0"},
      {"goattracker/tempo2test.sng", "--subtune=3", 1, "subtune 3 " + past + "1 subtune: --subtune=0"},
      {"swm/Uc-Profugo-n.swm", "--subtune=1", 0, ""},
      {"swm/Uc-Profugo-n.swm", "--subtune=2", 1,
       "subtune 2 " + past + "2 subtunes: --subtune=0 to --subtune=1"},
      {"sf2/Driver_11_Test_-_Tie_Notes.sf2", "--subtune=1", 1,
       "subtune 1 " + past + "1 subtune: --subtune=0"},
      {"midi/waltz-3-4.mid", "--subtune=1", 1, "subtune 1 " + past + "1 subtune: --subtune=0"},
      {"sf2/Driver_12_Test_-_The_Barber.sf2", "--subtune=1", 1, "driver 12, only 11 supported"},
      {"swm/childhood.sws", "--subtune=5", 1, "?"},
      {"goattracker-old/gtultra_6ch_StarsAreUs_2SID.sng", "--subtune=1", 1, "?"},
  };
  for (const Case& c : cases) {
    const fs::path in = fixture(c.song);
    SCOPED_TRACE(std::string(c.song) + " " + c.option);
    if (!fs::exists(in)) {
      if (std::getenv("CI")) ADD_FAILURE() << "fixture missing";
      continue;
    }
    const fs::path out = dir / "s.morvane";
    fs::remove(out);
    const Outcome r = run("--import '" + in.string() + "' '" + out.string() + "' " + c.option);
    EXPECT_EQ(r.status, c.status) << r.err;
    if (c.status == 0) {
      EXPECT_TRUE(fs::exists(out));
      continue;
    }
    EXPECT_FALSE(fs::exists(out));
    if (c.err == "?") {
      // The file's own refusal, as the import without the option gives it.
      const Outcome plain = run("--import '" + in.string() + "' '" + out.string() + "'");
      EXPECT_EQ(plain.status, 1);
      EXPECT_EQ(r.err, plain.err);
      EXPECT_EQ(r.err.find("subtune"), std::string::npos) << r.err;
    } else {
      EXPECT_EQ(r.err, in.string() + ": " + c.err + "\n");
    }
  }
}

// A Morvane project given to the import is already a Morvane song: one line says so and how to
// open it, with the refusal's status, and nothing is written. The project as the editor saves it,
// and as an earlier import wrote it.
TEST_F(ImportCli, AMorvaneProjectSaysItIsOneAlready) {
  const fs::path saved = dir / "saved.morvane";
  std::ofstream(saved, std::ios::binary) << song::write_save_file(Song().to_save());
  std::vector<fs::path> projects = {saved};
  const fs::path song = fixture("swm") / "bronkosaurus.swm";
  if (fs::exists(song)) {
    const fs::path imported = dir / "imported.morvane";
    ASSERT_EQ(run("--import '" + song.string() + "' '" + imported.string() + "'").status, 0);
    projects.push_back(imported);
  }
  for (const fs::path& in : projects) {
    const fs::path out = dir / "out.morvane";
    const Outcome r = run("--import '" + in.string() + "' '" + out.string() + "'");
    EXPECT_EQ(r.status, 1) << in;
    EXPECT_EQ(r.err,
              in.string() +
                  ": it is already a Morvane song, there is nothing to import: start morvane and open it "
                  "with File > Open\n");
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(fs::exists(out));
  }
}

// A folder, a FIFO or a device as the song is refused at once with status 2, naming the file and
// what it is: nothing waits on the pipe or reads the device without end, and nothing is written.
TEST_F(ImportCli, WhatIsNoFileIsRefusedAtOnce) {
  std::vector<std::pair<fs::path, std::string>> cases = {{"/dev/zero", "it is a device, not a file"}};
  for (morvane_testing::NotAFile k : morvane_testing::kNotFiles) {
    const fs::path p = dir / (std::to_string(int(k)) + ".sng");
    ASSERT_TRUE(morvane_testing::make_not_a_file(p, k));
    cases.emplace_back(p, morvane_testing::not_a_file_reason(k));
  }
  for (const auto& [in, reason] : cases) {
    const fs::path out = dir / "o.morvane";
    const Outcome r = run("--import '" + in.string() + "' '" + out.string() + "'");
    EXPECT_EQ(r.status, 2) << in;
    EXPECT_EQ(r.err, in.string() + ": " + reason + "\n");
    EXPECT_FALSE(fs::exists(out));
  }
}

TEST_F(ImportCli, AnOutputTheEditorCannotOpenIsNotWritten) {
  // 208 patterns with a volume command, played by voices 1 and 2 on the same steps: voice 1's
  // volumes go to the global lane and voice 2's stay in its cells, so the song needs 416
  // patterns and its clips name pattern numbers that the project reader refuses.
  std::string b = "GTS5";
  b.resize(100, '\0');
  b += '\x01';
  std::string list;
  for (int i = 0; i < 208; ++i) list += char(i);
  list += std::string("\xFF\x00", 2);
  for (int v = 0; v < 2; ++v) b += char(list.size() - 1) + list;
  b += std::string("\x02\x00\xFF\x00", 4);
  b += '\x01';
  b += std::string("\x09\x00\x00\x00\x00\x00\x00\x02\x09", 9) + std::string(16, '\0');
  b += std::string(4, '\0');
  b += char(208);
  for (int p = 0; p < 208; ++p) {
    b += '\x03';
    b += {char(0x60 + p % 93), '\x01', '\x0D', '\x0F', char(0x60 + p / 93), '\x01', '\x00', '\x00'};
    b += std::string("\xFF\x00\x00\x00", 4);
  }
  const fs::path in = dir / "many.sng";
  std::ofstream(in, std::ios::binary) << b;
  const fs::path out = dir / "many.morvane";
  std::ofstream(out) << "keep";
  const Outcome r = run("--import '" + in.string() + "' '" + out.string() + "'");
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_TRUE(r.err.starts_with(in.string() + ": the converted song does not open: ")) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(slurp(out), "keep");
  EXPECT_FALSE(fs::exists(out.string() + ".tmp"));
}

}  // namespace

namespace {

TEST_F(ImportCli, AnOutputNamingTheSongItselfIsRefusedUntouched) {
  // A copy of a real MIDI file in the temporary folder, given as its own output: by the same
  // path, by another spelling of it, and through a link.
  const fs::path src = fixture("midi") / "polka-2-4.mid";
  MORVANE_NEED_FIXTURE_PATH(src, "no MIDI fixtures");
  const fs::path song = dir / "song.mid";
  fs::copy_file(src, song);
  const std::string before = slurp(song);
  fs::create_symlink(song, dir / "link.morvane");
  const std::string outs[] = {song.string(), (dir / "." / "song.mid").string(), (dir / "link.morvane").string()};
  for (const std::string& out : outs) {
    const Outcome r = run("--import '" + song.string() + "' '" + out + "'");
    EXPECT_EQ(r.status, 2) << out;
    EXPECT_EQ(r.err, out + ": is the song being imported; the project must go to another file\n");
    EXPECT_EQ(slurp(song), before);
    EXPECT_FALSE(fs::exists(out + ".tmp"));
  }
  // Imported to another file it converts.
  const Outcome ok = run("--import '" + song.string() + "' '" + (dir / "polka.morvane").string() + "'");
  EXPECT_EQ(ok.status, 0) << ok.err;
  EXPECT_TRUE(ok.out.ends_with("(MIDI)\n")) << ok.out;
}

}  // namespace
