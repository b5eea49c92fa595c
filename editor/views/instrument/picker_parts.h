// The pickers' pieces shared by their files: the hover report of a gallery's cells, the
// preview bookkeeping, the auditions and labelled edits.
#pragma once

#include "views/instrument/picker.h"

#include "deckwork/interact.h"

#include <algorithm>
#include <functional>
#include <utility>

namespace instrument {

// The pointer over a gallery's cells this frame: 0 none, 1 the own cell, 2 another (entry).
struct PreviewHover {
  uint8_t kind = 0;
  std::size_t entry = 0;
};
// The hover preview's step for a gallery drawn this frame: starts, keeps or ends the audition
// of the hovered entry, and notes the frame and the list's area.
void preview_step(GalleryPreview& p, const PreviewHover& hover, uint8_t instr, uint8_t slot, const ImRect& area,
                  const std::function<void(std::size_t)>& audition);

// Heard only, no undo step: the instrument's arpeggio slot on the lane; its waveform slot
// joining the lane (and its first-frame byte, when asked). The clicks' steps are the store's
// "Pick arpeggio" and "Join waveform program".
void audition_arpeggio(uint8_t instr, uint16_t lane);
void audition_wave_program(uint8_t instr, const WaveTake& take);
// A typed program name: "Rename curve" for a curve, else "Name arpeggio"; nothing when unchanged.
void name_program(uint16_t lane, const std::string& text);

// The pickers' button frame with its side triangle (pointing left when `left`), drawn open
// while its popup shows.
deckwork::Response picker_button_frame(const char* id, ImVec2 size, bool open, bool left, const deckwork::Theme& t);
inline deckwork::Response picker_button_frame(const char* id, ImVec2 size, bool open, const deckwork::Theme& t) {
  return picker_button_frame(id, size, open, false, t);
}
// Where the popup of the button opens this frame (set for the next window), its columns and
// its height budget.
struct Opening {
  ListPlace place;
  float height = 120;
};
Opening place_list(const ImRect& button);
inline int open_list_beside(const ImRect& b) { return place_list(b).place.columns; }
inline float list_height_beside(const ImRect& b) { return list_height(ImGui::GetMainViewport()->WorkPos.y + ImGui::GetMainViewport()->WorkSize.y - b.Min.y); }

// The scroll bar of the flyout's list `id` at `area` (the child about to begin): 6 points wide,
// its handle at least 12 long; unseen while the pointer is elsewhere, faint while it is over the
// list, full while the bar is dragged. Pushes what it pops.
struct FlyoutStyle {
  FlyoutStyle(const char* id, const ImRect& area);
  ~FlyoutStyle();
  FlyoutStyle(const FlyoutStyle&) = delete;
  FlyoutStyle& operator=(const FlyoutStyle&) = delete;
};
// The key under which a popup's flyout keeps its footer's height, and that height (0 when none
// is kept).
ImGuiID flyout_footer_key(const char* id);
float flyout_footer_height(const char* id);
// The footer drawn under the list, `before` the cursor's y ahead of it: its height stored when it
// moved by more than half a point, and another frame asked for at once so the list is laid out
// to it.
void flyout_footer_done(const char* id, float before);

// The scrolling list of a popup at its height budget, less the footer's height kept from the
// last frame; the footer (132 points wide) always shows under it. Returns the list's rectangle.
template <class F, class G>
ImRect list_flyout(const char* id, float height, float width, F&& body, G&& footer) {
  const float under = flyout_footer_height(id);
  ImRect area;
  {
    const ImVec2 size(std::max(width + 10, 64.0f), std::max(height - under, 0.0f));
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const FlyoutStyle style(id, ImRect(at, ImVec2(at.x + size.x, at.y + size.y)));
    ImGui::BeginChild(id, size, false, 0);
    body();
    ImGui::EndChild();
    area = ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
  }
  const float before = ImGui::GetCursorScreenPos().y;
  ImGui::Dummy(ImVec2(0, 4));
  footer(132.0f);
  flyout_footer_done(id, before);
  return area;
}
template <class F>
ImRect list_flyout(const char* id, float height, float width, F&& body) {
  const ImVec2 size(std::max(width + 10, 64.0f), std::max(height, 0.0f));
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const FlyoutStyle style(id, ImRect(at, ImVec2(at.x + size.x, at.y + size.y)));
  ImGui::BeginChild(id, size, false, 0);
  body();
  ImGui::EndChild();
  return ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
}

// Called first in an open list's popup: notes the frame; true (the popup closed) when Escape
// asked for it.
inline bool list_closing(PickerState& ps) {
  ps.list_frame = ImGui::GetFrameCount();
  if (!std::exchange(ps.close_list, false)) return false;
  ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
  return true;
}

// The one-line field naming a program: the typed name kept while it has the keyboard, one
// step ("Name arpeggio" or "Rename curve") when it lets go with a new name.
void program_name_field(PickerState& ps, uint16_t lane, const std::string& current, float width, const char* hint,
                        const char* rect_name);

}  // namespace instrument
