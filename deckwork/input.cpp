/*
 * Turns SDL events into the toolkit's input state and a per-frame FrameInput record. push()
 * converts each event and queues it; feed(), run once a frame, applies the queue from the front
 * and stops at the first event that must wait, which keeps the order of events. An event waits
 * when it would change a key or button already changed in this frame, or move the pointer after a
 * button change, so a quick press and release are spread over two frames. Fingers are translated
 * into button and move events that go back into the same queue and follow the same rules.
 */
#include "deckwork/input.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace deckwork {

namespace {

// Gives slots 300 to 325, inside the 512 entry table that key_index() addresses.
constexpr int kLetterFallback = 300;  // table slots for non-letter keys at letter positions

bool is_letter(SDL_Keycode k) { return k >= SDLK_a && k <= SDLK_z; }

// SDL numbers the middle button before the right one, while the toolkit has right at 1 and middle
// at 2. Other buttons give -1, and push() drops them.
int button_index(uint8_t sdl_button) {
  switch (sdl_button) {
    case SDL_BUTTON_LEFT: return 0;
    case SDL_BUTTON_RIGHT: return 1;
    case SDL_BUTTON_MIDDLE: return 2;
    case SDL_BUTTON_X1: return 3;
    case SDL_BUTTON_X2: return 4;
    default: return -1;
  }
}

}  // namespace

// The masks cover the left and right key of each pair. Caps lock and num lock are left out, so
// they do not spoil the exact comparison in Chord::matches.
Mods Mods::from_sdl(uint16_t mod) {
  return {(mod & KMOD_CTRL) != 0, (mod & KMOD_SHIFT) != 0, (mod & KMOD_ALT) != 0,
          (mod & KMOD_GUI) != 0};
}

// Modifiers must be equal, not just included: Ctrl+Shift+S does not match a chord for Ctrl+S. The
// key is then compared by its place on the keyboard or by its printed symbol.
bool Chord::matches(const KeyPress& p) const {
  if (p.mods != mods) return false;
  return by_position ? p.scancode == scancode : p.key == key;
}

// Key repeats are in `presses` too, so a held key matches again with each repeat.
bool FrameInput::pressed(const Chord& c) const {
  for (const auto& p : presses)
    if (c.matches(p)) return true;
  return false;
}

// Leaves `mods` alone; feed() sets it right afterwards. Zoom is a factor, so its neutral value is
// 1.
void FrameInput::clear() {
  presses.clear();
  clipboard.clear();
  dropped_files.clear();
  text.clear();
  scroll = {0, 0};
  zoom = 1.0f;
}

// The exponential makes notches multiply: one notch is about 1.22, and one up followed by one down
// gives exactly the starting zoom in theory, up to rounding.
float zoom_per_notches(float notches) { return std::exp(0.2f * notches); }

// Letters take the slot of their printed symbol, other keys that of their position. On a French
// layout M gets slot 16, the position of M on a US keyboard; the comma key found at that position
// goes to 300 + 12 = 312, as it would otherwise share a slot with M. Codes outside the table fall
// to slot 0.
int key_index(SDL_Keycode key, SDL_Scancode scancode) {
  if (is_letter(key)) return SDL_SCANCODE_A + (key - SDLK_a);
  if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z)
    return kLetterFallback + (scancode - SDL_SCANCODE_A);
  int s = int(scancode);
  return s >= 0 && s < 512 ? s : 0;
}

// Tells the toolkit which KeysDown slot holds each named key, so the numbers must agree with
// key_index(). For the keys that are not letters that is the plain scancode.
void install_key_map(ImGuiIO& io) {
  io.KeyMap[ImGuiKey_Tab] = SDL_SCANCODE_TAB;
  io.KeyMap[ImGuiKey_LeftArrow] = SDL_SCANCODE_LEFT;
  io.KeyMap[ImGuiKey_RightArrow] = SDL_SCANCODE_RIGHT;
  io.KeyMap[ImGuiKey_UpArrow] = SDL_SCANCODE_UP;
  io.KeyMap[ImGuiKey_DownArrow] = SDL_SCANCODE_DOWN;
  io.KeyMap[ImGuiKey_PageUp] = SDL_SCANCODE_PAGEUP;
  io.KeyMap[ImGuiKey_PageDown] = SDL_SCANCODE_PAGEDOWN;
  io.KeyMap[ImGuiKey_Home] = SDL_SCANCODE_HOME;
  io.KeyMap[ImGuiKey_End] = SDL_SCANCODE_END;
  io.KeyMap[ImGuiKey_Insert] = SDL_SCANCODE_INSERT;
  io.KeyMap[ImGuiKey_Delete] = SDL_SCANCODE_DELETE;
  io.KeyMap[ImGuiKey_Backspace] = SDL_SCANCODE_BACKSPACE;
  io.KeyMap[ImGuiKey_Space] = SDL_SCANCODE_SPACE;
  io.KeyMap[ImGuiKey_Enter] = SDL_SCANCODE_RETURN;
  io.KeyMap[ImGuiKey_Escape] = SDL_SCANCODE_ESCAPE;
  io.KeyMap[ImGuiKey_KeyPadEnter] = SDL_SCANCODE_KP_ENTER;
  // The toolkit's text shortcuts follow the letter printed on the key.
  io.KeyMap[ImGuiKey_A] = key_index(SDLK_a, SDL_SCANCODE_A);
  io.KeyMap[ImGuiKey_C] = key_index(SDLK_c, SDL_SCANCODE_C);
  io.KeyMap[ImGuiKey_V] = key_index(SDLK_v, SDL_SCANCODE_V);
  io.KeyMap[ImGuiKey_X] = key_index(SDLK_x, SDL_SCANCODE_X);
  io.KeyMap[ImGuiKey_Y] = key_index(SDLK_y, SDL_SCANCODE_Y);
  io.KeyMap[ImGuiKey_Z] = key_index(SDLK_z, SDL_SCANCODE_Z);
}

// Converts and queues without touching the toolkit, so it can be called at any point between
// feeds. Mouse positions are divided by the units per point: 200 at 2 units becomes 100.
void InputQueue::push(const SDL_Event& e) {
  const float u = units_per_point_;
  switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      Event ev = make(Kind::Key);
      ev.down = e.type == SDL_KEYDOWN;
      ev.repeat = e.key.repeat != 0;
      ev.key = e.key.keysym.sym;
      ev.scancode = e.key.keysym.scancode;
      ev.mod = e.key.keysym.mod;
      q_.push_back(std::move(ev));
      break;
    }
    case SDL_TEXTINPUT: {
      Event ev = make(Kind::Text);
      ev.text = e.text.text;
      q_.push_back(std::move(ev));
      break;
    }
    case SDL_MOUSEMOTION: {
      if (e.motion.which == SDL_TOUCH_MOUSEID) break;  // the touch itself comes as fingers
      Event ev = make(Kind::Move);
      ev.pos = {e.motion.x / u, e.motion.y / u};
      q_.push_back(std::move(ev));
      break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      if (e.button.which == SDL_TOUCH_MOUSEID) break;
      int b = button_index(e.button.button);
      if (b < 0) break;
      Event ev = make(Kind::Button);
      ev.down = e.type == SDL_MOUSEBUTTONDOWN;
      ev.button = b;
      ev.pos = {e.button.x / u, e.button.y / u};
      q_.push_back(std::move(ev));
      break;
    }
    case SDL_MOUSEWHEEL: {
      Event ev = make(Kind::Wheel);
      // A flipped wheel reports reversed signs; multiplying by -1 brings both directions to one
      // convention.
      float flip = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
      ev.wheel = {e.wheel.preciseX * flip, e.wheel.preciseY * flip};
      q_.push_back(std::move(ev));
      break;
    }
    case SDL_WINDOWEVENT: {
      uint8_t w = e.window.event;
      if (w == SDL_WINDOWEVENT_FOCUS_GAINED || w == SDL_WINDOWEVENT_FOCUS_LOST) {
        Event ev = make(Kind::Focus);
        ev.down = w == SDL_WINDOWEVENT_FOCUS_GAINED;
        q_.push_back(std::move(ev));
      } else if (w == SDL_WINDOWEVENT_LEAVE) {
        q_.push_back(make(Kind::Leave));
      }
      break;
    }
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
      Event ev = make(Kind::Finger);
      ev.finger = int64_t(e.tfinger.fingerId);
      ev.touch = e.type == SDL_FINGERDOWN ? 1 : e.type == SDL_FINGERUP ? -1 : 0;
      // SDL gives finger positions as fractions of the window, so they are not divided by `u`;
      // apply_finger() scales them by the display size.
      ev.pos = {e.tfinger.x, e.tfinger.y};
      ev.ticks = e.tfinger.timestamp;
      q_.push_back(std::move(ev));
      break;
    }
    case SDL_DROPFILE: {
      if (!e.drop.file) break;
      Event ev = make(Kind::Drop);
      ev.text = e.drop.file;
      q_.push_back(std::move(ev));
      break;
    }
    default:
      break;
  }
}

// Letters are matched by printed symbol, Insert and Delete by position, with exactly the modifier
// named. A paste reads the clipboard when the key is applied; without a reader function it carries
// empty text.
void InputQueue::clipboard_chords(const KeyPress& p, FrameInput& out,
                                  const std::function<std::string()>& clipboard_text) {
  const Mods ctrl{true, false, false, false}, shift{false, true, false, false};
  auto add = [&](ClipKind k) {
    ClipboardEvent ev{k, {}};
    if (k == ClipKind::Paste && clipboard_text) ev.text = clipboard_text();
    out.clipboard.push_back(std::move(ev));
  };
  if (p.mods == ctrl && p.key == SDLK_x) add(ClipKind::Cut);
  else if (p.mods == ctrl && p.key == SDLK_c) add(ClipKind::Copy);
  else if (p.mods == ctrl && p.key == SDLK_v) add(ClipKind::Paste);
  else if (p.mods == shift && p.scancode == SDL_SCANCODE_DELETE) add(ClipKind::Cut);
  else if (p.mods == ctrl && p.scancode == SDL_SCANCODE_INSERT) add(ClipKind::Copy);
  else if (p.mods == shift && p.scancode == SDL_SCANCODE_INSERT) add(ClipKind::Paste);
}

// A button change or move made by a touch: next after the event being applied (behind the
// ones that touch already queued), or at the end.
void InputQueue::queue_touch(Kind kind, int button, bool down, ImVec2 pos, bool front) {
  Event ev = make(kind);
  ev.button = button, ev.down = down, ev.pos = pos, ev.finger = -1;
  if (!front || q_.empty()) {
    q_.push_back(std::move(ev));
    return;
  }
  // The finger event being applied is still at the front, since feed() pops it afterwards, so
  // insertion starts behind it. Stepping over the events already made by touch keeps a tap's press
  // ahead of its release.
  auto at = q_.begin() + 1;
  while (at != q_.end() && at->kind != Kind::Finger && at->finger == -1) ++at;
  q_.insert(at, std::move(ev));
}

// One finger: a tap, a drag or a long touch; two: a pinch. `e` is a copy (the queue grows here).
void InputQueue::apply_finger(const Event& e, ImGuiIO& io, FrameInput& out) {
  TouchState& t = touch_;
  const ImVec2 at(e.pos.x * io.DisplaySize.x, e.pos.y * io.DisplaySize.y);
  auto it = std::find_if(t.fingers.begin(), t.fingers.end(), [&](const auto& f) { return f.first == e.finger; });
  const auto points = [&](ImVec2 p) { return ImVec2(p.x * io.DisplaySize.x, p.y * io.DisplaySize.y); };
  const auto spread = [&] {
    const ImVec2 a = points(t.fingers[0].second), b = points(t.fingers[1].second);
    return std::hypot(a.x - b.x, a.y - b.y);
  };
  if (e.touch == 1) {
    if (it == t.fingers.end()) t.fingers.emplace_back(e.finger, e.pos);
    if (t.fingers.size() == 1) {
      t.mode = Touch::Waiting, t.start = at, t.since = e.ticks;
      if (!buttons_touched_) io.MousePos = at;
    } else if (t.fingers.size() == 2) {
      // A second finger ends the drag: the button is released where the pointer is before the
      // pinch takes over.
      if (t.mode == Touch::Dragging) queue_touch(Kind::Button, 0, false, io.MousePos, true);
      t.mode = Touch::Pinching;
    }
    return;
  }
  if (it == t.fingers.end()) return;
  if (e.touch == 0) {
    // Measured before the finger's new position is stored, so the zoom can compare the spread
    // before and after this move.
    const float before = t.mode == Touch::Pinching && t.fingers.size() == 2 ? spread() : 0.0f;
    it->second = e.pos;
    if (t.mode == Touch::Waiting && std::hypot(at.x - t.start.x, at.y - t.start.y) > kTouchSlopPoints) {
      t.mode = Touch::Dragging;
      // The press goes to where the finger came down, not to where it passed the slop, so the drag
      // grabs what was first touched.
      queue_touch(Kind::Button, 0, true, t.start, true);
    }
    if (t.mode == Touch::Dragging) {
      queue_touch(Kind::Move, 0, false, at, true);
    } else if (t.mode == Touch::Pinching && before > 1.0f) {
      const ImVec2 a = points(t.fingers[0].second), b = points(t.fingers[1].second);
      // Moving from 100 to 110 points apart multiplies the zoom by 1.1. The bound on `before`
      // keeps fingers that nearly coincide from giving a huge factor or a division by zero.
      out.zoom *= spread() / before;
      if (!buttons_touched_) io.MousePos = ImVec2((a.x + b.x) / 2, (a.y + b.y) / 2);
    }
    return;
  }
  t.fingers.erase(it);
  // A finger lifted while still waiting is a tap. Both halves are queued together, but the release
  // changes the same button again and so waits for the next frame, which lets widgets see the
  // button down.
  if (t.mode == Touch::Waiting) {
    queue_touch(Kind::Button, 0, true, t.start, true);
    queue_touch(Kind::Button, 0, false, t.start, true);
  } else if (t.mode == Touch::Dragging) {
    queue_touch(Kind::Button, 0, false, at, true);
  }
  // Done lasts while a finger remains, so the one left over from a pinch neither drags nor taps.
  t.mode = t.fingers.empty() ? Touch::None : Touch::Done;
}

// Where a pointer event puts the pointer: the mouse's window units through the zoom; a touch's
// own moves and presses are in points already.
ImVec2 InputQueue::pointer_points(const Event& e) const {
  return e.finger == -1 ? e.pos : ImVec2(e.pos.x / zoom_, e.pos.y / zoom_);
}

// Applies one event; false when it must wait for the next frame.
bool InputQueue::apply(const Event& e, ImGuiIO& io, FrameInput& out,
                       const std::function<std::string()>& clipboard_text) {
  switch (e.kind) {
    case Kind::Key: {
      const int k = key_index(e.key, e.scancode);
      const bool change = io.KeysDown[k] != e.down;
      // Taking both changes in one frame would leave the slot as it began, and the toolkit would
      // miss the key stroke.
      if (change && keys_touched_[k]) return false;
      if (change) keys_touched_[k] = true;
      io.KeysDown[k] = e.down;
      const Mods m = Mods::from_sdl(e.mod);
      io.KeyCtrl = m.ctrl, io.KeyShift = m.shift, io.KeyAlt = m.alt, io.KeySuper = m.super;
      out.mods = m;
      if (e.down) {
        // A key-down for a slot that is already down counts as a repeat even if SDL did not mark
        // it.
        KeyPress p{e.key, e.scancode, m, e.repeat || !change};
        out.presses.push_back(p);
        clipboard_chords(p, out, clipboard_text);
      }
      return true;
    }
    case Kind::Text:
      io.AddInputCharactersUTF8(e.text.c_str());
      out.text += e.text;
      return true;
    case Kind::Move:
      // A move after a button change waits, so the change happens where it was made.
      if (buttons_touched_) return false;
      io.MousePos = pointer_points(e);
      return true;
    case Kind::Button: {
      const unsigned bit = 1u << e.button;
      const bool change = io.MouseDown[e.button] != e.down;
      // Tracked per button, so two different buttons may still change in one frame.
      if (change && (buttons_touched_ & bit)) return false;
      if (change) buttons_touched_ |= bit;
      io.MousePos = pointer_points(e);
      io.MouseDown[e.button] = e.down;
      return true;
    }
    case Kind::Wheel:
      // With Ctrl held the wheel zooms and does not scroll. Both results accumulate, as several
      // wheel events may fall into one frame.
      if (io.KeyCtrl) {
        out.zoom *= zoom_per_notches(e.wheel.y);
      } else {
        io.MouseWheel += e.wheel.y;
        io.MouseWheelH += e.wheel.x;
        out.scroll.x += e.wheel.x * kWheelPoints;
        out.scroll.y += e.wheel.y * kWheelPoints;
      }
      return true;
    case Kind::Focus:
      io.AddFocusEvent(e.down);
      return true;
    case Kind::Drop:
      out.dropped_files.push_back(e.text);
      return true;
    case Kind::Finger: {
      // Queueing touch events can move the queue's elements, which would leave the reference `e`
      // dangling.
      const Event copy = e;
      apply_finger(copy, io, out);
      return true;
    }
    case Kind::Leave:
      if (buttons_touched_) return false;
      // The toolkit's value for no mouse position, so nothing stays hovered.
      io.MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
      return true;
  }
  return true;
}

void InputQueue::feed(ImGuiIO& io, FrameInput& out,
                      const std::function<std::string()>& clipboard_text) {
  out.clear();
  // Starts from the toolkit's current modifiers, so a frame without key events still reports the
  // ones held down.
  out.mods = Mods{io.KeyCtrl, io.KeyShift, io.KeyAlt, io.KeySuper};
  keys_touched_.reset();
  buttons_touched_ = 0;
  const auto drain = [&] {
    while (!q_.empty()) {
      // An event that must wait stays at the front and holds back those behind it until the next
      // feed.
      if (!apply(q_.front(), io, out, clipboard_text)) break;
      q_.pop_front();
    }
  };
  drain();
  // A finger held still for the long touch: a secondary click where it came down.
  if (touch_.mode == Touch::Waiting && touch_.fingers.size() == 1 && SDL_GetTicks() - touch_.since >= kLongTouchMs) {
    // Set before the click is queued, so lifting the finger later does not add a primary tap.
    touch_.mode = Touch::Done;
    queue_touch(Kind::Button, 1, true, touch_.start, false);
    queue_touch(Kind::Button, 1, false, touch_.start, false);
    // Applies the secondary press in this frame if nothing ahead of it is waiting; its release
    // follows in a later one.
    drain();
  }
}

}  // namespace deckwork
