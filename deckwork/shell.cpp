#include "deckwork/shell.h"

#include <SDL.h>
#include <imgui_impl_opengl3.h>
#include <imgui_internal.h>

#include <GL/gl.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace deckwork {

namespace {

// A length in points as whole window units, kept within what a window can be (also for
// infinite or NaN sizes read from a settings file).
int window_units(float v) {
  constexpr float kMax = 16384.0f;
  if (!(v >= 1.0f)) return 1;
  return v >= kMax ? int(kMax) : int(v);
}

std::string sdl_error() { return std::string("SDL: ") + SDL_GetError(); }

uint32_t event_window(const SDL_Event& e) {
  switch (e.type) {
    case SDL_KEYDOWN: case SDL_KEYUP: return e.key.windowID;
    case SDL_TEXTINPUT: return e.text.windowID;
    case SDL_MOUSEMOTION: return e.motion.windowID;
    case SDL_MOUSEBUTTONDOWN: case SDL_MOUSEBUTTONUP: return e.button.windowID;
    case SDL_MOUSEWHEEL: return e.wheel.windowID;
    case SDL_WINDOWEVENT: return e.window.windowID;
    case SDL_DROPFILE: return e.drop.windowID;
    default: return 0;
  }
}

// Tries a 3.2 core context, then 3.0; returns the GLSL version line to go with it.
// A press in a window that lacks the keyboard brings it to the front with the keyboard, as a
// window manager does on a click; with none there (or one that leaves focus where it was),
// the keys would stay with the window clicked last and type into it.
void focus_on_press(SDL_Window* w, const SDL_Event& e) {
  if (!w || e.type != SDL_MOUSEBUTTONDOWN || SDL_GetKeyboardFocus() == w) return;
  SDL_RaiseWindow(w);
  SDL_SetWindowInputFocus(w);
}

const char* make_context(SDL_Window* w, void** ctx) {
  struct Try { int major, minor, profile; const char* glsl; };
  const Try tries[] = {{3, 2, SDL_GL_CONTEXT_PROFILE_CORE, "#version 150"},
                       {3, 0, 0, "#version 130"}};
  for (const Try& t : tries) {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, t.major);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, t.minor);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, t.profile);
    if ((*ctx = SDL_GL_CreateContext(w))) return t.glsl;
  }
  return nullptr;
}

void install_clipboard(Ui& ui, std::string* buffer) {
  ImGuiIO& io = ui.io();
  io.ClipboardUserData = buffer;
  io.GetClipboardTextFn = [](void* ud) -> const char* {
    auto* b = static_cast<std::string*>(ud);
    char* t = SDL_GetClipboardText();
    *b = t ? t : "";
    SDL_free(t);
    return b->c_str();
  };
  io.SetClipboardTextFn = [](void*, const char* text) { SDL_SetClipboardText(text); };
  ui.kit().get_clipboard = [] {
    char* t = SDL_GetClipboardText();
    std::string s = t ? t : "";
    SDL_free(t);
    return s;
  };
  ui.kit().set_clipboard = [](const std::string& s) { SDL_SetClipboardText(s.c_str()); };
}

ImVec2 window_points(SDL_Window* w) {
  int x = 0, y = 0;
  SDL_GetWindowSize(w, &x, &y);
  return ImVec2(float(x), float(y));
}

float density_of(SDL_Window* w) {
  int x = 0, y = 0, dx = 0, dy = 0;
  SDL_GetWindowSize(w, &x, &y);
  SDL_GL_GetDrawableSize(w, &dx, &dy);
  return x > 0 && dx > 0 ? std::max(1.0f, float(dx) / float(x)) : 1.0f;
}

// A fingerprint of everything a frame puts on screen.
uint64_t frame_hash(const ImDrawData* d, Color32 clear) {
  // Eight bytes a step in four independent lanes (an idle frame hashes its whole draw data, a
  // byte a step cost a quarter of the frame); the lanes fold into one at the end.
  uint64_t lane[4] = {1469598103934665603ull, 0x9e3779b97f4a7c15ull, 0xc2b2ae3d27d4eb4full, 0x165667b19e3779f9ull};
  auto step = [](uint64_t h, uint64_t w) {
    h ^= w * 0xff51afd7ed558ccdull;
    return (h << 29 | h >> 35) * 0x100000001b3ull;
  };
  auto mix = [&](const void* p, size_t n) {
    const auto* b = static_cast<const unsigned char*>(p);
    size_t i = 0;
    for (; i + 32 <= n; i += 32)
      for (int k = 0; k < 4; ++k) {
        uint64_t w;
        std::memcpy(&w, b + i + 8 * k, 8);
        lane[k] = step(lane[k], w);
      }
    for (; i + 8 <= n; i += 8) {
      uint64_t w;
      std::memcpy(&w, b + i, 8);
      lane[0] = step(lane[0], w);
    }
    uint64_t tail = 0;
    std::memcpy(&tail, b + i, n - i);
    lane[1] = step(lane[1], tail ^ (uint64_t(n) << 56));
  };
  mix(&clear, sizeof clear);
  if (!d) return step(lane[0], lane[1]);
  mix(&d->DisplaySize, sizeof d->DisplaySize);
  mix(&d->FramebufferScale, sizeof d->FramebufferScale);
  for (int i = 0; i < d->CmdListsCount; ++i) {
    const ImDrawList* l = d->CmdLists[i];
    mix(l->VtxBuffer.Data, size_t(l->VtxBuffer.Size) * sizeof(ImDrawVert));
    mix(l->IdxBuffer.Data, size_t(l->IdxBuffer.Size) * sizeof(ImDrawIdx));
    for (const ImDrawCmd& c : l->CmdBuffer) {
      mix(&c.ClipRect, sizeof c.ClipRect);
      mix(&c.TextureId, sizeof c.TextureId);
      mix(&c.VtxOffset, sizeof c.VtxOffset);
      mix(&c.IdxOffset, sizeof c.IdxOffset);
      mix(&c.ElemCount, sizeof c.ElemCount);
    }
  }
  uint64_t h = lane[0];
  for (int k = 1; k < 4; ++k) h = step(h, lane[k]);
  return h;
}

void clear_and_draw(SDL_Window* w, Color32 c, ImDrawData* d) {
  int fw = 0, fh = 0;
  SDL_GL_GetDrawableSize(w, &fw, &fh);
  glViewport(0, 0, fw, fh);
  glClearColor(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, 1.0f);  // alpha forced to 1
  glClear(GL_COLOR_BUFFER_BIT);
  if (d) ImGui_ImplOpenGL3_RenderDrawData(d);
}

}  // namespace

std::expected<std::unique_ptr<Shell>, std::string> Shell::open(const ShellOptions& o) {
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::string err = sdl_error();
    SDL_Quit();
    return std::unexpected(err);
  }
  std::unique_ptr<Shell> s(new Shell());
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
  const Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  s->window_ = SDL_CreateWindow(o.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                window_units(o.size.x), window_units(o.size.y), flags);
  if (!s->window_) return std::unexpected(sdl_error());
  SDL_SetWindowMinimumSize(s->window_, window_units(o.min_size.x), window_units(o.min_size.y));
  if (o.icon && o.icon->width > 0) {
    SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<uint8_t*>(o.icon->rgba.data()), o.icon->width, o.icon->height, 32,
        o.icon->width * 4, SDL_PIXELFORMAT_RGBA32);
    if (icon) SDL_SetWindowIcon(s->window_, icon);
    SDL_FreeSurface(icon);
  }
  const char* glsl = make_context(s->window_, &s->gl_);
  if (!glsl) return std::unexpected(sdl_error());
  s->glsl_ = glsl;
  SDL_GL_MakeCurrent(s->window_, s->gl_);
  SDL_GL_SetSwapInterval(o.vsync ? 1 : 0);
  s->fonts_.set_pixel_density(density_of(s->window_));
  s->fonts_.rebuild();
  s->ui_ = std::make_unique<Ui>(s->fonts_);
  ImGui::SetCurrentContext(s->ui_->context());
  if (!ImGui_ImplOpenGL3_Init(glsl) || !ImGui_ImplOpenGL3_CreateDeviceObjects())
    return std::unexpected(std::string("OpenGL: the renderer could not start"));
  install_clipboard(*s->ui_, &s->clip_buffer_);
  for (SDL_SystemCursor c : {SDL_SYSTEM_CURSOR_ARROW, SDL_SYSTEM_CURSOR_IBEAM, SDL_SYSTEM_CURSOR_HAND,
                             SDL_SYSTEM_CURSOR_SIZEALL, SDL_SYSTEM_CURSOR_SIZEWE,
                             SDL_SYSTEM_CURSOR_SIZENS, SDL_SYSTEM_CURSOR_SIZENESW,
                             SDL_SYSTEM_CURSOR_SIZENWSE, SDL_SYSTEM_CURSOR_NO,
                             SDL_SYSTEM_CURSOR_CROSSHAIR})
    s->system_cursors_.push_back(SDL_CreateSystemCursor(c));
  s->last_ticks_ = SDL_GetPerformanceCounter();
  SDL_StartTextInput();
  return s;
}

Shell::~Shell() {
  extras_.clear();
  if (ui_) {
    ImGui::SetCurrentContext(ui_->context());
    if (gl_) ImGui_ImplOpenGL3_Shutdown();
    ui_.reset();
  }
  for (SDL_Cursor* c : system_cursors_) SDL_FreeCursor(c);
  for (SDL_Cursor* c : custom_cursors_) SDL_FreeCursor(c);
  if (gl_) SDL_GL_DeleteContext(gl_);
  if (window_) SDL_DestroyWindow(window_);
  SDL_Quit();
}

bool Shell::pump_events() {
  SDL_Event e;
  const uint32_t main_id = SDL_GetWindowID(window_);
  while (SDL_PollEvent(&e)) {
    if (e.type == SDL_QUIT) close_requested_ = true;
    const uint32_t wid = event_window(e);
    ExtraWindow* extra = nullptr;  // events of an extra window go to its own context
    for (auto& x : extras_)
      if (wid != 0 && x->window_id() == wid) extra = x.get();
    if (extra) {
      if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE)
        extra->close_requested_ = true;
      focus_on_press(extra->window_, e);
      extra->ui_->queue().push(e);
    } else {
      if (wid == main_id) focus_on_press(window_, e);
      if (e.type == SDL_WINDOWEVENT && (wid == main_id || wid == 0)) {
        switch (e.window.event) {
          case SDL_WINDOWEVENT_CLOSE: close_requested_ = true; break;
          case SDL_WINDOWEVENT_EXPOSED: case SDL_WINDOWEVENT_SHOWN:
          case SDL_WINDOWEVENT_SIZE_CHANGED: presented_hash_ = 0; break;
          case SDL_WINDOWEVENT_FOCUS_GAINED: focused_ = true; break;
          case SDL_WINDOWEVENT_FOCUS_LOST: focused_ = false; break;
          case SDL_WINDOWEVENT_MINIMIZED: minimized_ = true; break;
          case SDL_WINDOWEVENT_RESTORED: case SDL_WINDOWEVENT_MAXIMIZED: minimized_ = false; break;
          default: break;
        }
      }
      ui_->queue().push(e);
    }
    if (e.type == SDL_DROPFILE || e.type == SDL_DROPTEXT) SDL_free(e.drop.file);
  }
  return !close_requested_;
}

bool Shell::key_waiting() {
  SDL_PumpEvents();
  return SDL_HasEvents(SDL_KEYDOWN, SDL_KEYUP) == SDL_TRUE;
}

void Shell::wait_event(int ms) { SDL_WaitEventTimeout(nullptr, ms); }

ImVec2 Shell::size() const { return window_points(window_); }
float Shell::pixels_per_point() const { return density_of(window_); }

// The one font texture, the main context's: the extra windows' contexts draw with it too (they
// share the GL context and the atlas, which names it).
void Shell::upload_fonts() {
  ImGuiContext* prev = ImGui::GetCurrentContext();
  SDL_GL_MakeCurrent(window_, gl_);
  ImGui::SetCurrentContext(ui_->context());
  ImGui_ImplOpenGL3_DestroyFontsTexture();
  ImGui_ImplOpenGL3_CreateFontsTexture();
  ImGui::SetCurrentContext(prev);
}

void Shell::begin_frame() {
  // Text is baked for the pixels a point takes at the window's zoom, so zoomed text stays sharp.
  fonts_.set_pixel_density(pixels_per_point() * window_zoom(ui_->kit()));
  if (fonts_.needs_rebuild() && fonts_.rebuild()) upload_fonts();
  const uint64_t now = SDL_GetPerformanceCounter();
  const float dt = float(double(now - last_ticks_) / double(SDL_GetPerformanceFrequency()));
  last_ticks_ = now;
  ImGui::SetCurrentContext(ui_->context());
  ImGui_ImplOpenGL3_NewFrame();
  ui_->begin_frame(size(), pixels_per_point(), dt);
}

void Shell::end_frame() {
  // A modal dialog opening in the main window (the file window, a question) while the program
  // has the keyboard comes to the front with it, above the further windows that may cover the
  // main window.
  ImGui::SetCurrentContext(ui_->context());
  const bool modal = ImGui::GetTopMostPopupModal() != nullptr;
  if (modal && !modal_shown_ && !extras_.empty() && SDL_GetKeyboardFocus() != nullptr) {
    SDL_RaiseWindow(window_);
    SDL_SetWindowInputFocus(window_);
  }
  modal_shown_ = modal;
  ImDrawData* d = ui_->end_frame();
  ImGui::SetCurrentContext(ui_->context());
  apply_cursor(ui_->kit());
  ++frames_;
  // A frame that would put the very same picture on screen again is not drawn: an idle
  // window costs the frame's layout only. Exposure and resizing force the next one.
  const uint64_t h = frame_hash(d, clear_);
  if (h == presented_hash_ && h != 0) return;
  presented_hash_ = h;
  SDL_GL_MakeCurrent(window_, gl_);
  clear_and_draw(window_, clear_, d);
  for (GLenum err = glGetError(); err != GL_NO_ERROR; err = glGetError()) {
    if (gl_errors_++ < 8) std::fprintf(stderr, "gl: error 0x%04x after a frame\n", unsigned(err));
  }
  SDL_GL_SwapWindow(window_);
  ++presented_;
}

void Shell::apply_cursor(const Kit& k) {
  SDL_Cursor* want = nullptr;
  auto sys = [this](size_t i) { return i < system_cursors_.size() ? system_cursors_[i] : nullptr; };
  switch (k.cursor) {
    case CursorShape::Default: {
      switch (ImGui::GetMouseCursor()) {
        case ImGuiMouseCursor_TextInput: want = sys(1); break;
        case ImGuiMouseCursor_Hand: want = sys(2); break;
        case ImGuiMouseCursor_ResizeAll: want = sys(3); break;
        case ImGuiMouseCursor_ResizeEW: want = sys(4); break;
        case ImGuiMouseCursor_ResizeNS: want = sys(5); break;
        case ImGuiMouseCursor_ResizeNESW: want = sys(6); break;
        case ImGuiMouseCursor_ResizeNWSE: want = sys(7); break;
        case ImGuiMouseCursor_NotAllowed: want = sys(8); break;
        default: want = sys(0); break;
      }
      break;
    }
    case CursorShape::Text: want = sys(1); break;
    case CursorShape::PointingHand: case CursorShape::Grab: want = sys(2); break;
    case CursorShape::Grabbing: case CursorShape::ResizeAll: want = sys(3); break;
    case CursorShape::ResizeHorizontal: want = sys(4); break;
    case CursorShape::ResizeVertical: want = sys(5); break;
    case CursorShape::NotAllowed: want = sys(8); break;
    case CursorShape::ZoomIn: case CursorShape::Crosshair: want = sys(9); break;
    case CursorShape::Custom:
      want = k.custom_cursor >= 0 && size_t(k.custom_cursor) < custom_cursors_.size()
                 ? custom_cursors_[size_t(k.custom_cursor)] : sys(0);
      break;
  }
  if (want && want != shown_cursor_) {
    SDL_SetCursor(want);
    shown_cursor_ = want;
  }
}

ImTextureID Shell::create_texture(const Image& img, bool nearest) {
  if (img.width <= 0 || img.height <= 0 ||
      img.rgba.size() != size_t(img.width) * size_t(img.height) * 4)
    return nullptr;
  SDL_GL_MakeCurrent(window_, gl_);
  GLuint tex = 0;
  glGenTextures(1, &tex);
  glBindTexture(GL_TEXTURE_2D, tex);
  const GLint filter = nearest ? GL_NEAREST : GL_LINEAR;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, img.width, img.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
               img.rgba.data());
  return reinterpret_cast<ImTextureID>(static_cast<intptr_t>(tex));
}

void Shell::destroy_texture(ImTextureID tex) {
  if (!tex) return;
  SDL_GL_MakeCurrent(window_, gl_);
  GLuint t = GLuint(reinterpret_cast<intptr_t>(tex));
  glDeleteTextures(1, &t);
}

int Shell::add_cursor(const Image& img, int hot_x, int hot_y) {
  if (img.width <= 0 || img.height <= 0 ||
      img.rgba.size() != size_t(img.width) * size_t(img.height) * 4)
    return -1;
  SDL_Surface* surf = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(img.rgba.data()),
                                                         img.width, img.height, 32,
                                                         img.width * 4, SDL_PIXELFORMAT_RGBA32);
  if (!surf) return -1;
  SDL_Cursor* c = SDL_CreateColorCursor(surf, std::clamp(hot_x, 0, img.width - 1),
                                        std::clamp(hot_y, 0, img.height - 1));
  SDL_FreeSurface(surf);
  if (!c) return -1;
  custom_cursors_.push_back(c);
  return int(custom_cursors_.size() - 1);
}

ExtraWindow* Shell::open_window(const std::string& title, ImVec2 size) {
  std::unique_ptr<ExtraWindow> x(new ExtraWindow());
  x->shell_ = this;
  x->window_ = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                window_units(size.x), window_units(size.y),
                                SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!x->window_) return nullptr;
  ImGuiContext* prev = ImGui::GetCurrentContext();
  SDL_GL_MakeCurrent(x->window_, gl_);
  x->ui_ = std::make_unique<Ui>(fonts_);
  ImGui::SetCurrentContext(x->ui_->context());
  // The renderer makes a font texture of its own and names it in the shared atlas: that one is
  // dropped at once and the atlas names the main window's again. A window that owned the texture
  // its frames and the main window's were drawn with would delete it when it closes, in the
  // middle of a main window's frame whose draw lists still name it.
  const ImTextureID fonts_texture = fonts_.atlas()->TexID;
  const bool ok = ImGui_ImplOpenGL3_Init(glsl_) &&
                  ImGui_ImplOpenGL3_CreateDeviceObjects();
  if (ImGui::GetIO().BackendRendererUserData) ImGui_ImplOpenGL3_DestroyFontsTexture();
  fonts_.atlas()->SetTexID(fonts_texture);
  install_clipboard(*x->ui_, &clip_buffer_);
  ImGui::SetCurrentContext(prev);
  SDL_GL_MakeCurrent(window_, gl_);
  if (!ok) return nullptr;
  extras_.push_back(std::move(x));
  return extras_.back().get();
}

void Shell::close_window(ExtraWindow* w) {
  auto it = std::find_if(extras_.begin(), extras_.end(), [w](auto& x) { return x.get() == w; });
  if (it == extras_.end()) return;
  extras_.erase(it);
}

ExtraWindow::~ExtraWindow() {
  if (ui_) {
    ImGuiContext* prev = ImGui::GetCurrentContext();
    SDL_GL_MakeCurrent(window_, shell_->gl_);
    ImGui::SetCurrentContext(ui_->context());
    ImGui_ImplOpenGL3_Shutdown();
    ui_.reset();
    ImGui::SetCurrentContext(prev != nullptr ? prev : nullptr);
    SDL_GL_MakeCurrent(shell_->window_, shell_->gl_);
  }
  if (window_) SDL_DestroyWindow(window_);
}

uint32_t ExtraWindow::window_id() const { return SDL_GetWindowID(window_); }

bool ExtraWindow::draw(const std::function<void(Ui&)>& body) {
  if (close_requested_) return false;
  ImGuiContext* main = ImGui::GetCurrentContext();
  SDL_GL_MakeCurrent(window_, shell_->gl_);
  ImGui::SetCurrentContext(ui_->context());
  ImGui_ImplOpenGL3_NewFrame();
  // The main window's zoom, on text baked for it (see Shell::begin_frame).
  ui_->kit().zoom = shell_->ui_->kit().zoom;
  ui_->begin_frame(window_points(window_), density_of(window_), ImGui::GetIO().DeltaTime);
  body(*ui_);
  ImDrawData* d = ui_->end_frame();
  ImGui::SetCurrentContext(ui_->context());
  clear_and_draw(window_, shell_->clear_, d);
  const int interval = SDL_GL_GetSwapInterval();
  SDL_GL_SetSwapInterval(0);  // the main window's present keeps the pace
  SDL_GL_SwapWindow(window_);
  SDL_GL_SetSwapInterval(interval);
  ImGui::SetCurrentContext(main);
  SDL_GL_MakeCurrent(shell_->window_, shell_->gl_);
  return true;
}

std::expected<void, std::string> open_url(const std::string& url) {
  if (SDL_OpenURL(url.c_str()) != 0) return std::unexpected(sdl_error());
  return {};
}

}  // namespace deckwork
