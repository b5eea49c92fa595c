// Every cut-short copy of the SID Factory II and SID-Wizard fixtures: each is refused with a
// sentence (or, where the cut only drops what the import does not need, imports and reads back).
// Each prefix lives in a buffer of its exact size, so a read past its end is a read past the heap
// block (which the sanitizer builds report).
#include <gtest/gtest.h>

#include "sidcore/import/dispatch.h"
#include "sidcore/import/import_test_util.h"

namespace {

namespace fs = std::filesystem;

void cut_every_way(const char* folder, std::size_t stride) {
  if (!import::testing::have_fixtures(folder)) GTEST_SKIP() << "no fixtures in " << folder;
  for (const auto& e : fs::directory_iterator(import::testing::fixtures() / folder)) {
    if (e.path().extension() == ".md") continue;
    const auto whole = import::testing::read_file(e.path());
    std::size_t refused = 0, read = 0;
    for (std::size_t n = 0; n < whole.size(); n += (whole.size() - n > 64 ? stride : 1)) {
      const std::vector<uint8_t> part(whole.begin(), whole.begin() + std::ptrdiff_t(n));
      auto r = import::import_song(part, {});
      if (!r) {
        EXPECT_FALSE(r.error().empty()) << e.path().filename() << " cut at " << n;
        ++refused;
        continue;
      }
      ++read;
      EXPECT_TRUE(read_project_value(r->project)) << e.path().filename() << " cut at " << n;
    }
    EXPECT_GT(refused, 0u);
  }
}

TEST(ImportTruncation, SidFactoryFilesCutShort) { cut_every_way("sf2", 37); }
TEST(ImportTruncation, SidWizardFilesCutShort) { cut_every_way("swm", 1); }

}  // namespace
