/*
 * Keeps a list of wanted faces, each a family and a pixel size, and bakes them into one font
 * atlas. use() looks a face up during a frame; a missing one is added without a font, marks the
 * cache dirty and is replaced for now by the nearest baked face. rebuild() then bakes the whole
 * list between frames. Registering a family or changing the pixel density also only marks the
 * cache dirty, so new glyphs appear after the next rebuild. Font pointers handed out earlier do
 * not survive a rebuild.
 */
#include "deckwork/fonts.h"

#include <imgui.h>
#include <imgui_freetype.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

extern "C" {
// Each pair marks the first byte of an embedded font and the byte just past its last; C linkage
// keeps the symbol names plain.
extern const unsigned char deckwork_font_prop[], deckwork_font_prop_end[];
extern const unsigned char deckwork_font_mono[], deckwork_font_mono_end[];
extern const unsigned char deckwork_font_bold[], deckwork_font_bold_end[];
}

namespace deckwork {

namespace {

// Latin-1 and the few symbols the views draw: dashes, quotes, bullet, ellipsis, arrows,
// minus and comparison signs, triangles, circles, notes and accidentals.
const ImWchar kGlyphRanges[] = {
    0x0020, 0x00FF, 0x2013, 0x2014, 0x2018, 0x201D, 0x2022, 0x2022, 0x2026, 0x2026,
    0x2190, 0x2195, 0x2212, 0x2212, 0x2264, 0x2265, 0x25A0, 0x25A1, 0x25B2, 0x25BC,
    0x25CB, 0x25CF, 0x2669, 0x266F, 0,
};

// Faces kept across rebuilds before the unused ones are dropped.
constexpr size_t kKeptFaces = 48;

std::span<const unsigned char> between(const unsigned char* a, const unsigned char* b) {
  return {a, static_cast<size_t>(b - a)};
}

}  // namespace

std::span<const unsigned char> prop_font_bytes() {
  return between(deckwork_font_prop, deckwork_font_prop_end);
}
std::span<const unsigned char> mono_font_bytes() {
  return between(deckwork_font_mono, deckwork_font_mono_end);
}
std::span<const unsigned char> bold_font_bytes() {
  return between(deckwork_font_bold, deckwork_font_bold_end);
}

FontCache::FontCache() : atlas_(IM_NEW(ImFontAtlas)) {
  atlas_->FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();
  atlas_->FontBuilderFlags = ImGuiFreeTypeBuilderFlags_LightHinting;
  // The order matters: a family's index is its FamilyId, so proportional must be 0 and monospace
  // 1.
  families_.push_back({"proportional", prop_font_bytes(), false});
  families_.push_back({"monospace", mono_font_bytes(), false});
}

FontCache::~FontCache() { IM_DELETE(atlas_); }

void FontCache::register_family(std::string_view name, std::span<const unsigned char> bytes) {
  for (auto& f : families_)
    if (f.name == name) {
      // Replaced in place, so ids already handed out stay valid.
      f.bytes = bytes;
      f.baked = false;
      dirty_ = true;
      return;
    }
  families_.push_back({std::string(name), bytes, false});
  dirty_ = true;
}

std::optional<FamilyId> FontCache::family(std::string_view name) const {
  for (size_t i = 0; i < families_.size(); ++i)
    if (families_[i].name == name && families_[i].baked) return FamilyId(i);
  return std::nullopt;
}

bool FontCache::registered(std::string_view name) const {
  return std::any_of(families_.begin(), families_.end(),
                     [&](const Family& f) { return f.name == name; });
}

// Clamps before rounding, so a huge size never reaches the int conversion. 11.5 points at density
// 1.25 is 14.375, which gives 14.
int FontCache::pixels_for(float points) const {
  float px = points * density_;
  if (!(px >= float(kMinPixels))) return kMinPixels;  // also NaN
  if (px >= float(kMaxPixels)) return kMaxPixels;
  return int(std::lround(px));
}

ImFont* FontCache::nearest(FamilyId family, int pixels) const {
  ImFont* best = nullptr;
  int best_d = 1 << 30;
  for (const auto& f : faces_) {
    if (!f.font || f.family != family) continue;
    // Distance counts double and a smaller face costs one more: for 14 wanted, 15 scores 2 and
    // beats 13 with 3, but 13 beats 16 with 4.
    int d = std::abs(f.pixels - pixels) * 2 + (f.pixels < pixels ? 1 : 0);  // prefer larger
    if (d < best_d) best_d = d, best = f.font;
  }
  return best;
}

float FontCache::drawn_size(float points) const {
  const float px = points * density_;
  // Outside the baked bounds the requested size is kept and the clamped face is scaled to it.
  // Inside them, 11.5 points at density 1.25 becomes 14 / 1.25 = 11.2.
  if (!(px >= float(kMinPixels) && px <= float(kMaxPixels))) return points;
  return float(pixels_for(points)) / density_;
}

FontUse FontCache::use(FontId id) {
  FamilyId fam = id.family < families_.size() ? id.family : kProportional;
  int px = pixels_for(id.size);
  const float size = drawn_size(id.size);
  auto it = std::find_if(faces_.begin(), faces_.end(),
                         [&](const Face& f) { return f.family == fam && f.pixels == px; });
  if (it == faces_.end()) {
    // The null font marks the face as waiting; asking again in the same frame finds this entry and
    // adds no second one.
    faces_.push_back({fam, px, nullptr});
    dirty_ = true;
  } else if (it->font) {
    return {it->font, size};
  }
  ImFont* f = nearest(fam, px);
  if (!f) f = nearest(kProportional, px);
  // The last resort is any font in the atlas; before the first rebuild there is none and the
  // returned font is null.
  if (!f && !atlas_->Fonts.empty()) f = atlas_->Fonts[0];
  return {f, size};
}

ImFont* FontCache::default_font(float size) { return use({kProportional, size}).font; }

void FontCache::set_pixel_density(float density) {
  // Written as a negation so that NaN is refused along with zero and negative values.
  if (!(density > 0.0f) || density == density_) return;
  for (auto& f : faces_) {
    f.pixels = std::clamp(int(std::lround(f.pixels / density_ * density)), kMinPixels, kMaxPixels);
    // Marks the face as waiting, so the pruning in rebuild() keeps it.
    f.font = nullptr;
  }
  // Two sizes may have met on one pixel size: keep one face each.
  std::sort(faces_.begin(), faces_.end(), [](const Face& a, const Face& b) {
    return a.family != b.family ? a.family < b.family : a.pixels < b.pixels;
  });
  // unique() only removes neighbours, hence the sort. Going from density 2 to 1, faces of 4 and 5
  // pixels both end at the minimum of 4.
  faces_.erase(std::unique(faces_.begin(), faces_.end(),
                           [](const Face& a, const Face& b) {
                             return a.family == b.family && a.pixels == b.pixels;
                           }),
               faces_.end());
  density_ = density;
  dirty_ = true;
}

bool FontCache::rebuild() {
  if (!dirty_) return false;
  if (faces_.size() > kKeptFaces) {
    // Keep the faces asked for since the last rebuild (those still waiting to be baked).
    std::erase_if(faces_, [](const Face& f) { return f.font != nullptr; });
  }
  // Guarantees at least one face, so the toolkit has a font before any text is asked for.
  if (faces_.empty()) faces_.push_back({kProportional, pixels_for(14.0f), nullptr});
  // Frees the old fonts, leaving the faces' pointers stale until the loop below replaces them.
  atlas_->Clear();
  // Includes families without a face yet: family() must return their id before use() can ask for a
  // first size.
  for (auto& fam : families_) fam.baked = true;
  for (auto& face : faces_) {
    const Family& fam = families_[face.family];
    ImFontConfig cfg;
    // The bytes belong to the program or the caller, so the atlas must not free them.
    cfg.FontDataOwnedByAtlas = false;
    cfg.OversampleH = cfg.OversampleV = 1;
    cfg.PixelSnapH = true;
    std::snprintf(cfg.Name, sizeof cfg.Name, "%s %dpx", fam.name.c_str(), face.pixels);
    face.font = atlas_->AddFontFromMemoryTTF(const_cast<unsigned char*>(fam.bytes.data()),
                                             int(fam.bytes.size()), float(face.pixels), &cfg,
                                             kGlyphRanges);
  }
  if (!atlas_->Build()) {
    // Unusable font data: fall back to the toolkit's own font so text stays readable.
    atlas_->Clear();
    ImFont* f = atlas_->AddFontDefault();
    atlas_->Build();
    for (auto& face : faces_) face.font = f;
    // Named families become unavailable, so family() returns nothing for them.
    for (auto& fam : families_) fam.baked = fam.name == "proportional" || fam.name == "monospace";
  }
  for (auto& face : faces_)
    if (face.font) face.font->Scale = 1.0f / density_;
  dirty_ = false;
  return true;
}

}  // namespace deckwork
