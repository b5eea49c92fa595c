/*
 * Decodes the built-in picture into a texture once, then draws it each frame under three lines of
 * text, in a window covering the main viewport. load_splash_logo fills the Splash that
 * draw_start_screen only reads; with a null Splash or no texture, the text is drawn alone.
 */
#include "start_screen.h"

#include "pictures.h"

#include "deckwork/painter.h"
#include "deckwork/png.h"
#include "deckwork/shell.h"

#include <cstdio>

namespace app {

void load_splash_logo(Splash& s, deckwork::Shell& shell) {
  if (s.loaded) return;
  s.loaded = true;
  auto img = deckwork::decode_png(splash_png());
  if (!img) {
    std::fprintf(stderr, "splash logo: %s\n", img.error().c_str());
    return;
  }
  // The first pixel gives the background colour, its alpha ignored; an image without pixels gives
  // black.
  s.background = img->rgba.size() >= 4
                     ? deckwork::Color32::rgb(img->rgba[0], img->rgba[1], img->rgba[2])
                     : deckwork::Color32::rgb(0, 0, 0);
  if (s.texture) shell.destroy_texture(s.texture);
  s.texture = shell.create_texture(*img, true);
  s.width = img->width;
  s.height = img->height;
}

void draw_start_screen(const Splash* splash, const deckwork::Theme& t) {
  using namespace deckwork;
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(vp->Pos);
  ImGui::SetNextWindowSize(vp->Size);
  // Begin reads the border size, so the style can be popped right after it and does not reach
  // other windows.
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  ImGui::Begin("start", nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                   ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus |
                   ImGuiWindowFlags_NoBackground);
  ImGui::PopStyleVar();
  const ImVec2 a = vp->Pos, b(vp->Pos.x + vp->Size.x, vp->Pos.y + vp->Size.y);
  Painter p = Painter::window(a, b);
  if (splash && splash->texture) {
    const ImVec2 size(float(splash->width), float(splash->height));
    // Half the spare space goes on each side, unscaled: a picture 400 wide in a viewport 1400 wide
    // starts 500 in. A larger one gets a negative offset and overhangs both sides equally.
    const ImVec2 at(a.x + (vp->Size.x - size.x) * 0.5f, a.y + (vp->Size.y - size.y) * 0.5f);
    p.list()->AddImage(splash->texture, at, ImVec2(at.x + size.x, at.y + size.y));
  }
  const FontId title = bold_font(ImGui::GetCurrentContext(), scaled(30)).value_or(prop_font(30));
  float y = a.y + scaled(24);
  const float x = a.x + scaled(24);
  y = p.text(ImVec2(x, y), Anchor::LeftTop, "Morvane", title, t.text_strong).Max.y + scaled(10);
  y = p.text(ImVec2(x, y), Anchor::LeftTop, "No song open", prop_font(16), t.text).Max.y +
      scaled(8);
  p.text(ImVec2(x, y), Anchor::LeftTop, "SID music editor 0.1", mono_font(11), t.text_dim);
  ImGui::End();
}

}  // namespace app
