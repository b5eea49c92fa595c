// Every cut-short copy of the SID Factory II, SID-Wizard and MIDI fixtures: each is refused with a
// sentence (or, where the cut only drops what the import does not need, imports and reads back).
// Each prefix lives in a buffer of its exact size, so a read past its end is a read past the heap
// block (which the sanitizer builds report).
#include <gtest/gtest.h>

#include "sidcore/import/dispatch.h"
#include "sidcore/import/import_test_util.h"
#include "sidcore/import/sf2.h"

namespace {

namespace fs = std::filesystem;

void cut_every_way(const char* folder, std::size_t stride) {
  if (!import::testing::have_fixtures(folder)) GTEST_SKIP() << "no fixtures in " << folder;
  for (const auto& e : fs::directory_iterator(import::testing::fixtures() / folder)) {
    if (e.path().extension() == ".md") continue;
    const auto whole = import::testing::read_file(e.path());
    std::size_t refused = 0;
    for (std::size_t n = 0; n < whole.size(); n += (whole.size() - n > 64 ? stride : 1)) {
      const std::vector<uint8_t> part(whole.begin(), whole.begin() + std::ptrdiff_t(n));
      auto r = import::import_song(part, {});
      if (!r) {
        EXPECT_FALSE(r.error().empty()) << e.path().filename() << " cut at " << n;
        ++refused;
        continue;
      }
      EXPECT_TRUE(read_project_value(r->project)) << e.path().filename() << " cut at " << n;
    }
    EXPECT_GT(refused, 0u);
  }
}

TEST(ImportTruncation, SidFactoryFilesCutShort) { cut_every_way("sf2", 37); }

// The whole import of a SID Factory II song is slow enough to take every 37th cut above; its
// reader, which follows the addresses the file gives, takes every cut.
TEST(ImportTruncation, SidFactoryReaderTakesEveryCut) {
  if (!import::testing::have_fixtures("sf2")) GTEST_SKIP() << "no fixtures in sf2";
  for (const auto& e : fs::directory_iterator(import::testing::fixtures() / "sf2")) {
    if (e.path().extension() != ".sf2") continue;
    const auto whole = import::testing::read_file(e.path());
    const bool whole_reads = bool(import::sf2::parse_sf2_blocks(whole));
    std::size_t read = 0;
    for (std::size_t n = 0; n < whole.size(); ++n) {
      const std::vector<uint8_t> part(whole.begin(), whole.begin() + std::ptrdiff_t(n));
      auto f = import::sf2::parse_sf2_blocks(part);
      if (f) {
        ++read;
      } else {
        EXPECT_FALSE(f.error().empty()) << e.path().filename() << " cut at " << n;
      }
    }
    if (!whole_reads) {
      EXPECT_EQ(read, 0u) << e.path().filename();
    }
  }
}
TEST(ImportTruncation, SidWizardFilesCutShort) { cut_every_way("swm", 1); }
TEST(ImportTruncation, MidiFilesCutShort) { cut_every_way("midi", 1); }

}  // namespace
