// The packer's own main pass end to end: the default song packs, builds an image and plays; the
// probe's PSID plays the live image's SID writes; the GoatTracker fixture songs pack or are
// refused with one sentence, and so do the SID Factory II, SID-Wizard and MIDI fixtures that import.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "fixture_songs_testing.h"
#include "sidcore/base/not_files_testing.h"
#include "sidcore/base/temp_dir.h"
#include "sidcore/files/default_song.h"
#include "sidcore/files/read_value.h"
#include "sidcore/import/dispatch.h"
#include "sidcore/m6502/cpu6502.h"
#include "sidcore/m6502/psid.h"
#include "sidcore/pack3/psid/idle_testing.h"
#include "sidcore/pack3/image/image.h"
#include "sidcore/pack3/pack.h"

namespace {

namespace fs = std::filesystem;

Song default_song() {
  auto save = files::default_save_file();
  EXPECT_TRUE(save) << save.error();
  return Song::from_save(save ? std::move(*save) : SaveFile{});
}

// One frame's SID writes as (register, value).
using Frame = std::vector<std::pair<uint8_t, uint8_t>>;

morvane::Result<std::vector<Frame>> run(cpu6502::CpuMemory& mem, uint16_t init, uint16_t play, uint8_t calls,
                                        int frames) {
  cpu6502::Cpu6502 cpu;
  if (auto r = cpu.run_call(mem, init); !r) return morvane::fail("init: " + r.error());
  mem.log.clear();
  std::vector<Frame> out;
  for (int f = 0; f < frames; ++f) {
    for (uint8_t c = 0; c < calls; ++c)
      if (auto r = cpu.run_call(mem, play); !r)
        return morvane::fail("frame " + std::to_string(f) + ": " + r.error());
    Frame w;
    for (const cpu6502::RegWrite& x : mem.log) w.emplace_back(x.reg, x.value);
    mem.log.clear();
    out.push_back(std::move(w));
  }
  return out;
}

morvane::Result<std::vector<Frame>> play_image(const pack3::PlayerImage& image, int frames) {
  auto mem = std::make_unique<cpu6502::CpuMemory>();
  std::copy(image.memory.begin(), image.memory.end(), mem->ram.begin());
  return run(*mem, *image.symbols.get("init"), *image.symbols.get("play"),
             pack3::calls_per_frame(image.packed), frames);
}

std::size_t writes(const std::vector<Frame>& frames) {
  std::size_t n = 0;
  for (const Frame& f : frames) n += f.size();
  return n;
}

TEST(DefaultSong, PacksTwiceAlikeBuildsAnImageAndPlays3000Frames) {
  Song song = default_song();
  pack3::PackOptions o = pack3::PackOptions::for_song(song);
  pack3::PackOptions o2 = o;
  auto a = pack3::pack(song, o);
  ASSERT_TRUE(a) << a.error();
  auto b = pack3::pack(song, o2);
  ASSERT_TRUE(b) << b.error();
  EXPECT_EQ(*a, *b);
  auto image = pack3::PlayerImage::build_quiet(song, pack3::PackOptions::for_song(song), 0x0800);
  ASSERT_TRUE(image) << image.error();
  EXPECT_LE(image->code_end, image->blob_addr);
  auto frames = play_image(*image, 3000);
  ASSERT_TRUE(frames) << frames.error();
  EXPECT_GT(writes(*frames), 3000u);  // the song really plays
}

TEST(DefaultSong, TheProbesPsidPlaysTheLiveImagesWrites) {
  fs::path dir = fs::temp_directory_path() / ("probe_test_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  fs::path song_file = dir / "default.morvane";
  {
    std::ofstream out(song_file, std::ios::binary);
    out << files::default_song_text();
  }
  fs::path sid = dir / "default.sid";
  std::string cmd = std::string(MORVANE_PROBE) + " psid '" + song_file.string() + "' '" + sid.string() + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  std::ifstream in(sid, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  auto file = cpu6502::load_psid(bytes);
  ASSERT_TRUE(file) << file.error();

  Song song = default_song();
  auto image = pack3::PlayerImage::build_quiet(song, pack3::PackOptions::for_song(song), 0x0800);
  ASSERT_TRUE(image) << image.error();
  auto live = play_image(*image, 3000);
  ASSERT_TRUE(live) << live.error();
  auto mem = std::make_unique<cpu6502::CpuMemory>();
  file->copy_into(*mem);
  auto exported = run(*mem, file->init, file->play, pack3::calls_per_frame(image->packed), 3000);
  ASSERT_TRUE(exported) << exported.error();
  ASSERT_EQ(live->size(), exported->size());
  // (the live image's writes as the file's player hears them: the default song's voices only
  // rest, and the export leaves them out where the live image writes their registers with 0)
  const auto heard = pack3::testing::as_run_hears(*live, *exported);
  for (std::size_t f = 0; f < live->size(); ++f) ASSERT_EQ(heard[f], (*exported)[f]) << "frame " << f;
  EXPECT_GT(writes(*live), 3000u);
  fs::remove_all(dir);
}

// Each fixture song either packs (and then plays without an emulation error) or is refused with
// the packer's one sentence; the outcome is printed for the record.
TEST(GoatTrackerFixtures, PackAndPlayOrAreRefusedWithOneSentence) {
  GOATTRACKER_SONGS_OR_SKIP(songs);
  for (const auto& [name_s, song] : songs) {
    const char* name = name_s.c_str();
    SCOPED_TRACE(name);
    auto image = pack3::PlayerImage::build_quiet(song, pack3::PackOptions::for_song(song), 0x0800);
    if (!image) {
      std::printf("%s: refused: %s\n", name, image.error().c_str());
      EXPECT_FALSE(image.error().empty());
      EXPECT_EQ(image.error().find('\n'), std::string::npos);
      continue;
    }
    std::printf("%s: packs, blob %zu bytes at $%04x\n", name, image->blob.size(), image->blob_addr);
    auto frames = play_image(*image, 3000);
    EXPECT_TRUE(frames) << frames.error();
  }
}

// Every SID Factory II, SID-Wizard and MIDI fixture that imports becomes a song that packs (and
// then plays without an emulation error) or is refused with the packer's one sentence.
TEST(OtherTrackerFixtures, PackAndPlayOrAreRefusedWithOneSentence) {
  const fs::path root = fs::path(MORVANE_FIXTURES);
  std::size_t imported = 0;
  for (const char* folder : {"sf2", "swm", "midi"}) {
    const fs::path dir = root / folder;
    if (!fs::exists(dir)) {
      if (std::getenv("CI")) FAIL() << "the fixtures are missing: " << dir;
      GTEST_SKIP() << "the fixtures folder " << dir << " is absent";
    }
    for (const auto& e : fs::directory_iterator(dir)) {
      if (e.path().extension() == ".md") continue;
      const std::string name = e.path().filename().string();
      SCOPED_TRACE(name);
      std::ifstream in(e.path(), std::ios::binary);
      std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
      auto result = import::import_song(bytes, {});
      if (!result) continue;  // the importers' refusals are their own tests'
      ++imported;
      auto save = read_project_value(std::move(result->project));
      ASSERT_TRUE(save) << save.error();
      Song song = Song::from_save(std::move(*save));
      auto image = pack3::PlayerImage::build_quiet(song, pack3::PackOptions::for_song(song), 0x0800);
      if (!image) {
        std::printf("%s: refused: %s\n", name.c_str(), image.error().c_str());
        EXPECT_FALSE(image.error().empty());
        EXPECT_EQ(image.error().find('\n'), std::string::npos);
        continue;
      }
      std::printf("%s: packs, blob %zu bytes at $%04x\n", name.c_str(), image->blob.size(), image->blob_addr);
      auto frames = play_image(*image, 3000);
      EXPECT_TRUE(frames) << frames.error();
    }
  }
  EXPECT_EQ(imported, 3u + 8u + 12u);
}

// ---- morvane_probe render ----

struct TempDir {
  fs::path path;
  TempDir() {
    path = morvane_testing::make_temp_dir("morvane_probe_render_");
  }
  ~TempDir() { fs::remove_all(path); }
};

std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }

// Standard output of a command and its exit status.
std::pair<std::string, int> shell(const std::string& cmd) {
  std::string out;
  int status = -1;
  if (FILE* f = popen((cmd + " 2>&1").c_str(), "r")) {
    char buf[512];
    while (std::fgets(buf, sizeof buf, f)) out += buf;
    status = pclose(f);
  }
  return {out, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

std::pair<std::string, int> probe_render(const std::string& args) {
  return shell(std::string(MORVANE_PROBE) + " render " + args);
}

bool have(const char* tool) {
  return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

#define NEED_TOOL(tool)                                                      \
  if (!have(tool)) {                                                         \
    if (const char* ci = std::getenv("CI"); ci && std::string(ci) == "true") \
      FAIL() << tool << " is missing";                                       \
    GTEST_SKIP() << tool << " is not installed";                             \
  }

// sox's sample count of an audio file, or -1.
long sox_samples(const fs::path& p) {
  auto [out, st] = shell("sox --i -s " + quoted(p));
  return st == 0 ? std::atol(out.c_str()) : -1;
}

// The peak of an audio file's samples as sox decodes them to 16-bit raw.
int peak_of(const fs::path& audio, const fs::path& raw) {
  shell("sox " + quoted(audio) + " -t raw -e signed -b 16 -L " + quoted(raw));
  std::ifstream in(raw, std::ios::binary);
  std::string b((std::istreambuf_iterator<char>(in)), {});
  int peak = 0;
  for (std::size_t i = 0; i + 1 < b.size(); i += 2) {
    int16_t v;
    std::memcpy(&v, b.data() + i, 2);
    peak = std::max(peak, std::abs(int{v}));
  }
  return peak;
}

fs::path fixture(const char* name) { return fs::path(MORVANE_FIXTURES) / "goattracker" / name; }

#define NEED_FIXTURES()                                                               \
  if (!fs::exists(fixture("consultant.sng"))) {                                       \
    if (std::getenv("CI")) FAIL() << "the fixtures are missing: " << MORVANE_FIXTURES; \
    GTEST_SKIP() << "the fixtures folder " << MORVANE_FIXTURES << " is absent";       \
  }

TEST(ProbeRender, TheDefaultSongHasTheLengthItsTicksAndTailGive) {
  NEED_TOOL("sox");
  TempDir dir;
  const fs::path song = dir.path / "default.morvane", wav = dir.path / "default.wav";
  std::ofstream(song, std::ios::binary) << files::default_song_text();
  auto [out, st] = probe_render(quoted(song) + " " + quoted(wav) + " --stems");
  ASSERT_EQ(st, 0) << out;
  // 16 ticks of 6 frames and the export's default tail of 2 s, at its default 44,100 Hz.
  const double want = 16.0 * 6 * 19'656 * 44'100 / 985'248.6111111111 + 2 * 44'100;
  EXPECT_NEAR(double(sox_samples(wav)), want, 2.0);
  for (const char* stem : {"default-voice1.wav", "default-voice2.wav", "default-voice3.wav"})
    EXPECT_EQ(sox_samples(dir.path / stem), sox_samples(wav)) << stem;
  EXPECT_FALSE(fs::exists(dir.path / "default.wav.tmp"));
}

TEST(ProbeRender, AGoatTrackerSongRendersToWavStemsAndFlac) {
  NEED_FIXTURES();
  NEED_TOOL("sox");
  NEED_TOOL("flac");
  NEED_TOOL("metaflac");
  TempDir dir;
  const fs::path wav = dir.path / "c.wav", flac = dir.path / "c.flac";
  auto [out, st] = probe_render(quoted(fixture("consultant.sng")) + " " + quoted(wav) + " --seconds 4 --stems");
  ASSERT_EQ(st, 0) << out;
  const long n = sox_samples(wav);
  // Four seconds, ended at the next tick: less than a tick of the song's tempo more.
  EXPECT_GE(n, 4 * 44'100);
  EXPECT_LT(n, 4 * 44'100 + 44'100 / 2);
  EXPECT_GT(peak_of(wav, dir.path / "mix.raw"), 2000);
  int voices_sounding = 0;
  for (int v = 1; v <= 3; ++v) {
    const fs::path stem = dir.path / ("c-voice" + std::to_string(v) + ".wav");
    EXPECT_EQ(sox_samples(stem), n) << stem;
    voices_sounding += peak_of(stem, dir.path / "stem.raw") > 500;
  }
  EXPECT_GE(voices_sounding, 2);

  auto [fout, fst] = probe_render(quoted(fixture("consultant.sng")) + " " + quoted(flac) + " --seconds 4");
  ASSERT_EQ(fst, 0) << fout;
  EXPECT_EQ(shell("flac -s -t " + quoted(flac)).second, 0);
  EXPECT_EQ(shell("metaflac --show-total-samples " + quoted(flac)).first, std::to_string(n) + "\n");
  // The FLAC holds the WAV's samples.
  const fs::path a = dir.path / "a.raw", b = dir.path / "b.raw";
  peak_of(wav, a);
  peak_of(flac, b);
  std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
  EXPECT_TRUE(std::equal(std::istreambuf_iterator<char>(fa), {}, std::istreambuf_iterator<char>(fb), {}));
}

TEST(ProbeRender, UsageErrorsAndRefusals) {
  TempDir dir;
  const fs::path song = dir.path / "default.morvane";
  std::ofstream(song, std::ios::binary) << files::default_song_text();
  struct Case {
    std::string args;
    int status;
    std::string text;  // the whole standard error for a refusal; a prefix for usage
  };
  const std::vector<Case> cases = {
      {quoted(song), 2, "usage:"},
      {quoted(song) + " " + quoted(dir.path / "x.wav") + " --seconds", 2, "usage:"},
      {quoted(song) + " " + quoted(dir.path / "x.wav") + " --seconds soon", 2, "usage:"},
      {quoted(song) + " " + quoted(dir.path / "x.wav") + " --loud", 2, "usage:"},
      {quoted(song) + " " + quoted(dir.path / "x.mp3"), 1,
       (dir.path / "x.mp3").string() + ": the render writes .wav or .flac files\n"},
      {quoted(dir.path / "none.morvane") + " " + quoted(dir.path / "x.wav"), 1,
       (dir.path / "none.morvane").string() + ": No such file or directory\n"},
      {quoted(song) + " " + quoted(dir.path / "no folder" / "x.wav"), 1,
       (dir.path / "no folder" / "x.wav").string() + ": No such file or directory\n"},
  };
  for (const Case& c : cases) {
    auto [out, st] = probe_render(c.args);
    EXPECT_EQ(st, c.status) << c.args << "\n" << out;
    if (c.status == 2) {
      EXPECT_EQ(out.rfind(c.text, 0), 0u) << out;
    } else {
      EXPECT_EQ(out, c.text) << c.args;
    }
  }
  EXPECT_FALSE(fs::exists(dir.path / "x.wav"));
}

// ---- morvane_probe midi ----

// The probe's MIDI export of a fixture song is a file midicsv reads: a header with its tracks,
// a conductor track with a tempo, and notes on the voices' tracks; a missing song is refused.
TEST(ProbeMidi, AGoatTrackerSongExportsAFileMidicsvReads) {
  NEED_FIXTURES();
  NEED_TOOL("midicsv");
  TempDir dir;
  const fs::path mid = dir.path / "c.mid";
  auto [out, st] = shell(std::string(MORVANE_PROBE) + " midi " + quoted(fixture("consultant.sng")) + " " + quoted(mid));
  ASSERT_EQ(st, 0) << out;
  EXPECT_FALSE(fs::exists(dir.path / "c.mid.tmp"));
  auto [csv, cst] = shell("midicsv " + quoted(mid));
  ASSERT_EQ(cst, 0) << csv;
  EXPECT_NE(csv.find(", Header, 1, "), std::string::npos) << csv.substr(0, 200);
  EXPECT_NE(csv.find(", Tempo, "), std::string::npos);
  std::size_t notes = 0;
  for (std::size_t at = csv.find(", Note_on_c, "); at != std::string::npos; at = csv.find(", Note_on_c, ", at + 1)) ++notes;
  EXPECT_GT(notes, 100u);

  auto [mout, mst] = shell(std::string(MORVANE_PROBE) + " midi " + quoted(dir.path / "none.morvane") + " " + quoted(dir.path / "x.mid"));
  EXPECT_EQ(mst, 1);
  EXPECT_EQ(mout, (dir.path / "none.morvane").string() + ": No such file or directory\n");
  EXPECT_FALSE(fs::exists(dir.path / "x.mid"));
}

}  // namespace

// ---- the probe's guards ----

// An output that names the song (or whose temporary name does) is refused before anything is
// written, the song kept byte for byte; a folder given as the song is one sentence, not an
// abort; a file that cannot be written is named as asked for, never by its temporary name.
TEST(ProbeGuards, TheSongIsNeverOverwrittenAndEveryFailureIsOneSentence) {
  NEED_FIXTURES();
  TempDir dir;
  const std::string gt = [] {
    std::ifstream in(fixture("tempo2test.sng"), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
  }();
  auto put = [&](const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; };
  auto slurp = [](const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
  };
  const fs::path sng = dir.path / "song.sng", proj = dir.path / "song.morvane";
  const fs::path tmp_song = dir.path / "o.sid.tmp", stem_song = dir.path / "mix-voice2.wav";
  const std::string project(files::default_song_text());
  struct Case {
    std::string command;
    fs::path song;     // also the file that must survive
    std::string out;   // the output operand
    std::string more;  // words after it
    std::string bytes;
  };
  const std::vector<Case> same = {
      {"psid", sng, sng.string(), "", gt},
      {"psid", proj, proj.string(), "", project},
      {"midi", sng, sng.string(), "", gt},
      {"midi", proj, proj.string(), "", project},
      {"render", proj, proj.string(), " --seconds 1", project},
      {"psid", tmp_song, (dir.path / "o.sid").string(), "", gt},
      {"render", stem_song, (dir.path / "mix.wav").string(), " --seconds 1 --stems", gt},
      // the same file reached by another path
      {"psid", sng, (dir.path / "." / "song.sng").string(), "", gt},
  };
  for (const Case& c : same) {
    put(c.song, c.bytes);
    auto [out, st] = shell(std::string(MORVANE_PROBE) + " " + c.command + " " + quoted(c.song) + " " +
                           quoted(fs::path(c.out)) + c.more);
    EXPECT_EQ(st, 2) << c.command << " " << c.song << " " << c.out << "\n" << out;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
    EXPECT_NE(out.find("is the song being read"), std::string::npos) << out;
    EXPECT_TRUE(slurp(c.song) == c.bytes) << c.command << " " << c.song << " was changed";
    fs::remove(c.song);
  }
  EXPECT_TRUE(fs::is_empty(dir.path));

  // A folder as the song, and outputs that cannot be written.
  put(sng, gt);
  const fs::path none = dir.path / "no folder";
  const std::vector<std::tuple<std::string, int, std::string>> fails = {
      {"psid " + quoted(dir.path) + " " + quoted(dir.path / "x.sid"), 1,
       dir.path.string() + ": it is a folder, not a file\n"},
      {"midi " + quoted(dir.path) + " " + quoted(dir.path / "x.mid"), 1,
       dir.path.string() + ": it is a folder, not a file\n"},
      {"render " + quoted(dir.path) + " " + quoted(dir.path / "x.wav"), 1,
       dir.path.string() + ": it is a folder, not a file\n"},
      {"stats " + quoted(dir.path), 1, dir.path.string() + ": it is a folder, not a file\n"},
      {"psid " + quoted(sng) + " " + quoted(none / "x.sid"), 1,
       (none / "x.sid").string() + ": No such file or directory\n"},
      {"midi " + quoted(sng) + " " + quoted(none / "x.mid"), 1,
       (none / "x.mid").string() + ": No such file or directory\n"},
  };
  for (const auto& [args, status, text] : fails) {
    auto [out, st] = shell(std::string(MORVANE_PROBE) + " " + args);
    EXPECT_EQ(st, status) << args << "\n" << out;
    EXPECT_EQ(out, text) << args;
  }
  EXPECT_TRUE(slurp(sng) == gt);
  fs::remove(sng);
  EXPECT_TRUE(fs::is_empty(dir.path));
}

// What is no file where the song should be (a folder, a FIFO, /dev/zero) is named at once, for
// every command that reads a song: nothing waits on the pipe or reads the device without end, and
// no output is written. (`timeout` ends a probe that would hang.)
TEST(ProbeGuards, WhatIsNoFileAsTheSongIsNamedAtOnce) {
  TempDir dir;
  std::vector<std::pair<fs::path, std::string>> songs = {{"/dev/zero", "it is a device, not a file"}};
  for (morvane_testing::NotAFile k : morvane_testing::kNotFiles) {
    const fs::path p = dir.path / ("song" + std::to_string(int(k)) + ".sng");
    ASSERT_TRUE(morvane_testing::make_not_a_file(p, k));
    songs.emplace_back(p, morvane_testing::not_a_file_reason(k));
  }
  const std::pair<std::string, std::string> commands[] = {{"stats", ""}, {"psid", "x.sid"}, {"midi", "x.mid"}, {"render", "x.wav"}};
  for (const auto& [song, reason] : songs)
    for (const auto& [command, file] : commands) {
      SCOPED_TRACE(command + " " + song.string());
      const fs::path out = dir.path / file;
      const std::string target = file.empty() ? "" : " " + quoted(out);
      auto [text, st] = shell("timeout 20 " + std::string(MORVANE_PROBE) + " " + command + " " + quoted(song) + target);
      EXPECT_EQ(st, 1) << text;
      EXPECT_EQ(text, song.string() + ": " + reason + "\n");
      if (!file.empty()) {
        EXPECT_FALSE(fs::exists(out));
      }
    }
}
