// The PSID export of every fixture song that imports, played as a SID player plays it: the file
// loaded at its load address, the header's init and then many calls of its play address on the
// project's CPU. The header's free pages ($78/$79) must stay untouched, since a player may put
// its own driver there. And the header's texts and chip model are the song file's own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "sidcore/base/fixtures.h"
#include "sidcore/files/read_value.h"
#include "sidcore/import/dispatch.h"
#include "sidcore/import/goattracker/gt_song.h"
#include "sidcore/m6502/cpu6502.h"
#include "sidcore/pack3/psid/psid_writer.h"

namespace {

namespace fs = std::filesystem;

uint16_t be16(const std::vector<uint8_t>& f, size_t at) {
  return static_cast<uint16_t>(f[at] << 8 | f[at + 1]);
}

// Plays the file with every free page filled with `fill` and gives the first free address whose
// byte changed (or -1).
long first_write_in_free_pages(const std::vector<uint8_t>& file, uint8_t fill, uint32_t frames,
                               std::string& error) {
  const uint16_t offset = be16(file, 0x06);
  const uint16_t init = be16(file, 0x0A), play = be16(file, 0x0C);
  const uint8_t first = file[0x78], pages = file[0x79];
  const uint32_t speed = uint32_t{be16(file, 0x12)} << 16 | be16(file, 0x14);
  auto mem = std::make_unique<cpu6502::CpuMemory>();
  const uint32_t lo = uint32_t{first} << 8, hi = lo + (uint32_t{pages} << 8);
  for (uint32_t a = lo; a < hi; ++a) mem->ram[a] = fill;
  const uint16_t load = static_cast<uint16_t>(file[offset] | file[offset + 1] << 8);
  mem->load(load, std::span<const uint8_t>(file).subspan(offset + 2u));
  cpu6502::Cpu6502 cpu;
  if (auto r = cpu.run_call(*mem, init); !r) {
    error = "init: " + r.error();
    return -1;
  }
  // A CIA-timed tune sets timer A; its calls per frame are the PAL frame over the timer.
  uint32_t calls = 1;
  if (speed & 1) {
    const uint32_t timer = mem->ram[0xDC04] | mem->ram[0xDC05] << 8;
    calls = timer ? (19656 + timer) / (timer + 1) : 1;
  }
  for (uint32_t f = 0; f < frames * calls; ++f) {
    if (auto r = cpu.run_call(*mem, play); !r) {
      error = "play: " + r.error();
      return -1;
    }
    mem->log.clear();
  }
  for (uint32_t a = lo; a < hi; ++a)
    if (mem->ram[a] != fill) return static_cast<long>(a);
  return -1;
}

TEST(PsidFreePages, NoFixtureSongWritesIntoThePagesItsHeaderDeclaresFree) {
  const fs::path root = MORVANE_FIXTURES;
  MORVANE_NEED_FIXTURE_PATH(root / "goattracker", "the GoatTracker fixtures are absent");
  int exported = 0;
  for (const char* folder : {"goattracker", "goattracker-old", "sf2", "swm", "midi"}) {
    if (!fs::exists(root / folder)) continue;
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(root / folder))
      if (e.path().extension() != ".md" && e.path().extension() != ".txt" &&
          e.path().extension() != ".ins")
        files.push_back(e.path());
    std::sort(files.begin(), files.end());
    for (const fs::path& path : files) {
      const std::string name = path.filename().string();
      std::ifstream in(path, std::ios::binary);
      std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
      auto imported = import::import_song(bytes, {});
      if (!imported) continue;  // a song the importers refuse has no export
      auto save = read_project_value(std::move(imported->project));
      ASSERT_TRUE(save) << name << ": " << save.error();
      const Song song = Song::from_save(std::move(*save));
      auto sid = pack3::export_::build_sid(song, name);
      if (!sid) continue;  // an export refusal is another test's business
      ++exported;
      const std::vector<uint8_t>& file = sid->sid;
      ASSERT_GE(file.size(), 0x7Eu) << name;
      if (file[0x79] == 0) continue;  // no free range declared
      EXPECT_GE(file[0x78], 0x04) << name;
      EXPECT_LE(uint32_t{file[0x78]} + file[0x79], 0xD0u) << name;
      for (uint8_t fill : {uint8_t{0x55}, uint8_t{0xAA}}) {
        std::string error;
        const long at = first_write_in_free_pages(file, fill, 3000, error);
        EXPECT_EQ(error, "") << name;
        EXPECT_EQ(at, -1) << name << ": a write at $" << std::hex << at
                          << " inside the declared free pages $" << int(file[0x78]) << "00+"
                          << std::dec << int(file[0x79]) << " pages";
      }
    }
  }
  EXPECT_GE(exported, 14);
}

}  // namespace

namespace {

// A GoatTracker header field (32 bytes, NUL-padded) as the PSID's 32-byte field would hold it.
std::string field_text(const std::vector<uint8_t>& b, size_t at) {
  std::string s;
  for (size_t i = at; i < at + 32 && b[i] != 0 && s.size() < 31; ++i) s.push_back(char(b[i]));
  return s;
}

// Every GoatTracker fixture song's PSID carries the song's own name, author and copyright, and
// the chip model an Ultra song's extra block names, where it has one (GoatTracker: 0 the 6581,
// 1 the 8580; the PSID's flags bits 4-5: 1 the 6581, 2 the 8580).
TEST(PsidHeader, GoatTrackerSongsKeepTheirTextsAndChipModel) {
  const fs::path root = MORVANE_FIXTURES;
  MORVANE_NEED_FIXTURE_PATH(root / "goattracker", "the GoatTracker fixtures are absent");
  for (const char* folder : {"goattracker", "goattracker-old"}) {
    for (const auto& e : fs::directory_iterator(root / folder)) {
      if (e.path().extension() != ".sng") continue;
      const std::string name = e.path().filename().string();
      std::ifstream in(e.path(), std::ios::binary);
      std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
      auto imported = import::import_song(bytes, {});
      if (!imported) continue;
      auto save = read_project_value(std::move(imported->project));
      ASSERT_TRUE(save) << name;
      const Song song = Song::from_save(std::move(*save));
      auto sid = pack3::export_::build_sid(song, "file name");
      ASSERT_TRUE(sid) << name << ": " << sid.error();
      const std::vector<uint8_t>& f = sid->sid;
      EXPECT_EQ(field_text(f, 0x16), field_text(bytes, 4)) << name;
      if (field_text(bytes, 36).find_first_not_of(' ') != std::string::npos) {
        EXPECT_EQ(field_text(f, 0x36), field_text(bytes, 36)) << name;
      }
      EXPECT_EQ(field_text(f, 0x56), field_text(bytes, 68)) << name;
      auto gt = import::gt::parse_gt_song(bytes, 0, std::nullopt);
      ASSERT_TRUE(gt) << name;
      if (auto it = gt->extras.find("sidmodel"); it != gt->extras.end()) {
        EXPECT_EQ((f[0x77] >> 4) & 3, it->second == 0 ? 1 : 2) << name;
      }
    }
  }
}

}  // namespace

namespace {

// The placement search spends bytes past the first fit only where they lower the peak call:
// on every GoatTracker and MIDI fixture song, the searched layout is the first fit's size, or
// larger with a lower peak, and never ranks behind it.
TEST(PlacementSearch, BytesAreSpentOnlyToLowerThePeak) {
  const fs::path root = MORVANE_FIXTURES;
  MORVANE_NEED_FIXTURE_PATH(root / "goattracker", "the GoatTracker fixtures are absent");
  int songs = 0;
  for (const char* folder : {"goattracker", "goattracker-old", "midi"}) {
    for (const auto& e : fs::directory_iterator(root / folder)) {
      const std::string name = e.path().filename().string();
      std::ifstream in(e.path(), std::ios::binary);
      std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
      auto imported = import::import_song(bytes, {});
      if (!imported) continue;
      auto save = read_project_value(std::move(imported->project));
      ASSERT_TRUE(save) << name;
      const Song song = Song::from_save(std::move(*save));
      pack3::export_::LayoutOptions first{std::nullopt, 0, std::nullopt, true};
      pack3::export_::LayoutOptions searched{std::nullopt, 16, std::nullopt, true};
      auto a = pack3::export_::compact_layout(song, first);
      auto b = pack3::export_::compact_layout(song, searched);
      ASSERT_TRUE(a && b) << name;
      ++songs;
      const uint8_t calls = a->calls_per_frame;
      auto ca = pack3::export_::run_check(a->image, 3000, calls);
      auto cb = pack3::export_::run_check(b->image, 3000, calls);
      ASSERT_TRUE(ca && cb) << name;
      EXPECT_LE(cb->peak, ca->peak) << name;
      if (b->data.size() > a->data.size()) {
        EXPECT_LT(cb->peak, ca->peak) << name << ": " << b->data.size() - a->data.size()
                                      << " bytes more for no lower peak";
      }
      EXPECT_LE(b->data.size(), a->data.size() + 16) << name;
    }
  }
  EXPECT_GE(songs, 10);
}

}  // namespace
