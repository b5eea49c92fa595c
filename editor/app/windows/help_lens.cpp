/*
 * Matches the pointer against the labels the views register each frame, draws callouts for the
 * nearest ones and sends a click to the manual. One frame's result feeds the next: help_lens_frame
 * leaves the nearest label's manual section in lens_help, and help_lens_take_click reads it at the
 * following press. So the click step runs before the widgets see input, and the drawing step after
 * the labels are registered. Picking and placing depend only on their arguments, apart from the
 * list of placed boxes that the callouts of a frame share.
 */
#include "app/windows/help_lens.h"

#include "app/app.h"
#include "app/frame_parts.h"
#include "app/hosts/help_host.h"

#include "views/toolbar/toolbar.h"

#include "deckwork/kit.h"
#include "deckwork/painter.h"
#include "deckwork/theme.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace app {

using deckwork::Anchor;
using deckwork::Color32;
using deckwork::Painter;
using deckwork::Rounding;

namespace {

constexpr Color32 kAccent = Color32::rgb(47, 111, 176);
// This and the next two are kAccent at lower alphas with the colour already multiplied in: 128/255
// of 47, 111 and 176 gives 24, 56 and 88. A change to kAccent means working them out again.
constexpr Color32 kLeader = Color32::premultiplied(24, 56, 88, 128);
constexpr Color32 kOutline = Color32::premultiplied(33, 78, 123, 179);
constexpr Color32 kLit = Color32::premultiplied(12, 28, 44, 64);
constexpr Color32 kNoteAccent = Color32::rgb(224, 204, 102);
constexpr Color32 kCommandAccent = Color32::rgb(255, 188, 117);
constexpr float kWrap = 230.0f;

// `text` broken at spaces into lines no wider than `width` (a longer word keeps its line).
std::string wrapped(const std::string& text, deckwork::FontId font, float width) {
  std::string out, line;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find(' ', at);
    if (end == std::string::npos) end = text.size();
    const std::string word = text.substr(at, end - at);
    // Only an empty line takes a word without a space before it, so leading spaces vanish while
    // doubled spaces inside a line survive as empty words.
    const std::string tried = line.empty() ? word : line + " " + word;
    if (!line.empty() && deckwork::measure_text(tried, font).x > width) {
      out += line + "\n";
      line = word;
    } else {
      line = tried;
    }
    // Skips the space itself. After the last word this lands past the end of the text, which ends
    // the loop.
    at = end + 1;
  }
  return out + line;
}

// `digits` is a minimum: 26 in four digits gives "001A", but a value that needs more digits is
// printed whole and would push into the next column.
std::string hex(uint32_t v, int digits) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%0*X", digits, unsigned(v));
  return buf;
}

// `id` is compared with the ids in the toolbar's control list. A control without an entry here
// gets no label, and an entry whose control is absent has no effect.
struct LensHelp {
  const char* id;
  const char* name;
  const char* explanation;
  const char* help;
};

// What the toolbar's controls are called, what they do and where the manual tells of them.
constexpr LensHelp kToolbarHelp[] = {
    {"tb_scopes", "Scopes", "Shows or hides the voice scopes beside the timeline.", "toolbar.md"},
    {"tb_signal", "Signal path", "Shows the instrument's signal path in the instrument tab.", "signal.md"},
    {"tb_frames", "Frames", "Shows the player's frames as the instrument plays them.", "toolbar.md"},
    {"oct", "Octave", "The octave notes are entered in from the computer keys.", "toolbar.md#note-entry"},
    {"instr", "Instrument", "The instrument new notes are entered with.", "instrument.md"},
    {"vib", "Vibrato stick", "The mod wheel's vibrato on the voices that play along.", "toolbar.md#vibrato-stick"},
    {"transp", "Transpose", "Moves the notes the keys play by semitones.", "toolbar.md#note-entry"},
    {"voice_1", "Voice 1", "Whether voice 1 plays along with the keys.", "input.md"},
    {"voice_2", "Voice 2", "Whether voice 2 plays along with the keys.", "input.md"},
    {"voice_3", "Voice 3", "Whether voice 3 plays along with the keys.", "input.md"},
    {"clock_type", "Clock", "Switches the position between bars and ticks.", "toolbar.md#position"},
    {"position", "Position", "Where the song stands; type a place to go there.", "toolbar.md#position"},
    {"raster", "Raster box", "The rasterlines the C64 player spends on each frame.", "toolbar.md#raster-box"},
    {"snap", "Snap to grid", "What you move or put down lands on the grid.", "toolbar.md#snap-follow-anchor-and-fill"},
    {"follow", "Follow", "The timeline follows the playhead while the song plays.", "toolbar.md#snap-follow-anchor-and-fill"},
    {"anchor", "Anchor", "Clip drags carry the clips' commands and lane events along.", "toolbar.md#snap-follow-anchor-and-fill"},
    {"fill", "Fill", "The page in front fills the window.", "toolbar.md#snap-follow-anchor-and-fill"},
    {"editor_mode_tracker", "Tracker view", "The song as rows of notes and commands.", "overview.md"},
    {"editor_mode_daw", "DAW view", "The song as clips on three voice tracks.", "daw.md"},
    {"merge", "Merge", "Merges the picked clips of one voice into one; gaps become empty steps.", "toolbar.md#merge-and-the-help-lens"},
};

}  // namespace

// Inside the rectangle both differences are negative, so the 0 wins on each axis. For a rectangle
// from (10, 10) to (50, 30) and a point at (53, 34), dx is 3, dy is 4 and the result 5.
float lens_distance(const ImRect& r, ImVec2 p) {
  // Infinity fails the reach test in pick_lens_labels, so an inverted rectangle never gets a
  // callout.
  if (r.Min.x > r.Max.x || r.Min.y > r.Max.y) return std::numeric_limits<float>::infinity();
  const float dx = std::max({r.Min.x - p.x, 0.0f, p.x - r.Max.x});
  const float dy = std::max({r.Min.y - p.y, 0.0f, p.y - r.Max.y});
  return std::sqrt(dx * dx + dy * dy);
}

std::vector<size_t> pick_lens_labels(const std::vector<LensLabel>& labels, ImVec2 pointer) {
  std::vector<std::pair<float, size_t>> near;
  for (size_t i = 0; i < labels.size(); ++i) {
    const float d = lens_distance(labels[i].rect, pointer);
    if (d <= kLensReach) near.emplace_back(d, i);
  }
  // Stable, so labels at the same distance keep the order they were registered in. That settles
  // overlapping widgets, which are all at 0 under the pointer.
  std::stable_sort(near.begin(), near.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
  std::vector<size_t> out;
  for (size_t k = 0; k < near.size() && out.size() < 3; ++k) {
    // Compares with the neighbour in sorted order, so only adjacent repeats fold: A, A, B gives A,
    // B, while A, B, A keeps all three.
    if (k > 0 && labels[near[k].second].text == labels[near[k - 1].second].text) continue;
    out.push_back(near[k].second);
  }
  return out;
}

// Prefers a spot up and to the right of the anchor, then moves only vertically to avoid earlier
// boxes: upwards first, downwards if the top edge stops that.
ImRect place_callout(ImVec2 size, ImVec2 anchor, const ImRect& s, std::vector<ImRect>& placed) {
  float x = std::min(anchor.x + 12, s.Max.x - size.x - 6);
  // Applied after the right-hand limit, so a box too wide for the screen keeps its left edge
  // visible.
  x = std::max(x, s.Min.x + 6);
  const float first = std::max(anchor.y - size.y - 12, s.Min.y + 6);
  float y = first;
  auto overlaps = [&](const ImRect& p) {
    // Boxes closer than 4 count as touching. The moves below leave 6, so a moved box is always
    // clear of the one it just avoided.
    return y < p.Max.y + 4 && y + size.y > p.Min.y - 4 && x < p.Max.x + 4 && x + size.x > p.Min.x - 4;
  };
  for (size_t tries = 0; tries < placed.size(); ++tries) {
    const auto hit = std::find_if(placed.begin(), placed.end(), overlaps);
    if (hit == placed.end()) break;
    // With a box hit at top 100 and a height of 40, y becomes 54 and the bottom 94, which is clear
    // of 100 by 6.
    y = std::max(hit->Min.y - size.y - 6, s.Min.y + 6);
  }
  // Held down by the top edge it may still cover one: then it goes below the boxes it meets
  // instead (each move passes one box for good, so this ends).
  if (std::any_of(placed.begin(), placed.end(), overlaps)) {
    // Starts again from the preferred height, since the upward search may have ended against the
    // top edge.
    y = first;
    for (auto hit = std::find_if(placed.begin(), placed.end(), overlaps); hit != placed.end();
         hit = std::find_if(placed.begin(), placed.end(), overlaps))
      y = hit->Max.y + 6;
  }
  const ImRect box(ImVec2(x, y), ImVec2(x + size.x, y + size.y));
  placed.push_back(box);
  return box;
}

void register_toolbar_lens_labels(App& a) {
  if (!a.windows.lens_on || !a.toolbar) return;
  // The controls' rectangles come from the toolbar, so labels sit wherever it placed them.
  for (const auto& [id, rect] : a.toolbar->controls)
    for (const LensHelp& h : kToolbarHelp)
      if (id == h.id) {
        LensLabel l;
        l.text = h.name;
        l.rect = rect;
        // Stored as the string alternative of the target, which help_lens_frame shows as dim text
        // under the title.
        l.target = std::string(h.explanation);
        l.help = h.help;
        a.add_lens_label(std::move(l));
      }
}

void help_lens_take_click(App& a) {
  ImGuiIO& io = ImGui::GetIO();
  // The press the lens took last frame: the toolkit sees the button go up now (it was let go
  // for the widgets), and that release is the lens's too.
  const ImGuiID took = ImHashStr("help_lens_took_press");
  deckwork::TempStore& temp = deckwork::kit().temp;
  // The mark is removed as soon as it is read, so it swallows the release of one frame and no
  // later one.
  if (temp.get<bool>(took)) {
    temp.remove(took);
    io.MouseReleased[0] = false;
  }
  // With the lens off, a section left from its last frame would otherwise still swallow the next
  // press.
  if (!a.windows.lens_on) a.windows.lens_help.reset();
  if (!a.windows.lens_help) return;
  if (!io.MouseClicked[0]) return;
  // All of the press: a widget that saw its double-click or click count without the click
  // itself would act on half of it (a number field asks for typing it never gets).
  io.MouseClicked[0] = false;
  io.MouseDoubleClicked[0] = false;
  io.MouseClickedCount[0] = 0;
  io.MouseDown[0] = false;
  // Clearing MouseDown makes the toolkit report a release next frame. This mark tells the next
  // call to hide it.
  temp.insert(took, true);
  (void)open_help_link(a, *a.windows.lens_help);
}

void help_lens_frame(App& a, const deckwork::Theme& t) {
  const std::vector<LensLabel>& labels = a.windows.lens_labels;  // cleared at the frame's start
  // Reset before the early return, so a pointer outside the window leaves no section and presses
  // go to the widgets.
  a.windows.lens_help.reset();
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  const ImRect screen(vp->WorkPos, ImVec2(vp->WorkPos.x + vp->WorkSize.x, vp->WorkPos.y + vp->WorkSize.y));
  const ImVec2 pointer = ImGui::GetIO().MousePos;
  if (!ImGui::IsMousePosValid(&pointer) || !screen.Contains(pointer)) return;
  const std::vector<size_t> picked = pick_lens_labels(labels, pointer);
  // Only the nearest label counts. If it has no section, a click is not passed on to a farther
  // label that has one.
  if (!picked.empty() && !labels[picked.front()].help.empty()) a.windows.lens_help = labels[picked.front()].help;

  const Painter p(ImGui::GetForegroundDrawList(), screen.Min, screen.Max);
  const deckwork::FontId title_font = deckwork::prop_font(11.5f), body_font = deckwork::prop_font(10.5f);
  const deckwork::FontId mono = deckwork::mono_font(11.0f), mark_font = deckwork::mono_font(9.5f);
  // Width of one Tracker column. The positions below are multiples of it, which holds only for a
  // fixed-width font.
  const float cw = deckwork::measure_text("0", mono).x;
  std::vector<ImRect> placed;
  for (size_t i : picked) {
    const LensLabel& l = labels[i];
    const std::string title = wrapped(l.text, title_font, kWrap);
    const ImVec2 title_size = deckwork::measure_text(title, title_font);
    std::string body, heading;
    ImVec2 body_size(0, 0);
    float row_h = 0;
    // Null unless the target is a Tracker row. A label with no target leaves the body empty and
    // shows just its title.
    const LensTrackerRow* row = std::get_if<LensTrackerRow>(&l.target);
    if (const std::string* e = std::get_if<std::string>(&l.target)) {
      body = wrapped(*e, body_font, kWrap);
      body_size = deckwork::measure_text(body, body_font);
    } else if (row) {
      heading = "In Tracker, voice " + std::to_string(row->voice + 1) + ":";
      const ImVec2 hs = deckwork::measure_text(heading, body_font);
      row_h = 1.4f * deckwork::font_use(mono).size;
      body_size = ImVec2(std::max(25 * cw, hs.x), hs.y + row_h);
    }
    const bool has_body = !body.empty() || row;
    const float gap = has_body ? deckwork::scaled(5) : 0.0f;
    // The 14 and 10 are the padding of 7 at each side and 5 above and below that text_at uses. A
    // title of 60 by 14 over a body of 200 by 24 with a gap of 5 gives 214 by 53.
    const ImVec2 size(std::max(title_size.x, body_size.x) + 14, title_size.y + gap + body_size.y + 10);
    // The label's point nearest the pointer: for x from 10 to 60 and a pointer at 100, it is 60.
    // The inner max keeps std::clamp's upper bound from falling below its lower one.
    const ImVec2 anchor(std::clamp(pointer.x, l.rect.Min.x, std::max(l.rect.Min.x, l.rect.Max.x)),
                        std::clamp(pointer.y, l.rect.Min.y, std::max(l.rect.Min.y, l.rect.Max.y)));
    const ImRect box = place_callout(size, anchor, screen, placed);
    // Drawn before the box, whose fill then covers any part of the line that runs beneath it.
    p.line(ImVec2(box.Min.x, box.Max.y), anchor, 1, kLeader);
    p.rect_filled(box.Min, box.Max, Rounding::all(4), t.panel);
    p.rect_stroke(box.Min, box.Max, Rounding::all(4), 1, kAccent);
    p.rect_stroke(ImVec2(l.rect.Min.x - 1.5f, l.rect.Min.y - 1.5f), ImVec2(l.rect.Max.x + 1.5f, l.rect.Max.y + 1.5f),
                  Rounding::all(2), 1, kOutline);
    const ImVec2 text_at(box.Min.x + 7, box.Min.y + 5);
    p.text(text_at, Anchor::LeftTop, title, title_font, t.text);
    const float body_top = text_at.y + title_size.y + gap;
    if (!body.empty()) p.text(ImVec2(text_at.x, body_top), Anchor::LeftTop, body, body_font, t.text_dim);
    if (!row) continue;
    p.text(ImVec2(text_at.x, body_top), Anchor::LeftTop, heading, body_font, t.text_dim);
    const float top = body_top + deckwork::measure_text(heading, body_font).y, mid = top + row_h / 2;
    auto col = [&](int c) { return text_at.x + cw * float(c); };
    // 0 lights columns 9 to 15, note through instrument; 1 stops at 13, before the instrument; 2
    // lights 16 to 25, the command and what follows it.
    const int from = row->lit == 2 ? 16 : 9, to = row->lit == 0 ? 15 : row->lit == 1 ? 13 : 25;
    p.rect_filled(ImVec2(col(from) - (row->lit == 2 ? 2.0f : 0.0f), top), ImVec2(col(to), top + row_h),
                  Rounding::all(2), kLit);
    p.text(ImVec2(col(0), mid), Anchor::LeftCenter, hex(row->row, 4) + ":", mono, t.text);
    // A missing value leaves its columns blank; the later fields have fixed columns and do not
    // shift.
    if (row->value) p.text(ImVec2(col(6), mid), Anchor::LeftCenter, hex(*row->value, 2), mono, kAccent);
    p.text(ImVec2(col(9), mid), Anchor::LeftCenter, row->note, mono, row->note_accent ? kNoteAccent : t.text);
    p.text(ImVec2(col(12), mid - 0.28f * row_h), Anchor::LeftCenter, row->mark, mark_font, t.text);
    p.text(ImVec2(col(13), mid), Anchor::LeftCenter, row->instrument, mono, t.text);
    p.text(ImVec2(col(16), mid), Anchor::LeftCenter, row->command, mono,
           row->command_accent ? kCommandAccent : t.text);
    p.text(ImVec2(col(20), mid), Anchor::LeftCenter, row->param, mono, t.text);
    p.text(ImVec2(col(23), mid), Anchor::LeftCenter, row->extra, mono, t.text);
  }
}

}  // namespace app
