/*
 * Checks that encoding then decoding returns the same pixels, and that malformed input comes back
 * as a non-empty error text.
 */
#include "deckwork/png.h"

#include <gtest/gtest.h>

namespace deckwork {
namespace {

// Alpha varies along with the colours: the first pixel is 0, 7, 14, 21 and the next starts at 28 +
// 1 = 29.
Image checker(int w, int h) {
  Image im{w, h, std::vector<uint8_t>(size_t(w) * h * 4)};
  for (size_t i = 0; i < im.rgba.size(); ++i) im.rgba[i] = uint8_t(i * 7 + (i / 4) % 3);
  return im;
}

TEST(Png, RoundTripKeepsStraightRgba) {
  const Image im = checker(33, 7);
  auto bytes = encode_png(im);
  ASSERT_TRUE(bytes.has_value());
  auto back = decode_png(*bytes);
  ASSERT_TRUE(back.has_value()) << back.error();
  EXPECT_EQ(back->width, 33);
  EXPECT_EQ(back->height, 7);
  EXPECT_EQ(back->rgba, im.rgba);
}

TEST(Png, BrokenInputIsAnErrorNotACrash) {
  auto good = encode_png(checker(16, 16));
  ASSERT_TRUE(good.has_value());
  std::vector<unsigned char> cut(good->begin(), good->begin() + long(good->size() / 2));
  std::vector<unsigned char> bad_crc = *good;
  // Byte 20 is the first byte of the height, after 8 signature, 8 chunk-prefix and 4 width bytes;
  // the stored checksum no longer matches.
  bad_crc[20] ^= 0xFF;  // inside the header chunk
  // A null error means that any non-empty text will do.
  struct Case { std::vector<unsigned char> bytes; const char* error; };
  const Case cases[] = {
      {{}, "not a PNG file"},
      {{'G', 'I', 'F', '8', '9', 'a', 0, 0, 0}, "not a PNG file"},
      {cut, nullptr},
      {bad_crc, nullptr},
  };
  for (const Case& c : cases) {
    auto r = decode_png(c.bytes);
    ASSERT_FALSE(r.has_value());
    EXPECT_FALSE(r.error().empty());
    if (c.error) {
      EXPECT_EQ(r.error(), c.error);
    }
  }
  EXPECT_FALSE(encode_png(Image{2, 2, std::vector<uint8_t>(3)}).has_value());
}

}  // namespace
}  // namespace deckwork
