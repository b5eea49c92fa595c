// The dialog host: once a frame, after the panels, the modal windows in their fixed order (the
// About window, which is also the start-up splash, the New song dialog, the bend-room warning
// before recording, then the unsaved-changes prompt, then the question before a save over a file
// someone else saved since) and the drop hint. Each modal dims the window behind it and takes
// the pointer while it shows.
#include "app/windows/about_window.h"
#include "app/windows/dialog_kit.h"
#include "app/frame_parts.h"
#include "app/hosts/file_host.h"
#include "app/windows/new_song_dialog.h"
#include "app/windows/popups.h"

#include "views/pages/import_page.h"
#include "views/pages/settings_kit.h"

#include "sidcore/store/lib.h"

#include "deckwork/interact.h"
#include "deckwork/kit.h"

#include <cmath>

namespace app {

using deckwork::Anchor;
using deckwork::Color32;
using deckwork::Painter;
using deckwork::Rounding;

ImVec2 modal_box_size(ImVec2 size) {
  // A box larger than the window shrinks to it, a margin short of each edge.
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  const float margin = std::round(deckwork::scaled(8));
  return ImVec2(std::min(size.x, std::max(vp->Size.x - 2 * margin, 1.0f)),
                std::min(size.y, std::max(vp->Size.y - 2 * margin, 1.0f)));
}

float body_margin() { return std::round(deckwork::scaled(18)); }

ImRect begin_modal(const char* id, ImVec2 size, bool& backdrop_clicked) {
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(vp->Pos);
  ImGui::SetNextWindowSize(vp->Size);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::Begin(id, nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoMove |
                   ImGuiWindowFlags_NoBackground);
  ImGui::PopStyleVar();
  ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
  const ImVec2 a = vp->Pos, b(vp->Pos.x + vp->Size.x, vp->Pos.y + vp->Size.y);
  const Painter p = Painter::window(a, b);
  p.rect_filled(a, b, {}, Color32::premultiplied(0, 0, 0, 100));
  const ImVec2 c((a.x + b.x) / 2, (a.y + b.y) / 2);
  size = modal_box_size(size);
  const ImRect box(ImVec2(std::round(c.x - size.x / 2), std::round(c.y - size.y / 2)),
                   ImVec2(std::round(c.x + size.x / 2), std::round(c.y + size.y / 2)));
  // A press on the dimmed part, outside the box (read before the box's own items).
  const ImGuiIO& io = ImGui::GetIO();
  backdrop_clicked = io.MouseClicked[0] && ImGui::IsWindowHovered() && !box.Contains(io.MousePos);
  return box;
}

ImRect question_box(const char* id, ImVec2 size, const deckwork::Theme& t, bool& backdrop_clicked) {
  const ImRect box = begin_modal(id, size, backdrop_clicked);
  const Painter p = Painter::window(box.Min, box.Max);
  p.rect_filled(box.Min, box.Max, Rounding::all(6), t.panel);
  p.rect_stroke(box.Min, box.Max, Rounding::all(6), 1, t.border);
  return box;
}

bool dialog_button(const char* id, const std::string& label, ImVec2 at, const deckwork::Theme& t, float& x_out,
                   bool enabled) {
  const deckwork::FontId font = deckwork::prop_font(13);
  const ImVec2 ts = deckwork::measure_text(label, font);
  const ImRect r(at, ImVec2(at.x + std::max(ts.x + deckwork::scaled(20), deckwork::scaled(70)), at.y + deckwork::scaled(26)));
  const deckwork::Response resp = deckwork::interact(ImGui::GetID(id), r, deckwork::Sense::Click);
  const Painter p = Painter::window(r.Min, r.Max);
  p.rect_filled(r.Min, r.Max, Rounding::all(3), enabled && resp.hovered ? t.widget_hover : t.widget);
  p.rect_stroke(r.Min, r.Max, Rounding::all(3), 1, t.border_hi);
  p.text(r.GetCenter(), Anchor::Center, label, font, enabled ? t.text : t.text_dim);
  x_out = r.Max.x;
  return enabled && resp.clicked;
}

ImVec2 wrapped_text_extent(const Painter& p, ImVec2 at, float width, std::string_view text,
                           deckwork::FontId font, deckwork::Color32 c) {
  const float line_h = deckwork::measure_text("Ag", font).y;
  ImVec2 end(at.x, at.y);
  for (const std::string& line : pages::wrap_words(text, font, width)) {
    end.x = std::max(end.x, p.text(ImVec2(at.x, end.y), Anchor::LeftTop, line, font, c).Max.x);
    end.y += line_h;
  }
  return end;
}

float wrapped_text(const Painter& p, ImVec2 at, float width, std::string_view text, deckwork::FontId font,
                   deckwork::Color32 c) {
  return wrapped_text_extent(p, at, width, text, font, c).y;
}

bool key_pressed(int key) {
  for (const deckwork::KeyPress& k : deckwork::kit().input.presses)
    if (k.key == key && !k.repeat) return true;
  return false;
}

namespace {

// The buttons of an answer row from `x0`: each where the last one ended, or at the start of a
// line under it where it would pass `right`. Their places, from the row's top at 0.
std::vector<ImRect> answer_row_places(const std::vector<std::string>& labels, float x0, float right) {
  std::vector<ImRect> out;
  const float h = deckwork::scaled(26);
  float x = x0, y = 0;
  for (const std::string& l : labels) {
    const float w = std::max(deckwork::measure_text(l, deckwork::prop_font(13)).x + deckwork::scaled(20),
                             deckwork::scaled(70));
    if (x > x0 && x + w > right) {
      x = x0;
      y += h + 6;
    }
    out.emplace_back(ImVec2(x, y), ImVec2(x + w, y + h));
    x += w + 6;
  }
  return out;
}

// The answer row drawn at `y`; the index of the button clicked.
std::optional<int> answer_row(const char* id, const std::vector<std::string>& labels, float x0, float y,
                              float right, const deckwork::Theme& t) {
  std::optional<int> answer;
  const std::vector<ImRect> at = answer_row_places(labels, x0, right);
  for (size_t i = 0; i < labels.size(); ++i) {
    float x = 0;
    const std::string bid = std::string(id) + "_" + std::to_string(i);
    if (dialog_button(bid.c_str(), labels[i], ImVec2(at[i].Min.x, y + at[i].Min.y), t, x)) answer = int(i);
  }
  return answer;
}

// The About window: its box takes the size the body had in the last frame.
void draw_about(App& a, WindowHost& host, const deckwork::Theme& t) {
  a.load_splash_logo(host);
  const ImGuiID size_key = ImHashStr("about_size");
  const float m = body_margin();
  const ImVec2* last = deckwork::kit().temp.get<ImVec2>(size_key);
  const ImVec2 body = last ? *last : ImVec2(deckwork::scaled(1200), deckwork::scaled(560));
  bool backdrop = false;
  const ImRect box = question_box("about", ImVec2(body.x + 2 * m, body.y + 2 * m), t, backdrop);
  ImGui::SetCursorScreenPos(ImVec2(box.Min.x + m, box.Min.y + m));
  const AboutLogo logo{a.windows.splash, a.windows.splash_w, a.windows.splash_h};
  const ImVec2 drawn = about_window(m, a.windows.about_page, t, logo, a.windows.about_height, a.windows.about_open);
  ImGui::End();
  if (!last || std::abs(last->x - drawn.x) > 0.5f || std::abs(last->y - drawn.y) > 0.5f) {
    deckwork::kit().temp.insert(size_key, drawn);
    deckwork::kit().repaint = true;
  }
  if (backdrop) a.windows.about_open = false;
}

// The New song dialog: its box takes the size the body had in the last frame.
void draw_new_song(App& a, const deckwork::Theme& t) {
  const ImGuiID size_key = ImHashStr("new_song_size");
  const float m = body_margin();
  const ImVec2* last = deckwork::kit().temp.get<ImVec2>(size_key);
  const ImVec2 body = last ? *last : ImVec2(deckwork::scaled(640), deckwork::scaled(440));
  // A body taller than the window leaves scrolls up and down: the box is a scroll bar wider, so
  // the bar covers none of the body.
  const ImVec2 want(body.x + 2 * m, body.y + 2 * m);
  const float bar = modal_box_size(want).y < want.y - 0.5f ? ImGui::GetStyle().ScrollbarSize : 0.0f;
  bool backdrop = false;
  const ImRect box = question_box("new_song", ImVec2(want.x + bar, want.y), t, backdrop);
  if (ImGui::IsWindowAppearing()) ImGui::SetWindowFocus();
  NewSongSettings& s = *a.windows.new_song_dialog;
  const NewSongSettings before = s;
  const NewSongView view = new_song_view(s);
  std::optional<bool> answer;
  ImGui::SetCursorScreenPos(ImVec2(box.Min.x + m, box.Min.y + m));
  // A body larger than the box the window leaves it scrolls inside the box.
  const ImVec2 inner(std::max(box.GetWidth() - 2 * m, 1.0f), std::max(box.GetHeight() - 2 * m, 1.0f));
  const bool scrolls = body.x + bar > inner.x + 0.5f || body.y > inner.y + 0.5f;
  if (scrolls) ImGui::BeginChild("new_song_body", inner, false, ImGuiWindowFlags_HorizontalScrollbar);
  const ImVec2 start = ImGui::GetCursorScreenPos();
  const ImVec2 drawn = new_song_dialog(s, view, t, answer, &a.windows.new_song_bpm_box);
  if (scrolls) {
    ImGui::SetCursorScreenPos(start);
    ImGui::Dummy(drawn);
    ImGui::EndChild();
  }
  ImGui::End();
  if (!last || std::abs(last->x - drawn.x) > 0.5f || std::abs(last->y - drawn.y) > 0.5f) {
    deckwork::kit().temp.insert(size_key, drawn);
    deckwork::kit().repaint = true;
  }
  if (settle_new_song_settings(s, before)) deckwork::kit().repaint = true;
  if (answer) answer_new_song(a, *answer);
}

void draw_ask_save(App& a, WindowHost& host, const deckwork::Theme& t) {
  const std::string heading = "Save the changes to " + a.song_display_name() + "?";
  const std::string line = "The song has changes that are not saved. " + request_sentence(a.files.pending_request->kind);
  const deckwork::FontId big = deckwork::prop_font(14), small = deckwork::prop_font(13);
  const float m = deckwork::scaled(16);
  const float w = std::max({deckwork::scaled(340), deckwork::measure_text(heading, big).x,
                            deckwork::measure_text(line, small).x}) + 2 * m;
  // In a window narrower than that, the texts wrap at their spaces and the buttons onto lines
  // below one another; the box grows by the lines added.
  const float inner = modal_box_size(ImVec2(w, 1)).x - 2 * m;
  const std::vector<std::string> heading_lines = pages::wrap_words(heading, big, inner);
  const std::vector<std::string> line_lines = pages::wrap_words(line, small, inner);
  const std::vector<std::string> labels{"Save", "Don't save", "Cancel"};
  const float buttons_h = answer_row_places(labels, 0, inner).back().Max.y;
  const float big_h = deckwork::measure_text("Ag", big).y, small_h = deckwork::measure_text("Ag", small).y;
  const ImVec2 size(w, deckwork::scaled(110) + float(heading_lines.size() - 1) * big_h +
                           float(line_lines.size() - 1) * small_h + buttons_h - deckwork::scaled(26));
  bool backdrop = false;
  const ImRect box = question_box("ask_save", size, t, backdrop);
  const Painter p = Painter::window(box.Min, box.Max);
  float y = box.Min.y + m;
  for (const std::string& l : heading_lines)
    y = p.text(ImVec2(box.Min.x + m, y), Anchor::LeftTop, l, big, t.text_strong).Max.y;
  y += 4;
  for (const std::string& l : line_lines)
    y = p.text(ImVec2(box.Min.x + m, y), Anchor::LeftTop, l, small, t.text).Max.y;
  y += 8;
  const std::optional<int> answer = answer_row("ask_save", labels, box.Min.x + m, y, box.Max.x - m, t);
  ImGui::End();
  if (!answer) return;
  PendingRequest r = std::move(*a.files.pending_request);
  a.files.pending_request.reset();
  if (*answer == 0) {
    if (!a.files.song_path) {
      a.files.after_save_request = std::move(r);
      a.files.file_request = FileRequestField{FileRequest::SaveAs, 0};
      return;
    }
    // The request runs once the song is written; a file saved by someone else since asks first.
    a.files.after_save_request = std::move(r);
    if (song_file_replaced(a)) {
      a.files.replace_question = true;
      return;
    }
    write_song_file(a, *a.files.song_path, &host);
  } else if (*answer == 1) {
    a.open_or_new_song(r, &host);
  } else if (r.kind == SongRequest::OpenImport && a.files.import_page) {
    a.files.import_page->waiting_open.reset();  // Cancel: the import waits no longer
  }
}

// Save found the song's file saved by someone else since: one line, Replace or Keep it.
void draw_ask_replace(App& a, WindowHost& host, const deckwork::Theme& t) {
  const std::string line =
      a.song_display_name() + " was saved by another program since you opened it. Replace it?";
  const deckwork::FontId font = deckwork::prop_font(14);
  const float m = deckwork::scaled(16);
  const float w = std::max(deckwork::scaled(340), deckwork::measure_text(line, font).x) + 2 * m;
  // In a window narrower than that, the line wraps at its spaces and the buttons go onto lines
  // below one another; the box grows by the lines added.
  const float inner = modal_box_size(ImVec2(w, 1)).x - 2 * m;
  const std::vector<std::string> lines = pages::wrap_words(line, font, inner);
  const std::vector<std::string> labels{"Replace", "Keep it"};
  const float buttons_h = answer_row_places(labels, 0, inner).back().Max.y;
  const ImVec2 size(w, deckwork::scaled(86) + float(lines.size() - 1) * deckwork::measure_text("Ag", font).y +
                           buttons_h - deckwork::scaled(26));
  bool backdrop = false;
  const ImRect box = question_box("ask_replace", size, t, backdrop);
  const Painter p = Painter::window(box.Min, box.Max);
  float y = box.Min.y + m;
  for (const std::string& l : lines)
    y = p.text(ImVec2(box.Min.x + m, y), Anchor::LeftTop, l, font, t.warn).Max.y;
  y += 8;
  const std::optional<int> answer = answer_row("ask_replace", labels, box.Min.x + m, y, box.Max.x - m, t);
  ImGui::End();
  if (answer) answer_replace_question(a, *answer == 0, &host);
}

void draw_drop_hint(App& a, const deckwork::Theme& t) {
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  const ImVec2 lo = vp->Pos, hi(vp->Pos.x + vp->Size.x, vp->Pos.y + vp->Size.y);
  const Painter p = Painter::foreground(lo, hi);
  const Color32 bg = t.bg;
  auto ch = [](uint8_t c) { return uint8_t(std::floor(c * 0.85 + 0.5)); };
  p.rect_filled(lo, hi, {}, Color32::unmultiplied(ch(bg.r), ch(bg.g), ch(bg.b), 217));
  const ImVec2 c((lo.x + hi.x) / 2, (lo.y + hi.y) / 2);
  p.text(c, Anchor::CenterBottom, "Drop to open", deckwork::prop_font(18), t.text);
  p.text(ImVec2(c.x, c.y + 6), Anchor::CenterTop,
         "a song opens, a GoatTracker, SID Factory II or SID-Wizard song goes to Import, an instrument file loads",
         deckwork::prop_font(12), t.text_dim);
  (void)a;
}

}  // namespace

std::string request_sentence(SongRequest kind) {
  switch (kind) {
    case SongRequest::NewSong: return "A new song replaces it.";
    case SongRequest::Open: case SongRequest::OpenFile: return "Opening another song replaces it.";
    case SongRequest::OpenImport: return "The import replaces it.";
    case SongRequest::CloseWindow: return "Closing the window loses them.";
  }
  return "";
}

void draw_menus_and_dialogs(App& a, WindowHost& host, const deckwork::Theme& t) {
  if (a.windows.about_open) draw_about(a, host, t);
  if (a.windows.new_song_dialog) draw_new_song(a, t);
  if (a.windows.bend_room) draw_bend_room(a, t);
  if (a.files.pending_request) draw_ask_save(a, host, t);
  if (a.files.replace_question) draw_ask_replace(a, host, t);
  if (host.files_hovering()) draw_drop_hint(a, t);
  a.text_focus = ImGui::GetIO().WantTextInput;
}

}  // namespace app
