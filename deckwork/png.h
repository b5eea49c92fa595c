// PNG pictures decoded with libpng to straight (not premultiplied) 8-bit RGBA.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

namespace deckwork {

struct Image {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;  // width * height * 4 bytes, rows top to bottom
};

// Decodes a whole PNG file held in memory; the error is libpng's description or ours.
std::expected<Image, std::string> decode_png(std::span<const unsigned char> bytes);
// Encodes straight RGBA as PNG (used by the picture generator and tests).
std::expected<std::vector<unsigned char>, std::string> encode_png(const Image& image);

}  // namespace deckwork
