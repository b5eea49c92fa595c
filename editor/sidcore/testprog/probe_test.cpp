// The packer's own main pass end to end: the default song packs, builds an image and plays; the
// probe's PSID plays the live image's SID writes; the GoatTracker fixture songs pack or are
// refused with one sentence, and so do the SID Factory II, SID-Wizard and MIDI fixtures that import.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "sidcore/files/default_song.h"
#include "sidcore/files/read_value.h"
#include "sidcore/import/dispatch.h"
#include "sidcore/m6502/cpu6502.h"
#include "sidcore/m6502/psid.h"
#include "sidcore/pack3/image.h"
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
  for (std::size_t f = 0; f < live->size(); ++f) ASSERT_EQ((*live)[f], (*exported)[f]) << "frame " << f;
  EXPECT_GT(writes(*live), 3000u);
  fs::remove_all(dir);
}

// Each fixture song either packs (and then plays without an emulation error) or is refused with
// the packer's one sentence; the outcome is printed for the record.
TEST(GoatTrackerFixtures, PackAndPlayOrAreRefusedWithOneSentence) {
  fs::path dir = fs::path(MORVANE_FIXTURES) / "goattracker";
  if (!fs::exists(dir)) {
    if (std::getenv("CI")) FAIL() << "the fixtures are missing: " << dir;
    GTEST_SKIP() << "the fixtures folder " << dir << " is absent";
  }
  for (const char* name : {"consultant.sng", "everlasting.sng", "tempo2test.sng", "wavecmdtest.sng"}) {
    SCOPED_TRACE(name);
    std::ifstream in(dir / name, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    ASSERT_FALSE(bytes.empty());
    auto imported = import::import_song(bytes, {});
    ASSERT_TRUE(imported) << imported.error();
    auto save = read_project_value(std::move(imported->project));
    ASSERT_TRUE(save) << save.error();
    Song song = Song::from_save(std::move(*save));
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

}  // namespace
