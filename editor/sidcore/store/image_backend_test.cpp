// The store's real image backend behind republish: a store edit publishes a real player image,
// and a song the player cannot play publishes its refusal and keeps the last good image.
#include "sidcore/store/image_backend.h"

#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "sidcore/pack3/bind/player_testing.h"
#include "sidcore/pack3/image/bendmeasure.h"
#include "sidcore/pack3/pass/pass.h"
#include "sidcore/pack3/psid/psid_writer.h"
#include "sidcore/song/song_testing.h"
#include "sidcore/store/lib.h"
#include "sidcore/store/republish.h"

namespace {

class RealBackend : public ::testing::Test {
 protected:
  bool refuse = false;
  pack3::Packed packed = player::testing::simple_song({0x81, 0xA0, 0x30, 0x00});
  void SetUp() override {
    lib::reset_store();
    packed.images.records = {pack3::RecordImage{3, {}}};
    packed.delay_room = 9;
    lib::install_image_backend([this](const Song&, const pack3::PackOptions& o,
                                      pack3::CapacitySlot* cap) -> morvane::Result<pack3::Packed> {
      if (cap) *cap = std::vector<pack3::CapacityEntry>{{{}, "records", "records", 1, 64, true}};
      if (refuse) return morvane::fail("3 command rows > 2");
      pack3::Packed p = packed;
      p.blob_addr = o.blob_addr;
      return p;
    });
  }
  void TearDown() override {
    lib::set_image_backend(nullptr);
    lib::reset_store();
  }
};

const pack3::PlayerImage* published() {
  auto img = lib::PUBLISHED.packed_image.get().value_or(nullptr);
  auto* record = dynamic_cast<const lib::ImageRecord*>(img.get());
  return record;
}

TEST_F(RealBackend, AnEditPublishesARealImageAndARefusalKeepsIt) {
  lib::republish_song(Song::new_song());
  const pack3::PlayerImage* img = published();
  ASSERT_TRUE(img);
  EXPECT_EQ(img->player_addr, 0x0800);
  EXPECT_EQ(img->symbols.get("init"), 0x0800);
  EXPECT_EQ(img->memory.size(), 65536u);
  EXPECT_FALSE(lib::pack_error());
  EXPECT_EQ(lib::NOTE_DELAY_LIMIT.load(), 7);
  EXPECT_EQ(lib::IMAGE_INSTRUMENTS.get(), std::vector<uint8_t>{3});
  auto layout = lib::PACKED_LAYOUT.get();
  ASSERT_TRUE(layout);
  EXPECT_EQ(layout->front().name, "swing_tabs");
  auto report = std::dynamic_pointer_cast<const lib::ImageReport>(lib::capacity_report());
  ASSERT_TRUE(report);
  EXPECT_EQ(report->capacity.at(0).name, "records");
  uint32_t serial = lib::PUBLISHED.image_serial.load();

  refuse = true;
  lib::republish_song(Song::new_song());
  EXPECT_EQ(lib::pack_error(), "3 command rows > 2");
  EXPECT_EQ(lib::PUBLISHED.image_serial.load(), serial);
  EXPECT_TRUE(published());
  EXPECT_EQ(lib::IMAGE_INSTRUMENTS.get(), std::vector<uint8_t>{3});
}

TEST(DefaultBackend, PacksWithThePackersMainPass) {
  lib::PlayerImageBackend backend;
  lib::BuildOutcome out = backend.build(Song::new_song(), {});
  EXPECT_TRUE(out.image) << out.refusal;
  EXPECT_TRUE(out.refusal.empty()) << out.refusal;
  EXPECT_TRUE(out.report);
}

// The preview the store builds and the export take the same player source whatever PKX_FLAT
// says, so what the musician hears is what the file plays: with the switch naming a file that
// does not exist, both still build, and their memories agree byte for byte.
TEST(DefaultBackend, ThePreviewAndTheExportAgreeUnderPkxFlat) {
  const std::string missing =
      (std::filesystem::temp_directory_path() / "morvane_no_such_player.s").string();
  ASSERT_EQ(::setenv("PKX_FLAT", missing.c_str(), 1), 0);
  lib::PlayerImageBackend backend;
  const Song song = Song::new_song();
  lib::BuildOutcome preview = backend.build(song, {});
  auto exported = pack3::export_::compact_layout(song, {});
  ::unsetenv("PKX_FLAT");
  ASSERT_TRUE(preview.image) << preview.refusal;
  ASSERT_TRUE(exported) << exported.error();
  const auto* image = dynamic_cast<const pack3::PlayerImage*>(preview.image.get());
  ASSERT_TRUE(image);
  EXPECT_EQ(image->code_end, exported->image.code_end);
  EXPECT_EQ(image->blob_addr, exported->image.blob_addr);
  EXPECT_TRUE(image->memory == exported->image.memory);
}

// One note (C-4, note 49) on tick 2 of a GoatTracker-rules song at 6 frames a tick, and a dot two
// semitones up on tick 8: one frequency line from the note.
Song bend_song() {
  Song s = song_testing::song_with_patterns({12});
  s.params.origin = 2;
  s.arrangement[0] = {song_testing::clip(0, 0, 12)};
  s.pool[0][2 * 4] = 49;
  s.cmds[0][8 * 3] = CMD_BND;
  s.cmds[0][8 * 3 + 1] = 2;
  return s;
}

// The probe image traced on the live player: the line sets out from its note's frequency and
// crawls on every frame of its six ticks but each tick's first, less the note's own first
// frame after it: 6 x 5 - 1 = 29 calls, the count the bend packer assumes for these rules.
TEST(DataPass, ABendLineIsMeasuredOnTheLivePlayer) {
  const Song s = bend_song();
  const pack3::PackOptions o = pack3::PackOptions::for_song(s);
  auto plain = pack3::main_pass(s, o, nullptr);
  ASSERT_TRUE(plain) << plain.error();
  ASSERT_EQ(plain->swing_tabs.at(plain->swing0), 5) << "a tick of 6 frames";
  ASSERT_EQ(plain->bend_extras.size(), 1u);
  const uint16_t note = plain->bend_extras[0].start_freq;
  pack3::CapacitySlot report;
  auto m = pack3::measure_bend_lines(s, o, 0x0800, &report, pack3::default_main_pass(),
                                     lib::trace_probe);
  ASSERT_TRUE(m) << m.error();
  ASSERT_TRUE(*m);
  const pack3::PackOptions& measured = (*m)->first;
  ASSERT_TRUE(measured.line_timings);
  ASSERT_EQ(measured.line_timings->size(), 1u);
  const auto& [frames, start] = measured.line_timings->at({0, 2});
  EXPECT_EQ(frames, 29u);
  EXPECT_EQ(start, note);
  EXPECT_TRUE(report);
}

// The store's builds: the immediate one never measures and marks the song for the data pass;
// the data pass measures on the live player. A song without bend lines builds the same image
// either way and needs no data pass.
TEST(DataPass, TheBackendMeasuresOnlyInTheDataPass) {
  lib::PlayerImageBackend backend;
  for (const bool bends : {true, false}) {
    const Song s = bends ? bend_song() : song_testing::song_with_patterns({4});
    lib::BuildOptions quick, data;
    data.data_pass = true;
    lib::BuildOutcome a = backend.build(s, quick), b = backend.build(s, data);
    ASSERT_TRUE(a.image && b.image) << a.refusal << b.refusal;
    EXPECT_EQ(a.image->data_pass_material, bends);
    EXPECT_FALSE(b.image->data_pass_material);
    const auto* x = dynamic_cast<const lib::ImageRecord*>(a.image.get());
    const auto* y = dynamic_cast<const lib::ImageRecord*>(b.image.get());
    ASSERT_TRUE(x && y);
    EXPECT_EQ(x->packed.bend_extras.size(), bends ? 1u : 0u);
    if (!bends) {
      EXPECT_EQ(x->memory, y->memory);
    }
  }
}

// An export measures its bend lines on the trace it is handed, once, and only for a song that
// has one; the file it writes is the one the export without a trace writes when the measured
// length is the bend packer's own (29 calls here, as above).
TEST(DataPass, AnExportMeasuresOnTheTraceItIsGiven) {
  for (const bool bends : {true, false}) {
    const Song s = bends ? bend_song() : song_testing::song_with_patterns({4});
    int calls = 0;
    const pack3::FrameTrace counted = [&](const pack3::PlayerImage& probe, uint32_t limit) {
      ++calls;
      return lib::trace_probe(probe, limit);
    };
    auto traced = pack3::export_::build_sid(s, "t", pack3::default_main_pass(), counted);
    auto plain = pack3::export_::build_sid(s, "t");
    ASSERT_TRUE(traced && plain) << (traced ? plain.error() : traced.error());
    EXPECT_EQ(calls, bends ? 1 : 0);
    EXPECT_EQ(traced->sid, plain->sid);
  }
}

}  // namespace
