// Input from SDL for one toolkit context. Events are queued as they arrive and handed to the
// toolkit once a frame in order; an event that would change a key or button already changed
// in this frame waits for the next frame, so a press and release within one frame are both
// seen. Letter keys are known by meaning (the layout's letter), other keys by position.
#pragma once

#include <SDL.h>
#include <imgui.h>

#include <bitset>
#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace deckwork {

struct Mods {
  bool ctrl = false, shift = false, alt = false, super = false;
  static Mods from_sdl(uint16_t mod);
  // The platform's command modifier (Ctrl here).
  bool command() const { return ctrl; }
  friend constexpr bool operator==(Mods, Mods) = default;
};

struct KeyPress {
  SDL_Keycode key = SDLK_UNKNOWN;  // meaning under the current layout
  SDL_Scancode scancode = SDL_SCANCODE_UNKNOWN;  // position
  Mods mods;
  bool repeat = false;
};

// A key with exact modifiers, matched by meaning or by position.
struct Chord {
  SDL_Keycode key = SDLK_UNKNOWN;
  SDL_Scancode scancode = SDL_SCANCODE_UNKNOWN;
  Mods mods;
  bool by_position = false;
  static Chord meaning(SDL_Keycode k, Mods m = {}) { return {k, SDL_SCANCODE_UNKNOWN, m, false}; }
  static Chord position(SDL_Scancode s, Mods m = {}) { return {SDLK_UNKNOWN, s, m, true}; }
  bool matches(const KeyPress& p) const;
};

enum class ClipKind : uint8_t { Cut, Copy, Paste };
struct ClipboardEvent {
  ClipKind kind;
  std::string text;  // the clipboard's text, for Paste
};

// What happened in one frame, beyond the toolkit's own input state.
struct FrameInput {
  std::vector<KeyPress> presses;  // key presses and repeats, in order
  std::vector<ClipboardEvent> clipboard;
  std::vector<std::string> dropped_files;
  std::string text;               // text typed this frame
  ImVec2 scroll{0, 0};            // points; zero while Ctrl turns the wheel into zoom
  float zoom = 1.0f;              // factor from Ctrl + wheel
  Mods mods;
  bool pressed(const Chord& c) const;
  void clear();
};

// Points of scrolling per wheel notch, and the zoom factor per notch with Ctrl held.
inline constexpr float kWheelPoints = 40.0f;
// A finger held this long without moving is a secondary click; moving this far first is a drag.
inline constexpr uint32_t kLongTouchMs = 500;
inline constexpr float kTouchSlopPoints = 8.0f;
float zoom_per_notches(float notches);

// The index of a key in the toolkit's key-down table: letters by meaning, the rest by position.
int key_index(SDL_Keycode key, SDL_Scancode scancode);
// Maps the toolkit's named keys (Tab, arrows, A/C/V/X/Y/Z for its shortcuts, ...) into that table.
void install_key_map(ImGuiIO& io);

class InputQueue {
 public:
  // Window units to points (1 where the window system already works in points).
  void set_units_per_point(float u) { units_per_point_ = u > 0 ? u : 1.0f; }
  // The window's zoom: pointer positions are divided by it as they are handed over.
  void set_zoom(float z) { zoom_ = z > 0 ? z : 1.0f; }
  // Queues an event meant for this context's window; kinds the layer does not use are
  // ignored. A dropped file's name is copied (the caller frees SDL's text). Touch: one finger
  // is the left button (a tap a click, a move past the slop a drag), one held still for the long
  // touch a secondary click, two fingers a pinch whose spread is the zoom factor about their
  // middle; the system's own mouse copy of a touch is dropped.
  void push(const SDL_Event& e);
  // Hands the events of one frame to the toolkit and describes them in `out` (cleared first).
  void feed(ImGuiIO& io, FrameInput& out, const std::function<std::string()>& clipboard_text);
  size_t pending() const { return q_.size(); }

 private:
  enum class Kind : uint8_t { Key, Text, Move, Button, Wheel, Focus, Leave, Drop, Finger };
  struct Event {
    Kind kind = Kind::Key;
    bool down = false;
    bool repeat = false;
    SDL_Keycode key = SDLK_UNKNOWN;
    SDL_Scancode scancode = SDL_SCANCODE_UNKNOWN;
    uint16_t mod = 0;
    int button = 0;
    ImVec2 pos{0, 0};
    ImVec2 wheel{0, 0};
    std::string text;
    int64_t finger = 0;     // Finger: the finger's id, `pos` 0 to 1 across the window; -1 made by a touch
    int touch = 0;          // Finger: 1 down, 0 moved, -1 up
    uint32_t ticks = 0;     // Finger: the event's time
  };
  // The fingers on the window, in window fractions, and what the first one is doing.
  enum class Touch : uint8_t { None, Waiting, Dragging, Pinching, Done };
  struct TouchState {
    std::vector<std::pair<int64_t, ImVec2>> fingers;
    Touch mode = Touch::None;
    ImVec2 start{0, 0};  // points, where the first finger came down
    uint32_t since = 0;
  };
  static Event make(Kind k) {
    Event e;
    e.kind = k;
    return e;
  }
  bool apply(const Event& e, ImGuiIO& io, FrameInput& out,
             const std::function<std::string()>& clipboard_text);
  void clipboard_chords(const KeyPress& p, FrameInput& out,
                        const std::function<std::string()>& clipboard_text);
  void apply_finger(const Event& e, ImGuiIO& io, FrameInput& out);
  void queue_touch(Kind kind, int button, bool down, ImVec2 pos, bool front);
  ImVec2 pointer_points(const Event& e) const;

  std::deque<Event> q_;
  float units_per_point_ = 1.0f;
  float zoom_ = 1.0f;
  std::bitset<512> keys_touched_;
  unsigned buttons_touched_ = 0;
  TouchState touch_;
};

}  // namespace deckwork
