#include "sidcore/import/swm_convert.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "sidcore/import/dispatch.h"
#include "sidcore/import/import_test_util.h"

namespace {

namespace fs = std::filesystem;
using namespace import::swm;
using import::testing::lines;

TEST(SwmSongConversion, EveryFixtureImportsOrIsRefusedWithItsReason) {
  if (!import::testing::have_fixtures("swm")) GTEST_SKIP() << "no SID-Wizard fixtures";
  for (const auto& e : fs::directory_iterator(import::testing::fixtures() / "swm")) {
    if (e.path().extension() == ".md") continue;
    const auto bytes = import::testing::read_file(e.path());
    const std::string name = e.path().filename().string();
    auto r = import::import_song(bytes, {});
    if (!r) {
      std::printf("%s: REFUSED %s\n", name.c_str(), r.error().c_str());
      continue;
    }
    std::printf("%s: ok %zu patterns\n", name.c_str(), r->project["pool"].size());
    for (auto& l : lines(r->lost)) std::printf("   LOST %s\n", l.c_str());
    for (auto& l : lines(r->changed)) std::printf("   CHANGED %s\n", l.c_str());
    auto opened = import::testing::open_result(std::move(*r));
    EXPECT_TRUE(opened) << name;
  }
}

}  // namespace
