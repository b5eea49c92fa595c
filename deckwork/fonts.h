// The font families of the kit and the toolkit's font atlas, baked on demand: a size asked
// for in a frame is drawn from the nearest baked size in that frame and baked sharp (at the
// display's pixel density) before the next one.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct ImFont;
struct ImFontAtlas;

namespace deckwork {

// A family of the font registry: 0 proportional, 1 monospace, then named families.
using FamilyId = uint16_t;
inline constexpr FamilyId kProportional = 0;
inline constexpr FamilyId kMonospace = 1;

// A font choice: a family and a size in points.
struct FontId {
  FamilyId family = kProportional;
  float size = 14.0f;
  friend constexpr bool operator==(FontId, FontId) = default;
};

// A font as drawn this frame: the baked face and the size to draw it at, in points (the face's
// own size: whole pixels at the pixel density).
struct FontUse {
  ImFont* font = nullptr;
  float size = 0.0f;
};

// The embedded font files (DejaVu Sans, DejaVu Sans Mono, DejaVu Sans Bold).
std::span<const unsigned char> prop_font_bytes();
std::span<const unsigned char> mono_font_bytes();
std::span<const unsigned char> bold_font_bytes();

class FontCache {
 public:
  // Sizes are baked in whole pixels within these bounds; larger text scales the largest.
  static constexpr int kMinPixels = 4;
  static constexpr int kMaxPixels = 160;

  FontCache();
  ~FontCache();
  FontCache(const FontCache&) = delete;
  FontCache& operator=(const FontCache&) = delete;

  ImFontAtlas* atlas() { return atlas_; }

  // Registers a named family (bytes kept by the caller for the cache's life); it becomes
  // usable after the next rebuild. Registering a known name again replaces its bytes.
  void register_family(std::string_view name, std::span<const unsigned char> bytes);
  // The family, when registered and baked (usable this frame).
  std::optional<FamilyId> family(std::string_view name) const;
  bool registered(std::string_view name) const;

  // The face to draw `id` with this frame; a size not baked yet is queued for the next rebuild.
  // The size to draw at is the face's own: `id.size` to the nearest whole pixel at the pixel
  // density (within the baked bounds), so a face is never drawn shrunk or stretched between two
  // pixel sizes, where a stroke one pixel high (an underscore) could cover no row and vanish.
  FontUse use(FontId id);
  // The size, in points, text asked for at `points` is drawn at: see use().
  float drawn_size(float points) const;
  // The toolkit's default font for its own controls (proportional at `size` points).
  ImFont* default_font(float size);

  // Pixels per point at which faces are baked; a change rebakes every face.
  void set_pixel_density(float density);
  float pixel_density() const { return density_; }

  // True when faces were asked for that are not baked (or the density changed).
  bool needs_rebuild() const { return dirty_; }
  // Rebakes the atlas with every size asked for so far; call between frames only.
  // Returns true when the atlas changed (its texture must be uploaded again).
  bool rebuild();
  int baked_faces() const { return int(faces_.size()); }

 private:
  struct Family {
    std::string name;
    std::span<const unsigned char> bytes;
    bool baked = false;  // present in the atlas as it is now
  };
  struct Face {
    FamilyId family;
    int pixels;
    ImFont* font = nullptr;
  };
  int pixels_for(float points) const;
  ImFont* nearest(FamilyId family, int pixels) const;

  ImFontAtlas* atlas_;
  std::vector<Family> families_;
  std::vector<Face> faces_;  // every (family, pixels) asked for, baked or queued
  float density_ = 1.0f;
  bool dirty_ = true;
};

}  // namespace deckwork
