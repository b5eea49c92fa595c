// The file window drawn: the per-frame update with its keys, the dialog, and the body's parts
// (navigation row, Places, the list and its rows, the preview panel, the bottom rows, the grip).
#define IMGUI_DEFINE_MATH_OPERATORS
#include <algorithm>
#include <cmath>

#include <SDL.h>
#include <sys/stat.h>

#include <cerrno>

#include "deckwork/controls/switch.h"
#include "deckwork/interact.h"
#include "deckwork/kit.h"
#include "deckwork/svg/icon_paint.h"
#include "sidcore/base/read_file.h"
#include "views/files/file_draw.h"
#include "views/files/file_window.h"

namespace browser {

using deckwork::Anchor;
using deckwork::Color32;
using deckwork::FontId;
using deckwork::Painter;
using deckwork::Response;
using deckwork::Rounding;
using deckwork::scaled;
using deckwork::Sense;
using deckwork::Theme;

namespace {

// Goes after "##" to make the search field's label, which gives the field an id and draws no text.
constexpr const char* kSearchId = "files_search";

FontId prop(float size) { return deckwork::prop_font(size); }

// The casts to unsigned char matter: std::isspace has undefined behaviour for negative values,
// which the bytes of a UTF-8 name are where char is signed. Text made of spaces alone comes back
// empty.
std::string trim(std::string_view s) {
  size_t a = 0, b = s.size();
  while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
  while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
  return std::string(s.substr(a, b - a));
}

// Reads this frame's key presses, not the toolkit's field state. Callers pair it with
// IsItemDeactivated, because a field also loses the keyboard to a click elsewhere or to Tab, and
// that must not accept what was typed.
bool enter_pressed() {
  for (const deckwork::KeyPress& k : deckwork::kit().input.presses)
    if (k.scancode == SDL_SCANCODE_RETURN || k.scancode == SDL_SCANCODE_KP_ENTER) return true;
  return false;
}

// What the body and its parts hand back for one frame.
struct Frame {
  // Stays at Nothing until some part of the body settles how the window ends; update returns it
  // after the dialog is drawn.
  FileOutcome outcome;
  // A folder asked for by a crumb, a typed path or a new folder. file_window_body acts on it once
  // the navigation row is finished.
  std::optional<fs::path> nav_request;
};

// ---- Navigation row -------------------------------------------------------------------------

bool nav_button(const FileWindow& w, Icon icon, bool enabled, const char* hover, const Theme& t) {
  // The buttons share the id "nav", so the icon's number is pushed to keep them apart.
  ImGui::PushID(int(icon));
  if (!enabled) {
    ImGui::BeginDisabled();
    ImGui::PushStyleVar(ImGuiStyleVar_Alpha, ImGui::GetStyle().Alpha * 0.35f);
  }
  deckwork::IconButton b;
  // An icon outside the loaded set leaves the pointer null instead of reading past the end.
  b.icon = size_t(icon) < w.icons.size() ? &w.icons[icon] : nullptr;
  b.size = 26;
  const Response r = b.show("nav", t);
  if (!enabled) {
    ImGui::PopStyleVar();
    ImGui::EndDisabled();
  } else if (r.hovered) {
    deckwork::tooltip(hover);
  }
  ImGui::PopID();
  // The test of `enabled` repeats what BeginDisabled does, so a disabled button cannot report a
  // click whatever the response says.
  return enabled && r.clicked;
}

// What each crumb's button takes across: its text, its frame's padding both sides and the
// spacing after it, as the row draws them.
std::vector<float> crumb_widths(const std::vector<std::string>& labels) {
  std::vector<float> out;
  const ImGuiStyle& style = ImGui::GetStyle();
  // Must match what flat_button and the row's own stepping use; crumb_row decides what to shorten
  // and how far to shift from these sums.
  const float extra = 2 * style.FramePadding.x + style.ItemSpacing.x;
  for (const std::string& l : labels) out.push_back(deckwork::measure_text(l, draw::body_font()).x + extra);
  return out;
}

// Settles what a typed path means, first match first: a link loop, a folder to enter, a file to
// pick when opening, something that is neither file nor folder, and when saving a name inside an
// existing folder. What fits none of these becomes a status sentence.
void accept_typed_path(FileWindow& w, Frame& f) {
  const std::string text = trim(*w.typed_path);
  // The box closes whatever the outcome, so the text has to be copied out first.
  w.typed_path.reset();
  // A relative path starts from the folder the window shows, as the name field's names do.
  const fs::path p = text.empty() || fs::path(text).is_absolute() ? fs::path(text) : w.folder / text;
  std::error_code ec;
  struct stat st {};
  // stat follows symbolic links, so a link to a folder counts as a folder. Empty text skips the
  // call.
  const bool there = !text.empty() && ::stat(p.c_str(), &st) == 0;
  // errno means something here just because stat was the last call and failed; a call put between
  // the two lines could overwrite it.
  const bool loop = !text.empty() && !there && errno == ELOOP;
  if (loop) {
    w.status = text + ": its symbolic links lead round in a loop to no folder or file.";
  } else if (there && S_ISDIR(st.st_mode)) {
    f.nav_request = p;
  } else if (there && !w.request.save && S_ISREG(st.st_mode)) {
    // Reached when opening, not when saving: there an existing file falls through to the branch
    // that fills the name field, so that typing its path does not pick it straight away.
    f.outcome = FileOutcome::picked(p);
  } else if (there && !S_ISREG(st.st_mode)) {
    w.status = text + ": " + morvane::not_a_file_reason(st.st_mode) + ".";
  } else if (!text.empty() && w.request.save && !p.filename().empty() && fs::is_directory(p.parent_path(), ec)) {
    // Typing /tmp/a.sng while saving, where /tmp exists, puts a.sng in the name field and asks to
    // enter /tmp. The file itself need not exist.
    w.name = file_name_text(p);
    f.nav_request = p.parent_path();
  } else {
    w.status = "There is no folder or file " + text + ".";
  }
}

// Reserves the row as one item, then places the crumbs by hand inside it. Widths are worked out
// first, so that crumbs can be shortened from the left and then shifted before anything is drawn.
void crumb_row(FileWindow& w, const Theme& t, float width, float row_h, Frame& f) {
  ImGuiWindow* win = ImGui::GetCurrentWindow();
  const float h = std::max(row_h, ImGui::GetFrameHeight());
  const ImRect area(win->DC.CursorPos, win->DC.CursorPos + ImVec2(std::max(width, 0.0f), h));
  ImGui::ItemSize(area.GetSize());
  ImGui::ItemAdd(area, 0);
  const float avail = area.GetWidth();
  const std::vector<PathCrumb> crumbs = path_crumbs(w.folder);
  const size_t n = crumbs.size();
  std::vector<std::string> full;
  for (const PathCrumb& c : crumbs) full.push_back(c.label);
  const std::vector<float> full_w = crumb_widths(full);
  // The short labels are matched to the crumbs by index, so they count only when they were made
  // for this same folder and are as many. Until a listing provides them, the full labels stand in.
  const bool short_ok = w.listed && same_path(w.listed->folder, w.folder) && w.listed->labels.size() == n;
  const std::vector<float> short_w = short_ok ? crumb_widths(w.listed->labels) : full_w;
  const float sp = ImGui::GetStyle().ItemSpacing.x;
  const float slash = deckwork::measure_text("/", draw::body_font()).x + sp;
  size_t seps = 0;
  // The root's label is itself a slash, so no separator follows it: the crumbs "/", "home",
  // "music" get one, between "home" and "music".
  for (size_t i = 1; i < n; ++i) seps += crumbs[i - 1].label != "/";
  const float sep_w = float(seps) * slash;
  const float room = scaled(40);
  size_t k = n;
  // Finds the fewest leading crumbs to shorten. With full widths 50, 80 and 60, a first short
  // width of 20, separators of 20 and 40 of room, nothing shortened needs 250; in a row of 220 the
  // first crumb alone is shortened, as 20 + 80 + 60 + 20 + 40 is 220. If no count fits, k stays n
  // and the short labels are used throughout.
  for (size_t kk = 0; kk < n; ++kk) {
    float need = sep_w + room;
    for (size_t i = 0; i < n; ++i) need += i < kk ? short_w[i] : full_w[i];
    if (avail >= need) {
      k = kk;
      break;
    }
  }
  float total = sep_w;
  for (size_t i = 0; i < n; ++i) total += i < k ? short_w[i] : full_w[i];
  // The crumbs run off the left edge, never the folder shown: it starts at the edge at the
  // furthest, giving up the room for typing first, and ends in "..." when it alone is too wide.
  const float last_w = n ? full_w[n - 1] : 0.0f;
  // With a total of 300, a last crumb of 250, 40 of room and 200 available, 140 is wanted but the
  // shift stops at 50, which puts the last crumb at the left edge. The inner max keeps the upper
  // bound from falling below zero, as std::clamp needs.
  const float shift = std::clamp(total + room - avail, 0.0f, std::max(total - last_w, 0.0f));
  ImGui::PushClipRect(area.Min, area.Max, true);
  const ImVec2 saved = win->DC.CursorPos;
  float x = area.Min.x - shift;
  const float y = area.Min.y + (h - ImGui::GetFrameHeight()) * 0.5f;
  for (size_t i = 0; i < n; ++i) {
    if (i > 0 && crumbs[i - 1].label != "/") {
      // A button's text sits lower than its top by the frame padding; the bare slash is moved down
      // by as much to stand level with it.
      win->DC.CursorPos = ImVec2(x, y + ImGui::GetStyle().FramePadding.y);
      draw::label("/", draw::body_font(), t.text_dim);
      x += slash;
    }
    win->DC.CursorPos = ImVec2(x, y);
    std::string text = short_ok && i < k ? w.listed->labels[i] : crumbs[i].label;
    // The crumb's width less its text's width is padding and spacing, so what is passed to
    // fit_text is the room left for the letters.
    if (i + 1 == n && last_w > avail)
      text = deckwork::fit_text(text, draw::body_font(),
                                avail - (last_w - deckwork::measure_text(text, draw::body_font()).x));
    ImGui::PushID(int(i));
    const std::string tip = path_text(crumbs[i].path);
    const Response r = draw::flat_button("crumb", text, t, tip.c_str());
    ImGui::PopID();
    if (r.clicked) f.nav_request = crumbs[i].path;
    x = r.rect.Max.x + sp;
  }
  // What is left of the row after the last crumb is the target for typing a path. The `room` kept
  // above exists so that this target does not vanish while crumbs can still give way.
  const float left = std::max(area.Max.x - x, 0.0f);
  if (left > 0) {
    const Response r =
        deckwork::interact(ImGui::GetID("files_type_path"), ImRect(ImVec2(x, area.Min.y), ImVec2(x + left, area.Min.y + row_h)), Sense::Click);
    if (r.hovered) deckwork::tooltip("Click to type a path (Ctrl+L)");
    if (r.clicked) w.typed_path = path_text(w.folder);
  }
  ImGui::PopClipRect();
  // Placing the crumbs moved the layout cursor; this puts it back where reserving the row left it.
  win->DC.CursorPos = saved;
}

// Back, Forward and Up act on the window at once, while crumbs, typed paths and new folders go
// through f.nav_request. Either way the entries may change here, which is why file_window_body
// checks the generation after this row.
void file_nav_bar(FileWindow& w, const Theme& t, float row_h, Frame& f) {
  if (nav_button(w, IconBack, !w.back.empty(), "Back (Alt+Left)", t)) w.go_back();
  ImGui::SameLine();
  if (nav_button(w, IconForward, !w.forward.empty(), "Forward (Alt+Right)", t)) w.go_forward();
  ImGui::SameLine();
  if (nav_button(w, IconUp, parent_folder(w.folder).has_value(), "Up a folder (Backspace)", t)) w.go_up();
  ImGui::SameLine(0, 6);
  // The 110 scaled kept free on the right hold the new-folder button, or the field of 100 scaled
  // that takes its place.
  const float path_w = ImGui::GetContentRegionAvail().x - scaled(110);
  if (w.typed_path) {
    // Remembered before the field is drawn, because the next lines clear path_waits as soon as the
    // field becomes active, and both the field and the early Enter need the value from before.
    const bool waited = w.path_waits;
    draw::text_field("##files_path", *w.typed_path, nullptr, std::max(path_w, 1.0f), waited);
    if (ImGui::IsItemActive()) w.path_waits = false;
    draw::hold_text_focus();
    // Enter typed before the box that typing opened holds the keyboard accepts it all the same.
    const bool early = waited && !ImGui::IsItemDeactivated();
    if ((ImGui::IsItemDeactivated() || early) && enter_pressed()) accept_typed_path(w, f);
  } else {
    crumb_row(w, t, path_w, row_h, f);
  }
  ImGui::SameLine();
  if (!w.new_folder) {
    // An empty string, as opposed to no string, is what marks the new-folder field as open; it is
    // drawn from the next frame on.
    if (nav_button(w, IconNewFolder, true, "New folder", t)) w.new_folder = std::string();
  } else {
    draw::text_field("##files_new_folder", *w.new_folder, "new folder", scaled(100));
    draw::hold_text_focus();
    if (ImGui::IsItemDeactivated() && enter_pressed()) {
      const std::string n = trim(*w.new_folder);
      // Enter on a blank name leaves the field open. Otherwise the field closes, even if the
      // system then refuses the folder.
      if (!n.empty()) {
        w.new_folder.reset();
        // One folder, no parents; the system's own sentence when it refuses (one there already).
        const fs::path p = w.folder / n;
        // The process's umask takes bits off the mode. On success the new folder is entered at
        // once; on failure errno is read before another system call can change it.
        if (::mkdir(p.c_str(), 0777) == 0) f.nav_request = p;
        else w.status = "No new folder " + n + ": " + std::error_code(errno, std::generic_category()).message() + ".";
      }
    }
  }
}

// ---- Places ---------------------------------------------------------------------------------

void places_section(const char* heading, const std::vector<PlaceEntry>& list, const FileWindow& w,
                    const Theme& t, std::optional<fs::path>& go) {
  // A section with no entries leaves out its heading and its trailing gap too.
  if (list.empty()) return;
  draw::label(heading, prop(10), t.text_dim);
  // Entries are numbered from 0 in each section, so the heading goes into the id; without it the
  // first place and the first drive would share one.
  ImGui::PushID(heading);
  for (size_t i = 0; i < list.size(); ++i) {
    ImGui::PushID(int(i));
    const Response r = draw::selectable("place", list[i].label, same_path(list[i].folder, w.folder), t, prop(12));
    ImGui::PopID();
    if (r.hovered) deckwork::tooltip(path_text(list[i].folder));
    if (r.clicked) go = list[i].folder;
  }
  ImGui::PopID();
  ImGui::Dummy(ImVec2(0, 6));
}

// Returns the folder clicked and leaves entering it to the caller, so the lists being walked here
// do not change while they are drawn.
std::optional<fs::path> places_column(const FileWindow& w, const Theme& t) {
  std::optional<fs::path> go;
  ImGui::BeginChild("files_places");
  places_section("PLACES", w.places, w, t, go);
  std::vector<PlaceEntry> recent;
  for (const fs::path& p : w.recent) recent.push_back({file_name_text(p), p});
  places_section("RECENT", recent, w, t, go);
  places_section("DRIVES", w.drives, w, t, go);
  ImGui::EndChild();
  return go;
}

// ---- The list -------------------------------------------------------------------------------

struct RowHits {
  // Both are positions in `visible`, not indices into w.entries; the caller has to go through
  // `visible` to reach the entry, and must do it before that list is made anew.
  std::optional<size_t> clicked, activated;
};

// Draws the rows from `first` up to but not including `last`. A row's place is computed from its
// position and the pitch, so the rows scrolled out of view cost nothing and no layout cursor is
// involved.
void file_rows(const FileWindow& w, const Theme& t, const std::vector<size_t>& visible, size_t first, size_t last,
               ImVec2 origin, float width, float row_h, float pitch, RowHits& hits) {
  // The widths of the Size and Modified columns. file_list lays out its heads with the same
  // numbers, so the two have to change together.
  const float s64 = scaled(64), s118 = scaled(118);
  const float icon = std::round(0.75f * row_h);
  const FontId plain = prop(12);
  const FontId bold = deckwork::bold_font(ImGui::GetCurrentContext(), scaled(12)).value_or(plain);
  ImGuiWindow* win = ImGui::GetCurrentWindow();
  const Painter base = Painter::window(win->ClipRect.Min, win->ClipRect.Max);
  for (size_t p = first; p < last; ++p) {
    const FileEntry& e = w.entries[visible[p]];
    const ImRect r(ImVec2(origin.x, origin.y + float(p) * pitch), ImVec2(origin.x + width, origin.y + float(p) * pitch + row_h));
    const std::string key = e.path.native();
    // The id is made from the path and not from the row's position, so a file keeps its id when
    // sorting or hidden files move it to another row.
    const Response res = deckwork::interact(ImGui::GetID(key.c_str(), key.c_str() + key.size()), r, Sense::Click);
    const float L = r.Min.x, R = r.Max.x, C = (r.Min.y + r.Max.y) * 0.5f;
    if (w.selected && same_path(*w.selected, e.path)) base.rect_filled(r.Min, r.Max, Rounding::all(2), t.accent.times(0.45f));
    else if (res.hovered) base.rect_filled(r.Min, r.Max, Rounding::all(2), t.widget_hover);
    // Names are clipped 12 short of the Size column, so a long one cannot run into the figures.
    const Painter cell = base.clipped(r.Min, ImVec2(R - s64 - s118 - 12, r.Max.y));
    const ImRect box(ImVec2(L + 4, C - icon * 0.5f), ImVec2(L + 4 + icon, C + icon * 0.5f));
    const deckwork::SvgIcon* ic = nullptr;
    Color32 ic_colour = t.accent_hi;
    if (e.is_dir) ic = &w.icons[IconFolder], ic_colour = t.text;
    else if (matches_filter(e.path, {"morvane", "sng", "sf2", "swm"})) ic = &w.icons[IconSong];
    else if (matches_filter(e.path, {"sidins", "ins"})) ic = &w.icons[IconInstrument];
    if (ic) deckwork::svg_icon::paint(*ic, cell, box, ic_colour, icon / 12);
    const ImVec2 at(L + 4 + icon + 6, C);
    // A name the column is too narrow for ends in "..." and shows whole under the pointer.
    const std::string name = e.is_dir ? e.name + "/" : e.name;
    const std::string shown = deckwork::fit_text(name, e.is_dir ? bold : plain, cell.clip_max().x - at.x);
    const ImRect name_box = cell.text(at, Anchor::LeftCenter, shown, e.is_dir ? bold : plain, t.text);
    if (shown != name && res.hovered && ImGui::IsMouseHoveringRect(name_box.Min, name_box.Max))
      deckwork::tooltip(name);
    const Painter row = base.clipped(r.Min, r.Max);
    if (!e.is_dir) row.text(ImVec2(R - s118 - 8, C), Anchor::RightCenter, size_text(e.size), plain, t.text_dim);
    if (e.modified) row.text(ImVec2(R - s118, C), Anchor::LeftCenter, time_text(*e.modified), plain, t.text_dim);
    // A double click is reported as an activation alone, so that one frame does not both select
    // and activate through the two separate paths in the caller.
    if (res.double_clicked) hits.activated = p;
    else if (res.clicked) hits.clicked = p;
  }
}

// Draws the heads and the scrolling rows and reports what was clicked. It does not act on clicks
// in rows, since selecting or entering a folder could change the entries `visible` points into.
RowHits file_list(FileWindow& w, const Theme& t, const std::vector<size_t>& visible, float row_h) {
  RowHits hits;
  ImGuiWindow* win = ImGui::GetCurrentWindow();
  const float width = ImGui::GetContentRegionAvail().x;
  const ImVec2 top = win->DC.CursorPos;
  const float W = top.x + width;
  const float s64 = scaled(64), s118 = scaled(118);
  struct Head {
    const char* title;
    float from, to;
    bool right;
  };
  // The order matches sort_key: 0 name, 1 size, 2 modified. At scale 1 in a list 600 wide starting
  // at 0, Name ends at 406, Size runs from 406 to 478 and Modified from 482 to 600.
  const Head heads[3] = {{"Name", top.x, W - s64 - s118 - 12, false},
                         {"Size", W - s64 - s118 - 12, W - s118 - 4, true},
                         {"Modified", W - s118, W, false}};
  ImGui::ItemSize(ImVec2(width, row_h));
  const Painter p = draw::painter();
  for (uint8_t k = 0; k < 3; ++k) {
    const Head& h = heads[k];
    const ImRect r(ImVec2(h.from, top.y), ImVec2(h.to, top.y + row_h));
    const std::string id = std::string("files_head") + h.title;
    const Response res = deckwork::interact(ImGui::GetID(id.c_str()), r, Sense::Click);
    const bool sorted = w.sort_key == k;
    const Color32 c = res.hovered || sorted ? t.text : t.text_dim;
    const float cy = r.GetCenter().y;
    const ImRect tr = h.right ? p.text(ImVec2(r.Max.x - 4, cy), Anchor::RightCenter, h.title, prop(11), c)
                              : p.text(ImVec2(r.Min.x + 4, cy), Anchor::LeftCenter, h.title, prop(11), c);
    if (sorted) {
      const float x0 = h.right ? tr.Min.x - 7 - 6 : tr.Max.x + 7;
      // Screen y grows downwards, so a tip at cy + 2.4 points down, for descending order, and one
      // at cy - 2.4 points up.
      const float base = w.sort_desc ? cy - 1.8f : cy + 1.8f, tip = w.sort_desc ? cy + 2.4f : cy - 2.4f;
      const ImVec2 tri[3] = {ImVec2(x0, base), ImVec2(x0 + 6, base), ImVec2(x0 + 3, tip)};
      p.convex_fill(tri, c);
    }
    if (res.clicked) {
      // A click on the head already sorted by turns the order round. Another head starts
      // ascending, except Modified, which starts descending and so puts the newest first.
      if (sorted) w.sort_desc = !w.sort_desc;
      else w.sort_key = k, w.sort_desc = k == 2;
      // The sort itself waits for the start of the next update. Sorting now would move entries
      // under the positions in `visible` that the rest of this frame still uses.
      w.resort = true;
    }
  }
  p.line(ImVec2(top.x, top.y + row_h - 0.5f), ImVec2(W, top.y + row_h - 0.5f), 1, t.border);
  if (w.error) {
    draw::label("This folder cannot be read: " + *w.error + ".", prop(12), t.warn);
    return hits;
  }
  // An empty list while a listing is still being read is not the same as a folder with nothing to
  // show, so the two get different words.
  if (visible.empty()) {
    draw::label(w.listing_rx ? "Reading..." : "Nothing here of the kind shown.", prop(12), t.text_dim);
    return hits;
  }
  // The folder is part of the list's id, so the toolkit keeps a separate scroll for each folder
  // instead of carrying one into the next.
  const std::string id = "files_list" + w.folder.native();
  const float pitch = row_h + ImGui::GetStyle().ItemSpacing.y;
  // The selection brought into view in this very frame: the scroll it needs is handed to the
  // list before it begins (the list fills the height left), measured from the scroll the list
  // had. A scroll asked for inside the list would only take effect a frame later, and a key in
  // between would be judged against the old one and leave the selection out of view.
  std::optional<size_t> reveal_at;
  // The request is held back while a listing is running, as the selection's row may not be there
  // yet. Once taken up it gets three frames to succeed.
  if (w.reveal_selection && !w.listing_rx) {
    w.reveal_selection = false;
    w.reveal_tries = 3;
  }
  if (w.reveal_tries > 0 && w.selected) reveal_at = w.position_of(visible, *w.selected);
  if (reveal_at) {
    // With a pitch of 20, a view of 100 and the scroll at 0, row 7 spans 140 to 160, so the scroll
    // wanted is 60. From there row 2, at 40, lies above the view and asks for 40. A row already in
    // view asks for nothing. The min covers a view lower than one row.
    const float v = ImGui::GetContentRegionAvail().y, top_y = float(*reveal_at) * pitch;
    std::optional<float> want;
    if (w.list_scroll > top_y) want = top_y;
    else if (top_y + std::min(pitch, v) > w.list_scroll + v) want = top_y + std::min(pitch, v) - v;
    // A negative value leaves that axis alone, so the sideways scroll is kept.
    if (want) ImGui::SetNextWindowScroll(ImVec2(-1.0f, *want));
  }
  ImGui::BeginChild(id.c_str(), ImVec2(0, 0), false);
  const float o = ImGui::GetScrollY(), v = ImGui::GetWindowHeight();
  // Kept for the next frame, which has to judge the selection's place before the list begins and
  // its own scroll can be asked for.
  w.list_scroll = o;
  if (reveal_at) {
    // Where the toolkit held the scroll back (a list it had not measured yet), try again in the
    // next frame.
    const float top_y = float(*reveal_at) * pitch;
    // Half a pixel of slack keeps rounding of the scroll from counting as out of view and using up
    // the tries.
    const bool shown = o <= top_y + 0.5f && top_y + std::min(pitch, v) <= o + v + 0.5f;
    w.reveal_tries = shown ? 0 : w.reveal_tries - 1;
    if (!shown) deckwork::kit().repaint = true;
  } else {
    // No selection, or one that the list does not show: the remaining tries are dropped, so they
    // cannot pull the list about later.
    w.reveal_tries = 0;
  }
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  const float rw = ImGui::GetContentRegionAvail().x;
  const size_t n = visible.size();
  // At scroll 50 with a view of 100 and a pitch of 20, first is 2 and last is 9, so rows 2 to 8
  // are drawn, partly visible ones included. Negative scrolls are held at 0 before the cast to an
  // unsigned type.
  const size_t first = std::min(n, size_t(std::max(0.0f, std::floor(o / pitch))));
  const size_t last = std::min(n, size_t(std::max(0.0f, std::ceil((o + v) / pitch))) + 1);
  file_rows(w, t, visible, first, last, origin, rw, row_h, pitch, hits);
  // Stands in for the rows not drawn, so that the scroll range fits the whole list. Five rows of
  // 16 with a spacing of 4 make 5 * 20 - 4 = 96, as the last row has no gap after it. The early
  // return for an empty list keeps this from going negative.
  ImGui::Dummy(ImVec2(1, float(n) * pitch - ImGui::GetStyle().ItemSpacing.y));
  ImGui::EndChild();
  return hits;
}

// ---- The preview panel ----------------------------------------------------------------------

void note(std::string_view text, const Theme& t) { draw::fitted_label(text, prop(11), t.text_dim); }
void space6() { ImGui::Dummy(ImVec2(0, 6)); }

void instrument_rows(const std::vector<std::string>& names, const Theme& t) {
  char buf[24];
  for (size_t i = 0; i < names.size(); ++i) {
    // Numbers count from 0 in hexadecimal, so the eleventh instrument is 0A. The buffer holds the
    // 16 digits a 64-bit size_t can need, the space and the terminator.
    std::snprintf(buf, sizeof buf, "%02zX ", i);
    draw::fitted_label(std::string(buf) + (names[i].empty() ? "(unnamed)" : names[i]),
                       deckwork::mono_font(11), t.text);
  }
}

// Adds a plain "s" for counts other than 1, zero included, so `word` has to be one that forms its
// plural that way.
std::string count_text(size_t n, const char* word) {
  return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}

// Draws by the kind of preview held, and returns a path just when the button to load instruments
// was clicked; the caller turns that into the window's outcome.
std::optional<fs::path> file_info_panel(const FileWindow& w, const Theme& t) {
  std::optional<fs::path> load;
  const std::string file = file_name_text(w.preview_path);
  const FontId heading = prop(13);
  if (std::holds_alternative<PreviewReading>(w.preview)) {
    draw::fitted_label(file, draw::body_font(), t.text_strong);
    note("Looking...", t);
  } else if (const auto* s = std::get_if<lib::SongFileSummary>(&w.preview)) {
    draw::fitted_label(file, heading, t.text_strong);
    space6();
    draw::fitted_label("THE FILE", prop(10), t.text_dim);
    const std::pair<const char*, const std::string*> rows[3] = {{"Title", &s->title}, {"Author", &s->author}, {"Released", &s->released}};
    const float col = scaled(10) + std::max({deckwork::measure_text("Title", prop(11)).x, deckwork::measure_text("Author", prop(11)).x,
                                             deckwork::measure_text("Released", prop(11)).x});
    // The small labels sit on the values' base line.
    const float drop = (deckwork::measure_text("X", draw::body_font()).y - deckwork::measure_text("X", prop(11)).y) * 0.8f;
    // Affects the three rows of facts; the matching pop after the loop restores the spacing for
    // the rest of the panel.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(scaled(10), 2));
    for (const auto& [k, v] : rows) {
      const float x0 = ImGui::GetCursorPosX(), y0 = ImGui::GetCursorPosY();
      ImGui::SetCursorPosY(y0 + drop);
      note(k, t);
      ImGui::SameLine(x0 + col, 0);
      // SameLine keeps the label's lowered position, so y is set again: back to the row's top for
      // a value in the larger font, lowered for the small "-" that stands for an empty one.
      ImGui::SetCursorPosY(y0 + (v->empty() ? drop : 0));
      if (v->empty()) note("-", t);
      else
        draw::fitted_label(*v, draw::body_font(), t.text);
    }
    ImGui::PopStyleVar();
    space6();
    char tempo[32];
    std::snprintf(tempo, sizeof tempo, "%.1f", s->tempo_bpm);
    note((s->length_known ? length_text(s->seconds) : std::string("its length cannot be told")) + " at " + tempo + " BPM", t);
    static const char* const kOrigins[] = {"Quillbox", "GoatTracker", "SidFactory2", "SID-Wizard"};
    std::string chip = s->sid_model == 1 ? "6581" : "8580";
    // Origins are numbered from 1, hence the minus one. A value outside 1 to 4 adds nothing to the
    // line.
    if (s->origin >= 1 && s->origin <= 4) chip += std::string(", from ") + kOrigins[s->origin - 1];
    note(chip, t);
    space6();
    if (!w.request.save) {
      const lib::FilePreviewState st = lib::file_preview_state();
      // The player's state is shared and may be about another file. Comparing paths makes the
      // button say Stop just for the file shown; for others it says Play.
      const bool playing = st.path && same_path(fs::path(*st.path), w.preview_path);
      if (playing) {
        if (draw::button("files_stop", "Stop", t, true, false, "Stop it").clicked) lib::stop_file_preview();
      } else if (draw::button("files_play", "Play", t, true, false, "Hear it without opening it").clicked) {
        lib::start_file_preview({path_text(w.preview_path), 0});
      }
      if (st.status && same_path(fs::path(st.status->path), w.preview_path))
        draw::wrapped_label("It does not play: " + st.status->sentence, prop(11), t.warn);
      // While a preview is playing, frames are asked for continuously, so the button follows the
      // player without waiting for the mouse or a key.
      if (st.path) deckwork::kit().repaint = true;
      space6();
    }
    draw::fitted_label(count_text(s->names.size(), "instrument"), draw::body_font(), t.text);
    if (w.request.offer_instruments && !s->names.empty()) {
      if (draw::button("files_load_instruments", "Load instruments from this song...", t, true, false,
                       "Take only its instruments, over the open one, and leave the open song as it is")
              .clicked)
        load = w.preview_path;
    }
    instrument_rows(s->names, t);
  } else if (const auto* p = std::get_if<import::ImportInfo>(&w.preview)) {
    // Imported songs without a title go by their file name.
    draw::fitted_label(p->title.empty() ? file : p->title, heading, t.text_strong);
    if (!p->author.empty()) draw::fitted_label(p->author, draw::body_font(), t.text);
    if (p->midi) {
      char tempo[32];
      std::snprintf(tempo, sizeof tempo, "%.2f", p->midi->bpm);
      note("A MIDI file of " + count_text(p->midi->parts.size(), "part") + ", at " + tempo + " BPM", t);
      for (const auto& part : p->midi->parts)
        draw::fitted_label(part.name + ": " + std::to_string(part.notes) + " notes", prop(11), t.text);
    } else {
      static const char* const kFormats[] = {"GoatTracker", "SID Factory II", "SID-Wizard", "MIDI"};
      // The format's number picks the name from the table; the bound keeps a value past its end
      // from reading outside it.
      const auto f = uint8_t(p->format);
      std::string text = std::string("A ") + (f < 4 ? kFormats[f] : "MIDI") + " song";
      if (p->subtunes > 1) text += ", " + std::to_string(p->subtunes) + " subtunes";
      note(text, t);
    }
  } else if (const auto* i = std::get_if<InstrumentNames>(&w.preview)) {
    draw::fitted_label(file, draw::body_font(), t.text_strong);
    draw::fitted_label(count_text(i->names.size(), "instrument"), draw::body_font(), t.text);
    instrument_rows(i->names, t);
  } else if (const auto* m = std::get_if<PreviewSentence>(&w.preview)) {
    draw::fitted_label(file, draw::body_font(), t.text_strong);
    draw::wrapped_label(m->text, prop(11), t.warn);
  }
  return load;
}

// ---- Bottom rows ----------------------------------------------------------------------------

// The accept action of the bottom row. A refusal gives the name field the keyboard back, so that
// the name can be mended at once and what is typed next does not go to the list.
void accept_from_name_row(FileWindow& w, Frame& f) {
  // There are three ways out: a path that is picked, a refusal that sends the keyboard back to the
  // field, or a replace question now waiting, in which case the field is left alone so that the
  // question can be answered.
  if (auto p = w.accept_name())
    f.outcome = FileOutcome::picked(*p);
  else if (w.status && !w.replace_path)
    w.name_focus = true;
}

void name_row(FileWindow& w, const Theme& t, Frame& f) {
  ImGui::AlignTextToFramePadding();
  draw::label(w.request.save ? "Save as" : "Name", draw::body_font(), t.text);
  ImGui::SameLine();
  // Must come directly before the field, as the toolkit gives the keyboard to the next item. A
  // save window does this on its first frame, so the name can be typed at once.
  if ((w.first_frame && w.request.save) || w.name_focus) ImGui::SetKeyboardFocusHere(0);
  if (w.name_focus) {
    w.name_focus = false;
    // The focus arrives a frame or so after it is asked for, so the caret is sent to the end for
    // two frames. update also reads this count to know that the field is still waiting for the
    // keyboard.
    w.name_caret_end_frames = 2;
  }
  const bool caret_to_end = w.name_caret_end_frames > 0;
  // An edit withdraws the replace question and the status line, since both were about the name as
  // it stood before.
  if (draw::text_field("##files_name", w.name, nullptr, std::max(ImGui::GetContentRegionAvail().x - 6, 1.0f),
                       caret_to_end)) {
    w.replace_path.reset();
    w.status.reset();
  }
  // The item rectangle is that of the last item drawn, so this has to stay right after the field.
  w.name_field = {ImGui::GetItemRectMin().x, ImGui::GetItemRectMin().y, ImGui::GetItemRectMax().x,
                  ImGui::GetItemRectMax().y};
  if (w.name_caret_end_frames > 0) --w.name_caret_end_frames;
  if (ImGui::IsItemDeactivated() && enter_pressed()) accept_from_name_row(w, f);
}

void bottom_row(FileWindow& w, const Theme& t, Frame& f) {
  ImGui::PushID("files_bottom");
  if (draw::button("accept", w.request.accept_label, t, !trim(w.name).empty()).clicked) {
    // A choice made earlier in the same frame gives way to the accept button.
    f.outcome = {};
    accept_from_name_row(w, f);
  }
  ImGui::SameLine();
  if (draw::button("cancel", "Cancel", t).clicked) f.outcome = FileOutcome::cancelled();
  ImGui::SameLine();
  if (draw::button("hidden", "Hidden files", t, true, w.show_hidden,
                   "Show the files and folders whose names begin with a dot")
          .clicked)
    w.show_hidden = !w.show_hidden;
  std::vector<std::string> kinds;
  for (const FileFilter& k : w.request.filters) kinds.push_back(k.label);
  // When opening, one extra kind follows the request's own, so a filter index equal to the number
  // of filters means all files. Saving has no such entry.
  if (!w.request.save) kinds.push_back("All files");
  // With a single kind there is nothing to choose, and the switch is left out.
  if (kinds.size() >= 2) {
    size_t sel = std::min(w.filter, kinds.size() - 1);
    deckwork::Segmented seg{sel, kinds, {}, {}, 24};
    // Below the buttons where the row has no room for the whole switch.
    if (ImGui::GetContentRegionAvail().x - (ImGui::GetItemRectMax().x - ImGui::GetCursorScreenPos().x) -
            ImGui::GetStyle().ItemSpacing.x >=
        seg.width())
      ImGui::SameLine();
    seg.show("files_kinds", t);
    // set_filter is called on a change and not in every frame, so drawing the switch alone has no
    // effect on the list.
    if (sel != w.filter) w.set_filter(sel);
  }
  // The name field keeps a least width: when the row has no room left for it, the label and
  // the field go on a line of their own below the buttons.
  ImGui::SameLine();
  const char* label = w.request.save ? "Save as" : "Name";
  const float need =
      deckwork::measure_text(label, draw::body_font()).x + ImGui::GetStyle().ItemSpacing.x + scaled(160) + 6;
  // file_window_body reads this to reserve height for the extra line. It runs before this row, so
  // a change shows in its layout one frame later.
  w.name_row_below = ImGui::GetContentRegionAvail().x < need;
  // Undoes the SameLine above, which was needed to measure the room left beside the buttons.
  if (w.name_row_below) ImGui::NewLine();
  name_row(w, t, f);
  ImGui::PopID();
}

// The replace question's lines in a row `width` wide: the question and its two buttons on one
// line where they fit, else the question wrapped at its spaces (a name wider than the row cut
// in its middle) and the buttons on a line under it.
struct ReplaceLines {
  std::vector<std::string> text;
  bool buttons_below = false;
  bool cut = false;  // a word was cut to the row's width
};

// `question` must begin with `name`: the name is laid down as one unbreakable word and the rest is
// then split at spaces from where the name ends. Both the height estimate and the prompt call
// this, so that they agree on the number of lines.
ReplaceLines replace_question_lines(const std::string& question, const std::string& name, float width) {
  const FontId font = draw::body_font();
  const ImGuiStyle& style = ImGui::GetStyle();
  const auto button_w = [&](const char* s) {
    return deckwork::measure_text(s, font).x + 2 * style.FramePadding.x;
  };
  const float buttons = button_w("Replace") + style.ItemSpacing.x + button_w("Keep it");
  ReplaceLines out;
  if (deckwork::measure_text(question, font).x + style.ItemSpacing.x + buttons <= width) {
    out.text = {question};
    return out;
  }
  out.buttons_below = true;
  const auto fits = [&](const std::string& s) { return deckwork::measure_text(s, font).x <= width; };
  std::string line;
  // Fills lines greedily: a word joins the current line if it still fits, else the line is closed
  // and the word starts the next.
  const auto add_word = [&](std::string word) {
    if (!fits(word)) {
      // Cut between whole UTF-8 characters, its start and end kept around "...".
      std::vector<size_t> starts;
      for (size_t i = 0; i < word.size(); ++i)
        if ((static_cast<unsigned char>(word[i]) & 0xC0) != 0x80) starts.push_back(i);
      const size_t n = starts.size();
      // The end of the word is added as one more start, so that a tail of no characters gives an
      // empty piece instead of an index past the end.
      starts.push_back(word.size());
      std::string cut = "...";
      // Tries ever fewer characters, the tail getting the odd one. For "abcdefgh" with 5 kept,
      // head is 2 and tail 3, giving "ab...fgh". At 0 kept just "..." remains and is used even if
      // it too is wider than the row.
      for (size_t keep = n; keep-- > 0;) {
        const size_t head = keep / 2, tail = keep - head;
        cut = word.substr(0, starts[head]) + "..." + word.substr(starts[n - tail]);
        if (fits(cut)) break;
      }
      word = cut;
      out.cut = true;
    }
    const std::string wider = line.empty() ? word : line + " " + word;
    if (!line.empty() && !fits(wider)) {
      out.text.push_back(line);
      line = word;
    } else {
      line = wider;
    }
  };
  // The name is one word, whatever spaces it holds.
  add_word(name);
  const std::string rest = question.substr(std::min(name.size(), question.size()));
  size_t i = 0;
  while (i < rest.size()) {
    // With no further space find returns npos, and the min turns that into the end of the text.
    // Empty stretches, such as the one before the space that follows the name, add no word.
    const size_t end = std::min(rest.find(' ', i), rest.size());
    if (end > i) add_word(rest.substr(i, end - i));
    i = end + 1;
  }
  if (!line.empty()) out.text.push_back(line);
  return out;
}

// How much taller than one line of buttons the replace question stands in a row `width` wide.
float replace_question_extra(const FileWindow& w, float width) {
  // The caller already counts one line for the question or status, so what fits on one line adds
  // nothing.
  if (!w.replace_path) return 0;
  const std::string name = file_name_text(*w.replace_path);
  // The wording has to be the same as in replace_prompt, otherwise the height reserved and the
  // lines drawn could differ.
  const ReplaceLines l = replace_question_lines(name + " is there already. Replace it?", name, width);
  if (!l.buttons_below) return 0;
  const ImGuiStyle& style = ImGui::GetStyle();
  const float line_h = deckwork::measure_text("Ag", draw::body_font()).y + style.ItemSpacing.y;
  return float(l.text.size()) * line_h;
}

// Requires replace_path to be set; the body calls it in that case alone.
void replace_prompt(FileWindow& w, const Theme& t, Frame& f) {
  const std::string name = file_name_text(*w.replace_path);
  const std::string question = name + " is there already. Replace it?";
  const ReplaceLines l = replace_question_lines(question, name, ImGui::GetContentRegionAvail().x);
  if (!l.buttons_below) ImGui::AlignTextToFramePadding();
  // An inside-out rectangle, so that the first label's box replaces it entirely and later ones
  // widen it.
  ImRect shown(ImVec2(INFINITY, INFINITY), ImVec2(-INFINITY, -INFINITY));
  for (const std::string& line : l.text) shown.Add(draw::label(line, draw::body_font(), t.warn));
  // A question cut short shows whole under the pointer.
  if (l.cut && ImGui::IsMouseHoveringRect(shown.Min, shown.Max)) deckwork::tooltip(question);
  if (!l.buttons_below) ImGui::SameLine();
  if (draw::button("files_replace", "Replace", t).clicked) f.outcome = FileOutcome::picked(*w.replace_path);
  ImGui::SameLine();
  // Drops the question and nothing else: the typed name stays in its field and the window stays
  // open.
  if (draw::button("files_keep", "Keep it", t).clicked) w.replace_path.reset();
}

// ---- The body -------------------------------------------------------------------------------

struct Bounds {
  // The dialog's size in this frame and the limits update worked out for it, all in pixels.
  ImVec2 size, min, max;
};

void resize_grip(FileWindow& w, const Theme& t, float margin, const Bounds& b) {
  ImGuiWindow* win = ImGui::GetCurrentWindow();
  const float side = scaled(12);
  // The corner lies in the window's padding, outside the area its content is clipped to. That is
  // why a wider clip rectangle is pushed below without intersecting the current one.
  const ImVec2 corner = win->WorkRect.Max + ImVec2(0.6f * margin, 0.6f * margin);
  const ImRect r(corner - ImVec2(side, side), corner);
  ImGui::PushClipRect(win->Rect().Min, win->Rect().Max, false);
  const Response res = deckwork::interact(ImGui::GetID("files_grip"), r, Sense::Drag);
  if (res.hovered || res.dragged) ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeNWSE);
  if (res.dragged) {
    // The dialog is centred anew in each frame, so growing it moves an edge by half the growth.
    // Doubling the drag keeps the corner under the pointer: a drag of 10 adds 20 to the width, 10
    // on either side.
    const float x = std::clamp(b.size.x + 2 * res.drag_delta.x, b.min.x, b.max.x);
    const float y = std::clamp(b.size.y + 2 * res.drag_delta.y, b.min.y, b.max.y);
    // Takes effect in the next update, which clamps it again, since the main window may have
    // changed size by then.
    w.size = std::make_pair(x, y);
  }
  const Color32 c = res.hovered || res.dragged ? t.text : t.text_dim;
  const Painter p = Painter::window(win->Rect().Min, win->Rect().Max);
  for (int i = 1; i <= 3; ++i) {
    const float d = side * float(i) / 3;
    p.line(ImVec2(corner.x - d, corner.y), ImVec2(corner.x, corner.y - d), 1, c);
  }
  ImGui::PopClipRect();
}

// Draws from top to bottom, and applies changes as it goes so that what is drawn later sees them.
// `visible` and `gen` are its own copies, to be renewed through `fresh` after a call that may
// change the entries.
void file_window_body(FileWindow& w, const Theme& t, float cw, float ch, float row_h, double now, float margin,
                      const Bounds& b, std::vector<size_t> visible, uint64_t gen, Frame& f) {
  draw::label(w.request.title, prop(14), t.text_strong);
  ImGui::Dummy(ImVec2(0, 4));
  ImGui::Dummy(ImVec2(0, 4));
  file_nav_bar(w, t, row_h, f);
  if (f.nav_request) {
    w.navigate(*f.nav_request);
    f.nav_request.reset();
  }
  // What changed the entries above (a folder entered, a sort) makes the positions anew.
  const auto fresh = [&] {
    // `visible` holds indices into w.entries. After the entries change they may name the wrong
    // file or lie past the end, so they are rebuilt whenever the generation has moved on.
    if (w.generation != gen) visible = w.visible_entries(), gen = w.generation;
  };
  fresh();
  ImGui::Dummy(ImVec2(0, 8));
  ImGuiWindow* win = ImGui::GetCurrentWindow();
  const ImVec2 body_min = win->DC.CursorPos;
  // The body takes the height less 132 scaled, but no more than leaves room for the rows below
  // it with the toolkit's own spacing (the kind selector is 24 scaled high), and at least 4
  // rows. Where the window has no room for 4, the list gives way first, down to its head and one
  // row, so that the rows below stay whole.
  const ImGuiStyle& style = ImGui::GetStyle();
  const float below = style.ItemSpacing.y + 8 + style.ItemSpacing.y + ImGui::GetFrameHeight() +
                      style.ItemSpacing.y + std::max(ImGui::GetFrameHeight(), scaled(24)) +
                      (w.name_row_below ? style.ItemSpacing.y + ImGui::GetFrameHeight() : 0.0f) +
                      replace_question_extra(w, win->WorkRect.Max.x - body_min.x);
  const float room = win->WorkRect.Max.y - body_min.y - below;
  // With rows of 19, four take 76. Where 50 is left the least height is 50, and where 20 is left
  // it stops at 38, the head and one row.
  const float least_h = std::min(4 * row_h, std::max(room, 2 * row_h));
  const float W = cw, H = std::max(std::min(ch - scaled(132), room), least_h);
  const float gap = scaled(10), inset = scaled(8), places_w = scaled(160), info_w = scaled(240), least = scaled(240);
  // The side panels show only if the list keeps 240 scaled. At scale 1, a content width of 788
  // shows both and leaves the list 368; at 528 Places stays and the preview goes, leaving 358. The
  // preview's condition is the stricter, so it does not appear without Places.
  const bool show_places = W - places_w - gap >= least;
  const bool show_info = W - places_w - info_w - 2 * gap >= least;
  const float list_x = body_min.x + (show_places ? places_w + gap : 0);
  const float list_w = W - (show_places ? places_w + gap : 0) - (show_info ? gap + info_w : 0);
  const Painter p = draw::painter();
  if (show_places) {
    const ImVec2 a = body_min, z = body_min + ImVec2(places_w, H);
    p.rect_filled(a, z, Rounding::all(4), t.inset);
    ImGui::SetCursorScreenPos(a + ImVec2(inset, inset));
    ImGui::BeginChild("files_places_area", ImVec2(places_w - 2 * inset, H - 2 * inset));
    if (auto go = places_column(w, t)) {
      // The list is drawn after this, so with `fresh` the folder clicked is shown in the same
      // frame.
      w.navigate(*go);
      fresh();
    }
    ImGui::EndChild();
  }
  ImGui::SetCursorScreenPos(ImVec2(list_x, body_min.y));
  ImGui::BeginChild("files_list_area", ImVec2(list_w, H));
  const RowHits hits = file_list(w, t, visible, row_h);
  ImGui::EndChild();
  if (hits.clicked && *hits.clicked < visible.size()) {
    // A copy and not a reference, because acting on an entry may replace the entries it would
    // point into.
    const FileEntry e = w.entries[visible[*hits.clicked]];
    w.select_entry(e);
    w.search.reset();
  }
  if (hits.activated && *hits.activated < visible.size()) {
    const FileEntry e = w.entries[visible[*hits.activated]];
    // Entering a folder yields no outcome and becomes Nothing, which keeps the window open.
    f.outcome = w.activate(e).value_or(FileOutcome{});
    fresh();
  }
  if (w.search) {
    const std::vector<size_t>& now_visible = visible;
    const bool none = !w.search->empty() && w.find_matches(now_visible, *w.search).empty();
    const float sw = std::min(scaled(200), list_w);
    const ImVec2 saved = win->DC.CursorPos;
    // The search box floats at the right just under the list, over the gap and the status line.
    // The cursor is saved before and restored after, so opening the box does not push the rows
    // below it down.
    ImGui::SetCursorScreenPos(ImVec2(list_x + list_w - sw, body_min.y + H + 4));
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(4, 1));
    ImGui::PushStyleColor(ImGuiCol_Text, (none ? t.warn : t.text).to_imgui());
    if (w.search_focus) {
      w.search_focus = false;
      ImGui::SetKeyboardFocusHere(0);
      w.search_caret_end_frames = 2;
    }
    const bool changed = draw::text_field((std::string("##") + kSearchId).c_str(), *w.search, "search", sw, w.search_caret_end_frames > 0);
    // update compares this with the active item to tell whether the box holds the keyboard, and so
    // whether the arrows should step through its matches.
    w.search_id = ImGui::GetItemID();
    if (w.search_caret_end_frames > 0) --w.search_caret_end_frames;
    draw::hold_text_focus();
    ImGui::PopStyleColor();
    ImGui::PopStyleVar();
    if (changed) {
      // An edit restarts the five seconds after which update closes the box. Without a match the
      // selection stays as it was and the text turns to the warning colour.
      w.search_time = now;
      const std::vector<size_t> m = w.find_matches(now_visible, *w.search);
      if (!m.empty()) {
        w.select_entry(w.entries[now_visible[m.front()]]);
        w.reveal_selection = true;
      }
    }
    ImGui::SetCursorScreenPos(saved);
  }
  if (show_info) {
    const ImVec2 a(list_x + list_w + gap, body_min.y), z(a.x + info_w, body_min.y + H);
    p.rect_filled(a, z, Rounding::all(4), t.inset);
    // With no preview the empty panel is still painted, so the list does not change width as the
    // selection comes and goes.
    if (!std::holds_alternative<NoPreview>(w.preview)) {
      ImGui::SetCursorScreenPos(a + ImVec2(inset, inset));
      ImGui::BeginChild("files_info", ImVec2(info_w - 2 * inset, H - 2 * inset));
      if (auto load = file_info_panel(w, t)) f.outcome = {FileOutcome::Kind::LoadInstruments, *load};
      ImGui::EndChild();
    }
  }
  // The columns were placed by hand. Going back to their top and reserving the whole block once
  // gives the layout a single item, with the rows below following from it.
  ImGui::SetCursorScreenPos(body_min);
  ImGui::Dummy(ImVec2(W, H));
  ImGui::Dummy(ImVec2(0, 8));
  // One of the three fills this line. The blank label holds its height, so the buttons below do
  // not jump when a message appears.
  if (w.replace_path) replace_prompt(w, t, f);
  else if (w.status) draw::label(*w.status, prop(11), t.warn);
  else draw::label(" ", prop(11), t.text_dim);
  bottom_row(w, t, f);
  resize_grip(w, t, margin, b);
}

// ---- Keys -----------------------------------------------------------------------------------

bool has(const std::vector<deckwork::KeyPress>& presses, SDL_Scancode sc, bool alt = false) {
  // Alt must match exactly and Ctrl must be up, so Alt+Up does not also count as a plain Up.
  return std::any_of(presses.begin(), presses.end(), [&](const deckwork::KeyPress& k) {
    return k.scancode == sc && k.mods.alt == alt && !k.mods.ctrl;
  });
}

void close_popup() {
  ImGuiContext& g = *ImGui::GetCurrentContext();
  // The id depends on the window current at the call. It matches the one OpenPopup used in update
  // because both run outside the popup; inside it the same text would give another id.
  const ImGuiID id = ImGui::GetID("files");
  for (int i = 0; i < g.OpenPopupStack.Size; ++i)
    if (g.OpenPopupStack[i].PopupId == id) {
      // Closes the dialog with whatever was opened on top of it, and gives the focus back to the
      // window underneath.
      ImGui::ClosePopupToLevel(i, true);
      return;
    }
}

// One frame in order: results from the readers, a waiting sort, keys, then the dialog. Keys come
// first, so what they change is drawn in the same frame, and an outcome they produce returns
// without drawing.
FileOutcome update(FileWindow& w, const Theme& t, double now) {
  deckwork::Kit& kit = deckwork::kit();
  if (w.poll_readers()) kit.repaint = true;
  if (w.picked) {
    const fs::path p = *w.picked;
    w.picked.reset();
    return FileOutcome::picked(p);
  }
  if (w.resort) {
    // Done before the visible positions are taken, so they are right for the new order.
    w.resort = false;
    w.sort_entries();
  }
  if (w.request.save) {
    std::optional<std::string> ext;
    const std::string n = trim(w.name);
    const size_t dot = n.rfind('.');
    // "tune.SNG" gives "sng". A dot in first place starts a hidden file's name and not an
    // extension, so ".sng" counts as having none.
    if (dot != std::string::npos && dot > 0) {
      ext = n.substr(dot + 1);
      for (char& c : *ext)
        if (c >= 'A' && c <= 'Z') c = char(c + 32);
    } else if (!w.all_files() && !w.request.filters[w.filter].extensions.empty()) {
      // A name without an extension stands for the first one of the chosen kind.
      ext = w.request.filters[w.filter].extensions.front();
    }
    if (ext)
      for (size_t i = 0; i < w.request.filters.size(); ++i) {
        const auto& e = w.request.filters[i].extensions;
        if (std::find(e.begin(), e.end(), *ext) != e.end()) {
          // The kind follows the typed extension, and the first one that lists it wins. An
          // extension that none of them has leaves the choice as it is.
          w.filter = i;
          break;
        }
      }
  }
  std::vector<size_t> visible = w.visible_entries();
  uint64_t gen = w.generation;
  std::optional<size_t> at;
  if (w.selected) at = w.position_of(visible, *w.selected);
  const size_t here = at.value_or(0);
  const std::vector<deckwork::KeyPress>& keys = kit.input.presses;
  const bool escape = has(keys, SDL_SCANCODE_ESCAPE);
  std::optional<size_t> move;
  bool activate = false;
  if (escape) {
    // Escape first closes whatever is open inside the window, all of it at one press; with nothing
    // open it cancels the window.
    if (!w.typed_path && !w.new_folder && !w.replace_path && !w.search) return FileOutcome::cancelled();
    w.typed_path.reset();
    w.path_waits = false;
    w.new_folder.reset();
    w.replace_path.reset();
    w.search.reset();
  } else if (w.search) {
    if (now - w.search_time > 5.0) {
      w.search.reset();
    } else if (w.search_id != 0 && ImGui::GetActiveID() == w.search_id) {
      const bool up = has(keys, SDL_SCANCODE_UP), down = has(keys, SDL_SCANCODE_DOWN);
      if (up || down) {
        const std::vector<size_t> m = w.find_matches(visible, *w.search);
        if (!at) {
          if (!m.empty()) move = m.front();
        } else if (down) {
          // Steps strictly past the selection, which relies on the matches being in ascending
          // order. With matches 2, 5 and 9 and row 5 selected, Down gives 9 and Up gives 2; at
          // either end the selection stays.
          auto it = std::upper_bound(m.begin(), m.end(), here);
          if (it != m.end()) move = *it;
        } else {
          auto it = std::lower_bound(m.begin(), m.end(), here);
          if (it != m.begin()) move = *(it - 1);
        }
        w.search_time = now;
      }
      if (enter_pressed()) {
        activate = at.has_value();
        w.search.reset();
      }
    }
  }
  const bool ctrl_l = std::any_of(keys.begin(), keys.end(), [](const deckwork::KeyPress& k) {
    // Accepts either the key that types an l in the current layout or the one in the L position,
    // so the shortcut also works where the two differ.
    return k.mods.command() && (k.key == SDLK_l || k.scancode == SDL_SCANCODE_L);
  });
  if (ctrl_l && !w.typed_path) w.typed_path = path_text(w.folder);
  const bool nothing_focused = !ImGui::GetIO().WantTextInput && !ImGui::IsAnyItemActive();
  // The path box that typing opened takes what is typed until it holds the keyboard itself.
  if (w.typed_path && w.path_waits && nothing_focused && !kit.input.text.empty() && !kit.input.mods.command())
    *w.typed_path += kit.input.text;
  const bool focus_free = nothing_focused && !w.typed_path && !w.new_folder;
  if (focus_free && !escape && !ctrl_l) {
    const size_t n = visible.size();
    // A field that is about to take the keyboard (it does so a frame or two after it asks) takes
    // the text typed meanwhile, so that quick typing lands whole where it goes.
    const bool name_waits = w.name_focus || w.name_caret_end_frames > 0;
    const bool search_waits = w.search && (w.search_focus || w.search_caret_end_frames > 0);
    const bool typed = !kit.input.text.empty() && !kit.input.mods.command();
    const bool typed_path = typed && !name_waits && !search_waits && kit.input.text[0] == '/';
    // Enter typed with the letters that open the search box, or before the box holds the
    // keyboard, is the box's Enter: it activates what the letters found.
    const bool to_search = typed ? !name_waits && !typed_path : search_waits;
    bool search_enter = false;
    for (const deckwork::KeyPress& k : keys) {
      if (k.mods.alt) {
        if (k.scancode == SDL_SCANCODE_LEFT) w.go_back();
        if (k.scancode == SDL_SCANCODE_RIGHT) w.go_forward();
        if (k.scancode == SDL_SCANCODE_UP) w.go_up();
        continue;
      }
      // An empty list leaves Backspace as the one key of use here. Stopping now also keeps `n - 1`
      // below from wrapping round at zero.
      if (k.mods.ctrl || n == 0) {
        if (k.scancode == SDL_SCANCODE_BACKSPACE && !k.mods.ctrl) w.go_up();
        continue;
      }
      // Builds on a move already made in this frame, so two presses of Down arriving together go
      // from row 3 to row 5.
      const size_t cur = move ? *move : at ? *at : n;  // n: no selection
      const bool none = cur >= n;
      switch (k.scancode) {
        case SDL_SCANCODE_DOWN: move = none ? 0 : std::min(cur + 1, n - 1); break;
        case SDL_SCANCODE_UP: move = none ? 0 : cur == 0 ? 0 : cur - 1; break;
        // Page keys step ten rows and stop at the ends: from 95 in a list of 100, Page Down goes
        // to 99. With no selection it goes to row 9, the tenth, or to the last one of a shorter
        // list.
        case SDL_SCANCODE_PAGEDOWN: move = none ? std::min<size_t>(9, n - 1) : std::min(cur + 10, n - 1); break;
        case SDL_SCANCODE_PAGEUP: move = none ? 0 : cur >= 10 ? cur - 10 : 0; break;
        case SDL_SCANCODE_HOME: move = 0; break;
        case SDL_SCANCODE_END: move = n - 1; break;
        case SDL_SCANCODE_BACKSPACE: w.go_up(); break;
        case SDL_SCANCODE_RETURN:
        case SDL_SCANCODE_KP_ENTER:
          if (to_search)
            search_enter = true;
          else
            activate = at.has_value();
          break;
        default: break;
      }
    }
    if (typed && name_waits) {
      // Typing ahead counts as an edit, so the question and the status go, just as when the field
      // itself takes the text.
      w.name += kit.input.text;
      w.replace_path.reset();
      w.status.reset();
    } else if (typed_path) {
      // No name holds a "/": what begins with one is a path, typed into the path box.
      w.typed_path = kit.input.text;
      w.path_waits = true;
      w.search.reset();
    } else if (typed) {
      // Letters typed before the box holds the keyboard are added to what it has: "t" and then "u"
      // search for "tu". Otherwise the letters begin a new search.
      const std::string text = search_waits ? *w.search + kit.input.text : kit.input.text;
      const std::vector<size_t> m = w.find_matches(visible, text);
      if (!m.empty()) move = m.front();
      w.search = text;
      w.search_time = now;
      w.search_focus = true;
    }
    if (search_enter) {
      // The selection is not updated until further down, so `at` is moved here first; otherwise
      // Enter would activate the row selected before the letters were typed.
      if (move) at = move;
      activate = at.has_value();
      w.search.reset();
    }
    if (move) w.reveal_selection = true;
  }
  // Without input no new frame might come, and the five-second limit on the search would not be
  // noticed.
  if (w.search) kit.repaint = true;
  // A folder change above empties the list: the move and the activation then have nothing to act on.
  if (w.generation != gen) visible = w.visible_entries(), gen = w.generation, move.reset(), activate = false;
  FileOutcome out;
  // Selecting comes before activating, and both go through positions checked against the current
  // list.
  if (move && *move < visible.size()) w.select_entry(w.entries[visible[*move]]);
  if (activate && at && *at < visible.size()) {
    const FileEntry e = w.entries[visible[*at]];
    if (auto o = w.activate(e)) out = *o;
  }
  if (out.kind != FileOutcome::Kind::Nothing) return out;
  if (w.generation != gen) visible = w.visible_entries(), gen = w.generation;

  // The dialog.
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  const float m = scaled(16);
  // In a work area of 1280 by 720 at scale 1 the dialog may grow to 1200 by 624. The floor of 200
  // keeps the size positive in a tiny one.
  const ImVec2 largest(std::max(vp->WorkSize.x - 2 * m - scaled(48), scaled(200)),
                       std::max(vp->WorkSize.y - 2 * m - scaled(64), scaled(200)));
  // Held to the largest size, so that the lower bound cannot pass the upper one and std::clamp
  // below stays defined.
  const ImVec2 smallest(std::min(scaled(560), largest.x), std::min(scaled(340), largest.y));
  const ImVec2 want = w.size ? ImVec2(w.size->first, w.size->second) : ImVec2(scaled(820), scaled(520));
  // The size chosen with the grip is kept in w.size and clamped afresh here, so it comes back when
  // a shrunken main window grows again.
  const ImVec2 size(std::clamp(want.x, smallest.x, largest.x), std::clamp(want.y, smallest.y, largest.y));
  if (!ImGui::IsPopupOpen("files")) ImGui::OpenPopup("files");
  ImGui::SetNextWindowPos(vp->WorkPos + vp->WorkSize * 0.5f, ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  ImGui::SetNextWindowSize(size);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(m, m));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, std::min(std::round(m), 100.0f));
  // Every file window's fields have the same ids: what the toolkit kept of the last window's
  // field (its scroll above all, which can hide a new name) must not carry over.
  if (w.first_frame) draw::forget_text_field_state();
  Frame f;
  const ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                                 ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoScrollbar |
                                 ImGuiWindowFlags_NoScrollWithMouse;
  if (ImGui::BeginPopupModal("files", nullptr, flags)) {
    // Popped straight after the window begins, so the padding and rounding apply to the dialog and
    // not to what opens inside it. The branch where it does not begin has to pop the same two.
    ImGui::PopStyleVar(2);
    // The columns paint their own panels; the list has no fill.
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
    file_window_body(w, t, size.x - 2 * m, size.y - 2 * m, scaled(19), now, m, Bounds{size, smallest, largest},
                     std::move(visible), gen, f);
    ImGui::PopStyleColor();
    ImGui::EndPopup();
  } else {
    ImGui::PopStyleVar(2);
  }
  // Cleared after drawing, as the name row reads it to take the keyboard in the first frame.
  w.first_frame = false;
  return f.outcome;
}

}  // namespace

FileOutcome file_window_update(FileWindow& w, const Theme& t, double now) {
  FileOutcome out = update(w, t, now);
  // update can return early from several places as well as after drawing; closing the popup here
  // covers them together, so a finished window does not leave its modal open.
  if (out.kind != FileOutcome::Kind::Nothing) close_popup();
  return out;
}

}  // namespace browser
