#include "app/art/pictures.h"

#include "deckwork/png.h"

#include <gtest/gtest.h>

namespace app {
namespace {

TEST(Pictures, IconAndSplashDecodeAtTheirSizes) {
  auto icon = deckwork::decode_png(icon_png());
  ASSERT_TRUE(icon.has_value()) << icon.error();
  EXPECT_EQ(icon->width, 256);
  EXPECT_EQ(icon->height, 256);
  auto splash = deckwork::decode_png(splash_png());
  ASSERT_TRUE(splash.has_value()) << splash.error();
  EXPECT_EQ(splash->width, 832);
  EXPECT_EQ(splash->height, 568);
  EXPECT_EQ(splash->rgba[3], 255);  // the splash background comes from an opaque first pixel
}

}  // namespace
}  // namespace app
