// What the window shows until the application's views exist: the splash picture and the
// program's name and state in three sizes of text, over the theme's background.
#pragma once

#include "deckwork/color.h"
#include "deckwork/theme.h"

#include <imgui.h>

namespace deckwork { class Shell; }

namespace app {

struct Splash {
  bool loaded = false;          // set on the first try, also when decoding failed
  ImTextureID texture = nullptr;
  int width = 0, height = 0;
  deckwork::Color32 background = deckwork::Color32::rgb(0, 0, 0);
};

// Decodes the built-in splash once and hands it to the toolkit ("splash logo: " on failure).
void load_splash_logo(Splash& splash, deckwork::Shell& shell);

// Draws one frame's body of the start screen.
void draw_start_screen(const Splash* splash, const deckwork::Theme& theme);

}  // namespace app
