// The store's real image backend behind republish: a store edit publishes a real player image,
// and a song the player cannot play publishes its refusal and keeps the last good image.
#include "sidcore/store/image_backend.h"

#include <gtest/gtest.h>

#include "player/player_testing.h"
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
  auto img = lib::PACKED_IMAGE.get().value_or(nullptr);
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
  uint32_t serial = lib::IMAGE_SERIAL.load();

  refuse = true;
  lib::republish_song(Song::new_song());
  EXPECT_EQ(lib::pack_error(), "3 command rows > 2");
  EXPECT_EQ(lib::IMAGE_SERIAL.load(), serial);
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

}  // namespace
