// Whether a song builds, asked without publishing: the real packer and image builder on real
// songs, and a recording backend for the options the build is asked with.
#include "sidcore/store/preview_build.h"

#include <gtest/gtest.h>

#include <cmath>

#include "sidcore/render/export_plan.h"
#include "sidcore/store/bend_lines_testing.h"
#include "sidcore/store/image_backend.h"
#include "sidcore/store/lib.h"
#include "sidcore/store/lib_testing.h"
#include "sidcore/store/republish.h"
#include "sidcore/store/state.h"

namespace {

using lib_testing::named_song;
using lib_testing::StoreTest;

// What the store publishes; a build that only checks changes none of it.
struct Published {
  uint32_t generation = lib::PUBLISHED.song_generation.load();
  uint32_t serial = lib::PUBLISHED.image_serial.load();
  std::optional<std::string> error = lib::pack_error();
  std::shared_ptr<const lib::BuiltImage> pending = lib::PUBLISHED.pending_image.get().value_or(nullptr);
  std::shared_ptr<const lib::BuiltImage> packed = lib::PUBLISHED.packed_image.get().value_or(nullptr);
  uint8_t first_ok = lib::PUBLISHED.first_build_ok.load();
  bool operator==(const Published&) const = default;
};

class BuildErrorFor : public ::testing::Test {
 protected:
  void SetUp() override {
    lib::reset_store();
    lib::install_image_backend();
  }
  void TearDown() override {
    lib::set_image_backend(nullptr);
    lib::reset_store();
    lib::PUBLISHED.pending_image.put(std::nullopt);
    lib::PUBLISHED.packed_image.put(std::nullopt);
  }
};

TEST_F(BuildErrorFor, ASongThatBuildsGivesNoneAndOneThePackerRefusesGivesItsSentence) {
  lib::start_with_default_song();
  const std::optional<Song> open = lib::SONG.get();
  ASSERT_TRUE(open);
  const Published before;
  EXPECT_EQ(lib::build_error_for(lib::default_song()), std::nullopt);
  // Per-voice lane rates with a voice stepping 0 times a frame: the packer's multispeed refusal.
  Song zero = lib::default_song();
  zero.params.multispeed_mode = 1;
  zero.params.voice_rates = {0, 1, 1};
  EXPECT_EQ(lib::build_error_for(zero), "voice 1's rate is 0x: a voice's lanes step 1 to 16 times a frame");
  Song fast = lib::default_song();
  fast.params.multispeed_mode = 1;
  fast.params.voice_rates = {1, 1, 17};
  EXPECT_EQ(lib::build_error_for(fast), "voice 3's rate is 17x: a voice's lanes step 1 to 16 times a frame");
  EXPECT_EQ(Published{}, before) << "nothing published, nothing refused in the store";
  EXPECT_EQ(lib::SONG.get(), open) << "the current song is left alone";
}

// The default song with as many different bend lines as `dots` makes.
Song with_bend_lines(uint32_t dots) {
  Song s = lib::default_song();
  EXPECT_TRUE(testing_songs::put_bend_lines(s, dots));
  return s;
}

// A song the export cannot build is one the preview's check refuses too, in the export's own
// words: past 255 different bend lines the export's image refuses the song, and so does the check.
TEST_F(BuildErrorFor, ASongTheExportRefusesIsRefusedWithTheExportsSentence) {
  lib::start_with_default_song();
  const Published before;
  const std::string too_many = "the song's pitch bends make 256 different lines";
  std::optional<uint32_t> refused_at;
  for (uint32_t dots = 250; dots < 270 && !refused_at; ++dots) {
    const auto image = render::image_for_song(with_bend_lines(dots));
    if (!image) {
      ASSERT_EQ(image.error().rfind(too_many, 0), 0u) << image.error();
      refused_at = dots;
    }
  }
  ASSERT_TRUE(refused_at) << "the export refuses a song past 255 bend lines";
  const Song last_good = with_bend_lines(*refused_at - 1), first_bad = with_bend_lines(*refused_at);
  EXPECT_EQ(lib::build_error_for(last_good), std::nullopt) << "255 lines build";
  EXPECT_EQ(lib::build_error_for(first_bad), std::string(render::image_for_song(first_bad).error()));
  EXPECT_EQ(Published{}, before) << "nothing published, nothing refused in the store";
}

using BuildErrorOptions = StoreTest;

// The builds asked are those a republish of the same song asks now: the live-input options
// given up one at a time, and the slow data-image pass after a good build with material for it.
TEST_F(BuildErrorOptions, TheBuildsAreThoseOfTheRepublishAndTheDataPassMayRefuse) {
  lib::PUBLISHED.song_name.put("tune");
  lib::PUBLISHED.keep_instruments.put(std::vector<uint8_t>{5});
  recorder->inputs.pair = {3, 4};
  recorder->inputs.play_mode = 1;
  struct Case {
    const char* what;
    uint8_t play_state;
    bool material;
    std::function<std::optional<std::string>(const lib::BuildOptions&)> refuse;
    std::optional<std::string> result;
  };
  auto refuse_live = [](const lib::BuildOptions& o) {
    return o.live_input ? std::optional<std::string>("no live") : std::nullopt;
  };
  auto refuse_all = [](const lib::BuildOptions& o) {
    return std::optional<std::string>(o.live_extra ? "extra" : o.live_input ? "live" : "plain");
  };
  auto refuse_data = [](const lib::BuildOptions& o) {
    return o.data_pass ? std::optional<std::string>("no room for the lines") : std::nullopt;
  };
  const Case cases[] = {
      {"stopped, good", 0, false, nullptr, std::nullopt},
      {"live input refused", 0, false, refuse_live, std::nullopt},
      {"refused whatever: the last sentence", 0, false, refuse_all, "plain"},
      {"playing: no live options", 1, false, refuse_all, "plain"},
      {"material: the data pass runs too", 0, true, nullptr, std::nullopt},
      {"the data pass refuses", 2, true, refuse_data, "no room for the lines"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    recorder->inputs.play_state = c.play_state;
    recorder->refuse = c.refuse;
    recorder->material = c.material;
    recorder->builds.clear();
    lib::republish_song(named_song("s"));
    std::vector<lib::BuildOptions> republished;
    for (const auto& b : recorder->builds) republished.push_back(b.options);
    const bool job = !recorder->jobs.empty();
    recorder->jobs.clear();
    recorder->builds.clear();
    recorder->published.clear();

    EXPECT_EQ(lib::build_error_for(named_song("s")), c.result);
    std::vector<lib::BuildOptions> asked;
    for (const auto& b : recorder->builds) {
      EXPECT_EQ(b.first_name, "s");
      asked.push_back(b.options);
    }
    // The republish leaves its data pass to the job it starts.
    if (job) {
      lib::BuildOptions data = republished.back();
      data.data_pass = true;
      republished.push_back(data);
    }
    EXPECT_EQ(asked, republished);
    EXPECT_EQ(asked.front().name, "tune");
    EXPECT_EQ(asked.front().keep, std::vector<uint8_t>{5});
    EXPECT_TRUE(recorder->published.empty());
  }
}

}  // namespace
