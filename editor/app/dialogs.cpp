// The dialog host: once a frame, after the panels, the modal windows in their fixed order (the
// About window, which is also the start-up splash, then the unsaved-changes prompt) and the
// drop hint. Each modal dims the window behind it and takes the pointer while it shows.
#include "app/frame_parts.h"

#include "views/pages/import_page.h"

#include "sidcore/store/lib.h"

#include "deckwork/interact.h"
#include "deckwork/kit.h"

#include <cmath>

namespace app {

using deckwork::Anchor;
using deckwork::Color32;
using deckwork::Painter;
using deckwork::Rounding;

namespace {

// A modal layer over the whole window: the backdrop and a centred box of `size`. Returns the
// box; `backdrop_clicked` tells a press outside the box.
ImRect begin_modal(const char* id, ImVec2 size, bool& backdrop_clicked) {
  // The window opened here stays open on return: the caller draws the box and its items into it
  // and must call ImGui::End() itself.
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(vp->Pos);
  ImGui::SetNextWindowSize(vp->Size);
  // Begin reads the padding as it opens the window, so the style can be popped straight after it
  // and does not reach later windows.
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::Begin(id, nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoMove |
                   ImGuiWindowFlags_NoBackground);
  ImGui::PopStyleVar();
  // Raised in each frame it shows, so with both modals up the one begun later, the unsaved-changes
  // prompt, ends on top.
  ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
  const ImVec2 a = vp->Pos, b(vp->Pos.x + vp->Size.x, vp->Pos.y + vp->Size.y);
  const Painter p = Painter::window(a, b);
  // The window has no background of its own; this black at alpha 100 of 255, about 39 percent, is
  // what dims the view.
  p.rect_filled(a, b, {}, Color32::premultiplied(0, 0, 0, 100));
  const ImVec2 c((a.x + b.x) / 2, (a.y + b.y) / 2);
  // The edges are rounded to whole pixels to keep the border sharp: a centre of 500.5 and a width
  // of 340 give 331 to 671.
  const ImRect box(ImVec2(std::round(c.x - size.x / 2), std::round(c.y - size.y / 2)),
                   ImVec2(std::round(c.x + size.x / 2), std::round(c.y + size.y / 2)));
  // A press on the dimmed part, outside the box (read before the box's own items).
  const ImGuiIO& io = ImGui::GetIO();
  // MouseClicked holds for the frame of the press alone, and IsWindowHovered is false while
  // another window lies on top, so a press on the upper modal does not dismiss the lower one.
  backdrop_clicked = io.MouseClicked[0] && ImGui::IsWindowHovered() && !box.Contains(io.MousePos);
  return box;
}

// Draws one button and tells whether it was clicked. It is as wide as the label plus 20, but at
// least 70, both scaled; `x_out` gets its right edge, from which a caller places the next button.
// The id is hashed within the current window, so call it between Begin and End.
bool text_button(const char* id, const std::string& label, ImVec2 at, const deckwork::Theme& t, float& x_out) {
  const deckwork::FontId font = deckwork::prop_font(13);
  const ImVec2 ts = deckwork::measure_text(label, font);
  const ImRect r(at, ImVec2(at.x + std::max(ts.x + deckwork::scaled(20), deckwork::scaled(70)), at.y + deckwork::scaled(26)));
  const deckwork::Response resp = deckwork::interact(ImGui::GetID(id), r, deckwork::Sense::Click);
  const Painter p = Painter::window(r.Min, r.Max);
  p.rect_filled(r.Min, r.Max, Rounding::all(3), resp.hovered ? t.widget_hover : t.widget);
  p.rect_stroke(r.Min, r.Max, Rounding::all(3), 1, t.border_hi);
  p.text(r.GetCenter(), Anchor::Center, label, font, t.text);
  x_out = r.Max.x;
  return resp.clicked;
}

void draw_about(App& a, WindowHost& host, const deckwork::Theme& t) {
  a.load_splash_logo(host);
  const float m = std::min(127.0f, std::round(deckwork::scaled(18)));
  const float logo_w = 640, logo_h = 400;
  const ImVec2 size(logo_w + 2 * m, logo_h + 2 * m + deckwork::scaled(90));
  bool backdrop = false;
  const ImRect box = begin_modal("about", size, backdrop);
  const Painter p = Painter::window(box.Min, box.Max);
  p.rect_filled(box.Min, box.Max, Rounding::all(6), t.panel);
  p.rect_stroke(box.Min, box.Max, Rounding::all(6), 1, t.border);
  float y = box.Min.y + m;
  y = p.text(ImVec2(box.Min.x + m, y), Anchor::LeftTop, "Morvane", deckwork::prop_font(24), t.text).Max.y;
  y = p.text(ImVec2(box.Min.x + m, y), Anchor::LeftTop, "A SID music editor for the Commodore 64",
             deckwork::prop_font(11.5f), t.text).Max.y + 4;
  // Without a loaded picture the space stays empty: `y` moves on by the logo's height either way,
  // so the button keeps its place. The size checks also guard the divisions below.
  if (a.splash && a.splash_w > 0 && a.splash_h > 0) {
    // Half the shown part in texture coordinates. The middle 640 by 400 texels fill a 640 by 400
    // area, so the picture is not stretched: a texture 1280 wide gives u = 0.25 and shows 0.25 to
    // 0.75.
    const float u = 320.0f / float(a.splash_w), v = 200.0f / float(a.splash_h);
    p.list()->AddImage(a.splash, ImVec2(box.Min.x + m, y), ImVec2(box.Min.x + m + logo_w, y + logo_h),
                       ImVec2(0.5f - u, 0.5f - v), ImVec2(0.5f + u, 0.5f + v));
  }
  y += logo_h + deckwork::scaled(10);
  float x = 0;
  const bool close = text_button("about_close", "Close", ImVec2(box.Min.x + m, y), t, x);
  ImGui::End();
  if (close || backdrop) a.about_open = false;
}

// Needs `pending_request` to be set, as it is read without a check; draw_menus_and_dialogs sees to
// that.
void draw_ask_save(App& a, WindowHost& host, const deckwork::Theme& t) {
  const std::string heading = "Save the changes to " + a.song_display_name() + "?";
  const std::string line = "The song has changes that are not saved. " + request_sentence(a.pending_request->kind);
  const deckwork::FontId big = deckwork::prop_font(14), small = deckwork::prop_font(13);
  const float m = deckwork::scaled(16);
  // The box grows with the longer of the two texts, so a long song name still fits between the
  // margins.
  const float w = std::max({deckwork::scaled(340), deckwork::measure_text(heading, big).x,
                            deckwork::measure_text(line, small).x}) + 2 * m;
  const ImVec2 size(w, deckwork::scaled(110));
  bool backdrop = false;
  const ImRect box = begin_modal("ask_save", size, backdrop);
  const Painter p = Painter::window(box.Min, box.Max);
  p.rect_filled(box.Min, box.Max, Rounding::all(6), t.panel);
  p.rect_stroke(box.Min, box.Max, Rounding::all(6), 1, t.border);
  float y = p.text(ImVec2(box.Min.x + m, box.Min.y + m), Anchor::LeftTop, heading, big, t.text_strong).Max.y + 4;
  y = p.text(ImVec2(box.Min.x + m, y), Anchor::LeftTop, line, small, t.text).Max.y + 8;
  float x = box.Min.x + m;
  // Stays empty in a frame without a click, and the question then remains for the next frame. A
  // press on the backdrop is no answer here.
  std::optional<int> answer;
  if (text_button("ask_save_0", "Save", ImVec2(x, y), t, x)) answer = 0;
  if (text_button("ask_save_1", "Don't save", ImVec2(x + 6, y), t, x)) answer = 1;
  if (text_button("ask_save_2", "Cancel", ImVec2(x + 6, y), t, x)) answer = 2;
  ImGui::End();
  if (!answer) return;
  // Taken out before the answer is acted on, so the prompt closes whichever button was pressed. On
  // Cancel, `r` is simply dropped.
  PendingRequest r = std::move(*a.pending_request);
  a.pending_request.reset();
  if (*answer == 0) {
    // A song with no file yet needs a name first: the request is parked in `after_save_request`,
    // Save As is asked for, and nothing is replaced here.
    if (!a.song_path) {
      a.after_save_request = std::move(r);
      a.file_request = FileRequestField{FileRequest::SaveAs, 0};
      return;
    }
    Result<void> written = lib::save_song(*a.song_path);
    // A failed write returns before the song is replaced, so the unsaved changes stay in the
    // editor. The request is gone by then and has to be made again.
    if (!written) {
      a.set_status(StatusCode::F07, a.song_path->string() + ": " + written.error());
      return;
    }
    a.status.clear_if({StatusCode::F07});
    a.open_or_new_song(r, &host);
  } else if (*answer == 1) {
    a.open_or_new_song(r, &host);
  } else if (r.kind == SongRequest::OpenImport && a.import_page) {
    a.import_page->waiting_open.reset();  // Cancel: the import waits no longer
  }
}

void draw_drop_hint(App& a, const deckwork::Theme& t) {
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  const ImVec2 lo = vp->Pos, hi(vp->Pos.x + vp->Size.x, vp->Pos.y + vp->Size.y);
  const Painter p = Painter::foreground(lo, hi);
  const Color32 bg = t.bg;
  auto ch = [](uint8_t c) { return uint8_t(std::floor(c * 0.85 + 0.5)); };
  p.rect_filled(lo, hi, {}, Color32::unmultiplied(ch(bg.r), ch(bg.g), ch(bg.b), 217));
  const ImVec2 c((lo.x + hi.x) / 2, (lo.y + hi.y) / 2);
  // One text stands on the window's middle and the other hangs 6 below it, so neither has to be
  // measured to place the pair.
  p.text(c, Anchor::CenterBottom, "Drop to open", deckwork::prop_font(18), t.text);
  p.text(ImVec2(c.x, c.y + 6), Anchor::CenterTop,
         "a song opens, a GoatTracker, SID Factory II or SID-Wizard song goes to Import, an instrument file loads",
         deckwork::prop_font(12), t.text_dim);
  (void)a;
}

}  // namespace

// The sentence follows "The song has changes that are not saved.", so "it" is the song and "them"
// the changes. The switch has no default, which lets a compiler warn about a kind left out; the
// empty text covers a value outside the enum.
std::string request_sentence(SongRequest kind) {
  switch (kind) {
    case SongRequest::NewSong: return "A new song replaces it.";
    case SongRequest::Open: case SongRequest::OpenFile: return "Opening another song replaces it.";
    case SongRequest::OpenImport: return "The import replaces it.";
    case SongRequest::CloseWindow: return "Closing the window loses them.";
  }
  return "";
}

// The three checks are independent, so several layers can show in one frame, and their order here
// is their stacking order.
void draw_menus_and_dialogs(App& a, WindowHost& host, const deckwork::Theme& t) {
  if (a.about_open) draw_about(a, host, t);
  if (a.pending_request) draw_ask_save(a, host, t);
  if (host.files_hovering()) draw_drop_hint(a, t);
  a.text_focus = ImGui::GetIO().WantTextInput;
}

}  // namespace app
