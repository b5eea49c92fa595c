// One toolkit context: a Dear ImGui context with the kit's own per-context state (fonts,
// the frame's input, the per-id temporary store, the pointer gesture and cursor request).
// Everything here runs on the UI thread.
#pragma once

#include "deckwork/fonts.h"
#include "deckwork/input.h"

#include <imgui.h>

#include <any>
#include <functional>
#include <string>
#include <unordered_map>

namespace deckwork {

// Values of a widget's own type kept by id between frames.
class TempStore {
 public:
  template <class T>
  T* get(ImGuiID id) {
    auto it = values_.find(id);
    return it == values_.end() ? nullptr : std::any_cast<T>(&it->second);
  }
  template <class T>
  void insert(ImGuiID id, T value) {
    values_[id] = std::move(value);
  }
  void remove(ImGuiID id) { values_.erase(id); }
  void clear() { values_.clear(); }

 private:
  std::unordered_map<ImGuiID, std::any> values_;
};

// Pointer shapes; Custom uses the cursor handed to the shell by handle.
enum class CursorShape : uint8_t {
  Default, Text, PointingHand, Grab, Grabbing, ResizeHorizontal, ResizeVertical, ResizeAll,
  ZoomIn, NotAllowed, Crosshair, Custom
};

// The press on one widget that is still held or just ended.
struct Gesture {
  ImGuiID id = 0;
  int button = -1;
  ImVec2 origin{0, 0};
  bool dragging = false;
  bool double_press = false;
};

struct Kit {
  FontCache* fonts = nullptr;
  FrameInput input;
  TempStore temp;
  Gesture gesture;
  // Window pixels a point of this frame: the display's density times the zoom.
  float pixels_per_point = 1.0f;
  // The zoom of the whole window: a point is this many window units, so everything drawn
  // (text, controls, spaces) grows with it and the window holds fewer points. Set at any time;
  // it takes effect from the next frame. Kept to 0.25 to 4. A context whose frame begins within
  // another's frame (a further window) takes that one's zoom.
  float zoom = 1.0f;
  CursorShape cursor = CursorShape::Default;
  int custom_cursor = -1;
  bool repaint = false;  // another frame wanted at once
  // Pulsing outlines and glows are drawn still, at their brightest, in place of moving with the
  // input time: the application sets it when nothing has moved for a while, so a window at rest
  // puts the same picture on screen and asks for none.
  bool pulses_still = false;
  float text_size = 14.0f;  // points of the toolkit's own text, set by apply_theme
  std::function<std::string()> get_clipboard;
  std::function<void(const std::string&)> set_clipboard;
};

Kit* kit_of(ImGuiContext* ctx);
// The kit of the current toolkit context.
Kit& kit();
// The kit's zoom as a frame uses it: kept to 0.25 to 4 (not above 0, or not a number: 1).
float window_zoom(const Kit& k);
// The time a pulse of the given period is drawn at: the input time, or while pulses hold still
// the moment its sine peaks (a quarter period).
double pulse_time(double period);

// A press released within this distance of where it began is a click.
inline constexpr float kClickDistance = 6.0f;
// A press becomes a drag once the pointer is farther than this from where it began.
inline constexpr float kDragThreshold = 6.0f;

// A toolkit context with its kit. Several may share one FontCache (extra windows).
class Ui {
 public:
  explicit Ui(FontCache& fonts);
  ~Ui();
  Ui(const Ui&) = delete;
  Ui& operator=(const Ui&) = delete;

  ImGuiContext* context() { return ctx_; }
  Kit& kit() { return kit_; }
  InputQueue& queue() { return queue_; }
  ImGuiIO& io();

  // Makes this context current, hands it the queued input and starts a frame of a window
  // `size` window units large (the kit's zoom turns them into points), lasting `dt` seconds.
  // The fonts must be built.
  void begin_frame(ImVec2 size, float framebuffer_scale, float dt);
  // Ends the frame; the draw data stays valid until the next begin_frame.
  ImDrawData* end_frame();
  bool in_frame() const { return in_frame_; }

 private:
  ImGuiContext* ctx_;
  ImGuiContext* prev_ = nullptr;
  Kit kit_;
  InputQueue queue_;
  bool in_frame_ = false;
};

}  // namespace deckwork
