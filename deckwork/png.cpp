/*
 * Converts between PNG bytes and RGBA pixels through libpng, entirely in memory. Both directions
 * give libpng callbacks for data and for errors; a failure reported by libpng or raised with
 * png_error lands in error_fn, which stores the text and jumps back to the setjmp in the calling
 * function. That branch frees the libpng structures and returns the text as the error value.
 */
#include "deckwork/png.h"

#include <png.h>

#include <cstring>

namespace deckwork {

namespace {

// The largest picture accepted: 16384 pixels a side keeps the buffer size in range.
constexpr uint32_t kMaxSide = 16384;

// The offset never exceeds bytes.size(), since read_fn advances it only after its bounds check, so
// the subtraction there cannot wrap.
struct Reader {
  std::span<const unsigned char> bytes;
  size_t at = 0;
};

void read_fn(png_structp png, png_bytep out, png_size_t n) {
  auto* r = static_cast<Reader*>(png_get_io_ptr(png));
  if (n > r->bytes.size() - r->at) png_error(png, "the picture ends early");
  std::memcpy(out, r->bytes.data() + r->at, n);
  r->at += n;
}

// libpng requires that an error handler not return. The text is stored first because the jump
// abandons the frames in between.
void error_fn(png_structp png, png_const_charp msg) {
  auto* err = static_cast<std::string*>(png_get_error_ptr(png));
  if (err) *err = msg ? msg : "unknown PNG error";
  png_longjmp(png, 1);
}

void warn_fn(png_structp, png_const_charp) {}

}  // namespace

std::expected<Image, std::string> decode_png(std::span<const unsigned char> bytes) {
  // The length test comes first because png_sig_cmp is told to compare eight bytes.
  if (bytes.size() < 8 || png_sig_cmp(bytes.data(), 0, 8) != 0)
    return std::unexpected(std::string("not a PNG file"));
  std::string err;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &err, error_fn, warn_fn);
  if (!png) return std::unexpected(std::string("out of memory"));
  png_infop info = png_create_info_struct(png);
  // The objects with destructors are created before setjmp, so that the jump back does not bypass
  // a destructor.
  Image img;
  std::vector<png_bytep> rows;
  Reader reader{bytes, 0};
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    return std::unexpected(err.empty() ? std::string("out of memory") : err);
  }
  png_set_read_fn(png, &reader, read_fn);
  png_read_info(png, info);
  const png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
  if (w == 0 || h == 0 || w > kMaxSide || h > kMaxSide) png_error(png, "picture size out of range");
  // Palette, low-bit grey and 16-bit inputs are brought to four 8-bit channels, with alpha 255
  // where the file has no transparency; a 33-pixel row must then take 132 bytes.
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != size_t(w) * 4) png_error(png, "unexpected pixel layout");
  img.width = int(w);
  img.height = int(h);
  img.rgba.resize(size_t(w) * h * 4);
  rows.resize(h);
  // Row pointers are taken only after the resize, which may move the buffer.
  for (png_uint_32 y = 0; y < h; ++y) rows[y] = img.rgba.data() + size_t(y) * w * 4;
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return img;
}

std::expected<std::vector<unsigned char>, std::string> encode_png(const Image& img) {
  if (img.width <= 0 || img.height <= 0 ||
      img.rgba.size() != size_t(img.width) * size_t(img.height) * 4)
    return std::unexpected(std::string("picture size does not match its pixels"));
  std::string err;
  std::vector<unsigned char> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &err, error_fn, warn_fn);
  if (!png) return std::unexpected(std::string("out of memory"));
  png_infop info = png_create_info_struct(png);
  std::vector<png_bytep> rows(size_t(img.height));
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, info ? &info : nullptr);
    return std::unexpected(err.empty() ? std::string("out of memory") : err);
  }
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep d, png_size_t n) {
        auto* o = static_cast<std::vector<unsigned char>*>(png_get_io_ptr(p));
        o->insert(o->end(), d, d + n);
      },
      nullptr);
  png_set_IHDR(png, info, png_uint_32(img.width), png_uint_32(img.height), 8,
               PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, 9);
  png_write_info(png, info);
  // The cast only satisfies libpng's parameter type; writing leaves the caller's pixels unchanged.
  for (int y = 0; y < img.height; ++y)
    rows[size_t(y)] = const_cast<png_bytep>(img.rgba.data() + size_t(y) * size_t(img.width) * 4);
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

}  // namespace deckwork
