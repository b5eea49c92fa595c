// The transport row of the toolbar: nine icon buttons in two groups.
#include "app/frame_parts.h"
#include "app/art/icons.h"
#include "app/hosts/keys_bridge.h"
#include "app/hosts/learn_host.h"
#include "app/bars/piano_bar.h"
#include "app/windows/popups.h"

#include "views/pages/small_pages.h"
#include "views/toolbar/record_options.h"

#include "sidcore/engine/control.h"
#include "sidcore/engine/metro.h"

#include "deckwork/svg/icon_paint.h"

#include <optional>
#include <utility>

namespace app {

namespace {

// Draws one button and leaves the cursor 3 pixels to its right for the next. An icon index past
// the loaded set gives a button without a picture.
bool icon_button(App& a, const char* id, uint8_t icon, bool on, std::optional<deckwork::Color32> colour,
                 const std::string& tip, const deckwork::Theme& t, bool enabled = true) {
  deckwork::IconButton b;
  b.icon = icon < a.icons.size() ? &a.icons[icon] : nullptr;
  b.size = 28;
  b.on = on;
  b.color = colour;
  b.framed = true;
  // The disabled scope wraps only the button itself; the hover text is painted outside it.
  if (!enabled) ImGui::BeginDisabled();
  const deckwork::Response r = b.show(id, t);
  if (!enabled) ImGui::EndDisabled();
  if (r.hovered) painted_tooltip(tip);
  ImGui::SameLine(0, 3);
  return r.clicked && enabled;
}

// The last button offers Learn MIDI of its action on a right-click (or in its own menu).
void learnable_button(App& a, uint8_t kind, bool own_menu = false) {
  // The entry lives only for this call, as the span merely points at it.
  const keys::LearnEntry entry{{kind, 0}, ""};
  // Reads the last item's rectangle, so this must directly follow its button. With own_menu the
  // right-click is not passed on, since popup_openers uses it for the button's menu.
  midi_learn_control(a, ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax()),
                     !own_menu && ImGui::IsItemClicked(ImGuiMouseButton_Right), std::span(&entry, 1));
}

// A double click on the last button opens its options; a right-click its menu, at the pointer.
void popup_openers(App& a, App::TransportPopup menu, App::TransportPopup options) {
  using P = App::TransportPopup;
  // Also tests the last item, so nothing may be submitted between the button and this call.
  if (!ImGui::IsItemHovered()) return;
  P open = P::None;
  if (ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) open = options;
  else if (ImGui::IsMouseClicked(ImGuiMouseButton_Right)) open = menu;
  if (open == P::None) return;
  a.transport.transport_popup = open;
  a.transport.transport_popup_at = ImGui::GetIO().MousePos;
  // Marks the popup as fresh. transport_popup_frame takes the mark at the end of the same row and
  // passes it to end_popup_area as opened_now.
  a.transport.transport_popup_new = true;
}

// The open popup of the Record or Metronome button, over everything.
void transport_popup_frame(App& a, const deckwork::Theme& t) {
  using P = App::TransportPopup;
  if (a.transport.transport_popup == P::None) return;
  const bool opened_now = std::exchange(a.transport.transport_popup_new, false);
  // Kept apart from the stored state, which the menu below may change while this popup is still
  // being drawn.
  const P which = a.transport.transport_popup;
  // Indexed by the enum's value, so the ids must stand in the enum's order.
  static constexpr const char* kIds[] = {"", "rec_menu", "metro_menu", "rec_options", "metro_options"};
  begin_popup_area(kIds[size_t(which)], a.transport.transport_popup_at, t);
  ImVec2 size(0, 0);
  bool closes = false;
  switch (which) {
    case P::RecordMenu:
    case P::MetronomeMenu: {
      if (control_menu_settings({}, t, size)) {
        // "Settings": the control's options popup in the menu's place.
        a.transport.transport_popup = which == P::RecordMenu ? P::RecordOptions : P::MetronomeOptions;
        a.transport.transport_popup_new = true;
        break;
      }
      const keys::LearnEntry entry{{which == P::RecordMenu ? keys::kind::Record : keys::kind::Metronome, 0}, ""};
      ImGui::Separator();
      if (learn_midi_menu_item(a, std::span(&entry, 1))) closes = true;
      break;
    }
    case P::RecordOptions: {
      const ImRect r = toolbar::record_options_popup(t);
      // A rectangle with its left edge beyond its right is how the popup says that it drew
      // nothing.
      if (r.Min.x <= r.Max.x) size = r.GetSize();
      else closes = true;  // no song
      break;
    }
    case P::MetronomeOptions:
      if (const std::optional<ImRect> r = pages::draw_metro_options(t)) size = r->GetSize();
      else closes = true;
      break;
    case P::None: break;
  }
  const bool replaced = a.transport.transport_popup != which;
  // end_popup_area stands first in the condition so that it runs every time and closes what
  // begin_popup_area opened. If Settings has just swapped in the options, the state is kept;
  // clearing it would lose them before they were drawn.
  if (end_popup_area(size, closes, opened_now) && !replaced) a.transport.transport_popup = P::None;
}

}  // namespace

// Draws each button, runs its action on a click, then attaches Learn MIDI to it; that order holds
// along the row because the helpers read the last item. Returns the row's right edge, so the
// caller can place what comes next.
float draw_transport_row(App& a, ImVec2 at, const deckwork::Theme& t) {
  ImGui::SetCursorScreenPos(at);
  const bool playing = lib::transport_state() == lib::PlayState::playing;
  // The two clip buttons work only in this view; elsewhere they are disabled and their hover text
  // says where they apply.
  const bool daw = a.tabs.view == EditorMode::Daw;
  const std::string dim_tip = "In the DAW view, where the clips stand in the song";
  if (icon_button(a, "tr_rewind", kIconRewind, false, {}, "Rewind to the start of the song", t))
    run_action(a, keys::kind::ToStart, 0, a.frame_time);
  learnable_button(a, keys::kind::ToStart);
  if (icon_button(a, "tr_clip_start", kIconClipStart, false, {},
                  daw ? "To the start of the clip, or of the one before: the open clip's in the clip editor, the "
                        "clip the keys stand on on the timeline (" + key_or_no_key(keys::kind::ClipBack) + ")"
                      : dim_tip,
                  t, daw))
    run_action(a, keys::kind::ClipBack, 0, a.frame_time);
  learnable_button(a, keys::kind::ClipBack);
  if (icon_button(a, "tr_stop", kIconStop, false, {},
                  "Stop: pauses the song; pressed again, goes back to the locator start point, then to the song's start",
                  t))
    run_action(a, keys::kind::Stop, 0, a.frame_time);
  learnable_button(a, keys::kind::Stop);
  // One button for both states: while playing it shows Pause and is lit, and the same Play action
  // is run either way.
  if (icon_button(a, "tr_play", playing ? kIconPause : kIconPlay, playing, t.ok,
                  std::string(playing ? "Pause" : "Play") + " (" + key_or_no_key(keys::kind::Play) + ")", t))
    run_action(a, keys::kind::Play, 0, a.frame_time);
  learnable_button(a, keys::kind::Play);
  if (icon_button(a, "tr_clip_end", kIconClipEnd, false, {},
                  daw ? "To the end of the clip, or the start of the one after: the open clip's in the clip editor, "
                        "the next clip the keys come to on the timeline (" + key_or_no_key(keys::kind::ClipNext) + ")"
                      : dim_tip,
                  t, daw))
    run_action(a, keys::kind::ClipNext, 0, a.frame_time);
  learnable_button(a, keys::kind::ClipNext);
  if (icon_button(a, "tr_record", kIconRecord, a.transport.record, t.warn,
                  "Record the armed voices. Double-click for how laps record.", t))
    run_action(a, keys::kind::Record, 0, a.frame_time);
  // Record and Metronome have menus of their own with a Learn item, hence the true here.
  learnable_button(a, keys::kind::Record, true);
  popup_openers(a, App::TransportPopup::RecordMenu, App::TransportPopup::RecordOptions);
  // The same 28 as the button size in icon_button; the two must change together.
  a.transport.transport_height = 28;
  // Sets a wider gap of 12 pixels between the two groups.
  ImGui::SameLine(0, 12);
  if (icon_button(a, "tr_loop", kIconLoop, lib::loop_on(), {}, "Loop. Off, playback stops at the locator end point.", t))
    run_action(a, keys::kind::Loop, 0, a.frame_time);
  learnable_button(a, keys::kind::Loop);
  if (icon_button(a, "tr_chase", 8, lib::chase_notes(), {}, "Chase notes: start mid-note and that note still plays.", t))
    run_action(a, keys::kind::Chase, 0, a.frame_time);
  learnable_button(a, keys::kind::Chase);
  if (icon_button(a, "tr_metronome", kIconMetronome, metro::is_on(), {}, "Metronome. Double-click for its options.", t))
    run_action(a, keys::kind::Metronome, 0, a.frame_time);
  learnable_button(a, keys::kind::Metronome, true);
  popup_openers(a, App::TransportPopup::MetronomeMenu, App::TransportPopup::MetronomeOptions);
  // Ends the line that the last button left open with its SameLine.
  ImGui::NewLine();
  // Read before the popup is drawn, because the popup's own items would then be the last ones.
  const float right = ImGui::GetItemRectMax().x;
  // Comes after all the buttons, so a popup asked for by a click in this frame appears at once.
  transport_popup_frame(a, t);
  return right;
}

}  // namespace app
