// Opening what a user hands the program: folders, older settings in either form of `params`,
// and songs that open only after a repair, with the repair told.
#include <gtest/gtest.h>

#include "sidcore/base/not_files_testing.h"

#include <filesystem>
#include <fstream>

#include "sidcore/base/temp_dir.h"
#include "sidcore/store/lib.h"
#include "sidcore/store/lib_open.h"
#include "sidcore/store/lib_testing.h"

namespace {

namespace fs = std::filesystem;

class OpenRobust : public lib_testing::StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    dir = morvane_testing::make_temp_dir("morvane-open-");
    ASSERT_FALSE(dir.empty());
  }
  void TearDown() override {
    fs::remove_all(dir);
    StoreTest::TearDown();
  }
  Song song() { return lib::with_song([](const Song* s) { return *s; }); }
  fs::path dir;
};

// The nine required settings, then `rest` (the object's other keys or the array's other elements).
std::string project(const std::string& params, const std::string& more = "") {
  return "{\"version\":4,\"params\":" + params +
         ",\"instruments\":[],\"pool\":[[0,0,0,0]],\"cmds\":[[0,0,0]],\"arrangement\":[[],[],[]],"
         "\"names\":[\"a\"]" + more + "}";
}

TEST_F(OpenRobust, AFolderAFifoOrADeviceIsNamedSoAndNeverRead) {
  for (morvane_testing::NotAFile k : morvane_testing::kNotFiles) {
    const auto p = dir / (std::to_string(int(k)) + ".morvane");
    ASSERT_TRUE(morvane_testing::make_not_a_file(p, k));
    auto r = lib::load_project_file(p);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), morvane_testing::not_a_file_reason(k)) << morvane_testing::not_a_file_name(k);
  }
}

TEST_F(OpenRobust, OlderSettingsReadAlikeFromBothFormsOfParams) {
  // The object and the array form of one `params`: 14 elements reach `adsr_sf2`, 24 `origin`.
  const std::string nine = "15,0,6,4,1,0,1,0,0";
  const std::string to_adsr = nine + ",0,true,3840,0";  // swing .. hr_window
  struct Case {
    std::string object, array;
    uint8_t origin, adsr_sf2, arp_first;
  };
  const Case cases[] = {
      // Neither given: a GoatTracker song.
      {R"({"volume":15,"filter":0,"speed":6,"barlength":4,"filter_voice":1,"tunestart":0,)"
       R"("tunelength":1,"tunerestart":0,"constant":0})",
       "[" + nine + "]", 2, 2, 1},
      // `adsr_sf2` given as 0: a Quillbox song.
      {R"({"volume":15,"filter":0,"speed":6,"barlength":4,"filter_voice":1,"tunestart":0,)"
       R"("tunelength":1,"tunerestart":0,"constant":0,"adsr_sf2":0})",
       "[" + to_adsr + ",0]", 1, 1, 1},
      // `adsr_sf2` given as 1: a SID Factory II song.
      {R"({"volume":15,"filter":0,"speed":6,"barlength":4,"filter_voice":1,"tunestart":0,)"
       R"("tunelength":1,"tunerestart":0,"constant":0,"adsr_sf2":1})",
       "[" + to_adsr + ",1]", 3, 1, 0},
      // Origin 4 given, `adsr_sf2` absent: the Quillbox family fills `adsr_sf2`.
      {R"({"volume":15,"filter":0,"speed":6,"barlength":4,"filter_voice":1,"tunestart":0,)"
       R"("tunelength":1,"tunerestart":0,"constant":0,"origin":4})",
       "[" + to_adsr + ",0,0,0,0,0,0,0,0,0,2,4]", 4, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.object);
    ASSERT_TRUE(lib::load_song_text(project(c.object), "o").has_value());
    const Params from_object = song().params;
    ASSERT_TRUE(lib::load_song_text(project(c.array), "a").has_value());
    const Params from_array = song().params;
    EXPECT_EQ(from_object, from_array);
    EXPECT_EQ(from_object.origin, c.origin);
    EXPECT_EQ(from_object.adsr_sf2, c.adsr_sf2);
    EXPECT_EQ(from_object.filter_law, c.origin == 4 ? 0 : 1);
    EXPECT_EQ(from_object.arp_first, c.arp_first);
  }
}

TEST_F(OpenRobust, WhatOpeningMendedIsTold) {
  const std::string params =
      R"({"volume":15,"filter":0,"speed":6,"barlength":4,"filter_voice":1,"tunestart":0,)"
      R"("tunelength":1,"tunerestart":0,"constant":0,"origin":5})";
  ASSERT_TRUE(lib::load_song_text(project(params), "fine").has_value());
  EXPECT_TRUE(lib::open_report().empty());
  const std::string bad = "{\"version\":4,\"params\":" + params +
                          ",\"instruments\":[],\"pool\":[[0,0,0,0]],\"cmds\":[[0,0,0]],"
                          "\"arrangement\":[[{\"start\":4000000000,\"transpose\":0,\"seq\":0}],[],[]],"
                          "\"names\":[\"a\"]}";
  ASSERT_TRUE(lib::load_song_text(bad, "bad").has_value());
  EXPECT_EQ(lib::open_report(),
            std::vector<std::string>{"voice 1's clip at tick 4000000000 starts past tick 65025, the "
                                     "longest song the player holds; dropped"});
  EXPECT_TRUE(song().arrangement[0].empty());
}

}  // namespace
