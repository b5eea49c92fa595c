/*
 * Decides when the help window is open and which page it turns to, then draws it and handles its
 * input. The main window's side (main_window_rules and the open_help functions) writes the page, a
 * pending jump and the search flag into HelpState. The window's own side, viewport_body, reads
 * them, settles Escape and the close inputs, and has draw_window_body paint the navigation column
 * first and then either the search results or the page. Clicks on links, hits and rows go back
 * into the same state, and a wish to close travels back as close_requested, which
 * main_window_rules acts on.
 */
#include "help_window.h"

#include "help_page.h"

#include "deckwork/controls/switch.h"
#include "deckwork/interact.h"
#include "deckwork/painter.h"
#include "deckwork/style.h"
#include "deckwork/svg/icon_paint.h"

#include <algorithm>
#include <cmath>

namespace help {

using deckwork::Color32;

const char kSearchIconSvg[] =
    R"(<svg viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="2" )"
    R"(stroke-linecap="round" stroke-linejoin="round">)"
    R"(<path d="M19 11 A8 8 0 1 1 3 11 A8 8 0 1 1 19 11 Z"/><path d="M21 21 L16.7 16.7"/></svg>)";

// The hooks go into the viewer cache here, before any frame, because draw_page_column relies on
// show_layout reporting a clicked link through that cache.
HelpState::HelpState() : search_icon(deckwork::SvgIcon::parse(kSearchIconSvg)) {
  register_link_hooks(viewer_cache);
}

void register_link_hooks(ViewerCache& cache) {
  for (HelpLink& l : build_page_index()) cache.register_hook(std::move(l.key));
}

bool follow_from_setting(std::optional<std::string_view> value) { return !value || *value != "0"; }

// The empty string stands for "no line", which follow_from_setting reads back as on, so both
// values survive a save and a load.
std::string follow_setting_line(bool follow) { return follow ? std::string() : "help_follow 0\n"; }

// The checks run in order of precedence: an open Preferences page wins over the Tracker view, and
// the Tracker view wins over the middle panel, whose page is not looked at while the tracker is
// active.
unsigned context_page(const ContextInputs& in) {
  switch (in.prefs) {
    case PrefsPage::Editor:
    case PrefsPage::Audio: return kPreferencesPage;
    case PrefsPage::Midi: return kMidiPage;
    case PrefsPage::Keys: return kKeysPage;
    case PrefsPage::None: break;
  }
  // Kinds 0 and 1 give the Tracker page; from 2 upwards the cursor is in a command column as far
  // as the manual is concerned.
  if (in.tracker) return in.tracker_column_kind <= 1 ? kTrackerPage : kCommandsPage;
  switch (in.middle) {
    case MiddlePage::ClipEditor:
    case MiddlePage::ClipList: return kClipsPage;
    case MiddlePage::Instrument: return in.signal_path ? kSignalPage : kInstrumentPage;
    case MiddlePage::LiveClips: return kFollowPage;
    case MiddlePage::SongSettings: return kSettingsPage;
    case MiddlePage::Capacity: return kCapsPage;
    case MiddlePage::Export: return kExportPage;
    case MiddlePage::Import: return kImportPage;
    case MiddlePage::None:
    case MiddlePage::Other: break;
  }
  return kDawPage;
}

bool main_window_rules(HelpState& s, bool& open, unsigned& last_context, bool help_key, unsigned now) {
  if (help_key) {
    open = !open;
    if (open) {
      // last_context still holds the previous frame's context here. If the context changed in this
      // very frame, the comparison below corrects the page at once.
      if (s.follow) s.page = last_context;
      // A request left over from before the window was opened would otherwise close it again a few
      // lines further down.
      s.close_requested = false;
      s.focus_search = true;
    }
  }
  // Stored even while the window is closed or Follow context is off, since draw_nav_column turns
  // to this page when the switch is flipped on.
  s.context_page = now;
  // Only a change of context turns the page. A page the user picked by hand therefore stays until
  // something else comes to the front.
  if (now != last_context) {
    last_context = now;
    if (open && s.follow) {
      s.page = now;
      s.repaint_help = true;
    }
  }
  if (!open) return false;
  // The request is used up here, so it closes the window once and does not act on the next
  // opening.
  if (s.close_requested) {
    s.close_requested = false;
    open = false;
    return false;
  }
  return true;
}

// The two locks are taken one after the other and never nested, so this cannot clash with the help
// window's frame, which holds the search lock while it takes the jump lock.
unsigned open_help_at(HelpState& s, bool& open, unsigned& last_context, unsigned page,
                      std::optional<unsigned> section, unsigned now) {
  {
    std::lock_guard lock(s.jump_lock);
    // State 1 makes the next draw scroll to the section; without a section, state 2 also cancels
    // any earlier jump or highlight.
    s.jump = section ? PendingJump{page, *section, 1} : PendingJump{page, 0, 2};
  }
  {
    std::lock_guard lock(s.search_lock);
    // Results are drawn in place of the page, so an active search would hide the page asked for.
    // The query text itself is kept.
    s.search.active = false;
  }
  s.page = page;
  s.close_requested = false;
  // A window that is already open keeps its keyboard focus where it is.
  if (!open) s.focus_search = true;
  // With the current context recorded as seen, the next main_window_rules finds no change and
  // leaves the requested page alone.
  last_context = now;
  open = true;
  return now;
}

unsigned open_error_help(HelpState& s, bool& open, unsigned& last_context, std::string_view code,
                         unsigned now) {
  return open_help_at(s, open, last_context, kErrorsPage, error_entry_section(code), now);
}

bool open_help_link(HelpState& s, bool& open, unsigned& last_context, std::string_view link, unsigned now) {
  const auto target = resolve_help_link(link);
  if (!target) return false;
  open_help_at(s, open, last_context, target->page, target->section, now);
  return true;
}

bool open_help_request(HelpState& s, bool& open, unsigned& last_context, std::string_view page,
                       std::string_view anchor, unsigned now) {
  // A status code is tried as an error entry before it is tried as an ordinary anchor; one without
  // an entry falls through to the link attempts below.
  if (page == pages()[kErrorsPage].file_name && !anchor.empty())
    if (const auto entry = error_entry_section(anchor)) {
      open_help_at(s, open, last_context, kErrorsPage, entry, now);
      return true;
    }
  // For example "settings.md" with "swing" is tried as "settings.md#swing". If
  // "export.md#no-such-anchor" does not resolve, the last attempt opens "export.md" alone. A
  // failed attempt changes nothing, so they can be chained.
  if (!anchor.empty() && open_help_link(s, open, last_context, std::string(page) + "#" + std::string(anchor), now))
    return true;
  return open_help_link(s, open, last_context, page, now);
}

MdStyle window_style(const deckwork::Theme& t) {
  MdStyle st;
  st.body = deckwork::prop_font(15.5f);
  st.mono = deckwork::mono_font(13.5f);
  st.heading = deckwork::prop_font(25.0f);
  // The bold font is looked up in the current ImGui context; without a context, or without a bold
  // font, st.bold keeps its default.
  if (ImGui::GetCurrentContext())
    if (auto b = deckwork::bold_font(ImGui::GetCurrentContext(), st.body.size)) st.bold = b->family;
  st.text = t.text;
  st.strong = t.text_strong;
  st.link = t.accent_hi;
  st.dim = t.text_dim;
  st.code_fill = t.widget;
  st.frame = t.border_hi;
  st.stripe = t.panel;
  st.rule = t.border;
  st.spacing = 9.0f;
  st.column_gap = 8.0f;
  return st;
}

namespace {

float body_height(const MdStyle& st) { return deckwork::measure_text("Ag", st.body).y; }

// The search field: the icon painted over the field's left margin.
void draw_search_field(const deckwork::Theme& theme, HelpState& s, SearchState& search, float width,
                       const MdStyle& st, BodyLayout& out) {
  const float a = std::round(body_height(st) * 0.8f);
  char buf[512];
  // At most 511 bytes are copied, which leaves room for the closing zero in the 512-byte buffer.
  const std::size_t n = std::min(search.query.size(), sizeof buf - 1);
  search.query.copy(buf, n);
  buf[n] = 0;
  // The left padding makes room for the icon. With a = 16 the icon covers 5 to 21 points from the
  // field's edge and the text starts at 26.
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(std::clamp(10.0f + a, -128.0f, 127.0f), 3.0f));
  ImGui::SetNextItemWidth(width);
  // Must come before the input field, as SetKeyboardFocusHere applies to the next item. The field
  // reports its activation later, so focus_given remembers that the focus came from here and not
  // from a click.
  if (s.focus_search) {
    s.focus_search = false;
    s.focus_given = true;
    ImGui::SetKeyboardFocusHere();
  }
  const bool changed = ImGui::InputTextWithHint("##help_search", "Search", buf, sizeof buf);
  // A click into the field counts as gaining it also where the opening's focus already holds it.
  const bool clicked = ImGui::IsItemHovered() && ImGui::IsMouseClicked(ImGuiMouseButton_Left);
  const bool gained = ImGui::IsItemActivated() || clicked;
  // The focus given on opening is no click back into the field: the page asked for stays in
  // front (a status code's entry, the page the window closed on), not an earlier search's list.
  const bool given = s.focus_given && !clicked;
  // Cleared after `given` was computed, so the activation caused by the opening is still
  // recognised in this frame and a later one counts as the user's.
  if (gained || ImGui::IsMouseClicked(ImGuiMouseButton_Left)) s.focus_given = false;
  ImGui::PopStyleVar();
  const ImRect field(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
  out.search_field = field;
  const ImVec2 c(field.Min.x + 5 + a / 2, (field.Min.y + field.Max.y) / 2);
  const ImRect icon(ImVec2(c.x - a / 2, c.y - a / 2), ImVec2(c.x + a / 2, c.y + a / 2));
  // The last argument is the icon's stroke of 2 units in its 24-unit box, scaled to side a: 2 * a
  // / 24 = a / 12.
  deckwork::svg_icon::paint(s.search_icon, deckwork::Painter::window(field.Min, field.Max), icon,
                            theme.text_dim, a / 12.0f);
  if (s.escape_frame) {
    // Escape has settled the search this frame; the field's own revert is not a new query.
  } else if (changed) {
    search.query = buf;
    // A query of nothing but blanks is kept as typed but shows the page, not a result list.
    search.active = !trim(search.query).empty();
  } else if (gained && !given && !trim(search.query).empty()) {
    // Coming back to a filled field brings its results back without any typing.
    search.active = true;
  }
}

const char kFollowHover[] = "Turn to the page for what you're working on";

// The Follow context row: the label (clickable) and the switch; gives the new value.
bool draw_follow_switch(const deckwork::Theme& theme, bool follow, BodyLayout& out) {
  const deckwork::FontId f = deckwork::prop_font(11);
  const ImVec2 size = deckwork::measure_text("Follow context", f);
  const float sw = deckwork::scaled(34), sh = deckwork::scaled(18);
  const ImVec2 at = ImGui::GetCursorScreenPos();
  // The row is as high as the taller of label and switch, and both are centred in it.
  const float h = std::max(sh, size.y);
  const ImRect label(ImVec2(at.x, at.y + (h - size.y) / 2), ImVec2(at.x + size.x, at.y + (h + size.y) / 2));
  const deckwork::Response lr = deckwork::interact(ImGui::GetID("follow_label"), label, deckwork::Sense::Click);
  deckwork::Painter::window(label.Min, label.Max).text(label.Min, deckwork::Anchor::LeftTop, "Follow context", f, theme.text_dim);
  if (lr.hovered) deckwork::tooltip(kFollowHover);
  ImGui::SetCursorScreenPos(ImVec2(at.x + size.x + ImGui::GetStyle().ItemSpacing.x, at.y + (h - sh) / 2));
  const deckwork::Response r = deckwork::Switch::show("help_follow", sw, sh, theme, follow);
  out.follow_switch = r.rect;
  if (r.hovered) deckwork::tooltip(kFollowHover);
  ImGui::SetCursorScreenPos(ImVec2(at.x, at.y + h));
  // ImGui counts a moved cursor towards the group's size only once an item follows, hence the
  // empty one.
  ImGui::Dummy(ImVec2(1, 0));
  // A click on either part flips the value once.
  return (r.clicked || lr.clicked) ? !follow : follow;
}

void draw_page_list(float width, float row_h, unsigned& page, SearchState& search, deckwork::FontId body,
                    Color32 text, BodyLayout& out) {
  // The gap of 3 is also part of the list height worked out in draw_nav_column; the two must
  // change together.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 3));
  for (unsigned i = 0; i < kPageCount; ++i) {
    // The rows share the label "##page", so the index is what keeps their ImGui ids apart.
    ImGui::PushID(int(i));
    // No row is shown as selected while search results cover the page.
    if (ImGui::Selectable("##page", i == page && !search.active, 0, ImVec2(width, row_h))) {
      page = i;
      search.active = false;
    }
    // Read straight after the Selectable, because GetItemRect describes the last item submitted.
    const ImRect row(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
    out.page_rows[i] = row;
    // The title is painted by the kit (so that it shows in a paint log), in the Body font.
    deckwork::Painter::window(row.Min, row.Max)
        .text(ImVec2(row.Min.x + ImGui::GetStyle().FramePadding.x, (row.Min.y + row.Max.y) / 2),
              deckwork::Anchor::LeftCenter, pages()[i].title, body, text);
    ImGui::PopID();
  }
  ImGui::PopStyleVar();
}

// The width fits the widest page title with its padding, the 118-point minimum and the Follow
// context row, whichever is largest. It is rounded up to whole points, so with titles of 100 and a
// padding of 4 the list asks for 108 and gets 118.
float nav_width(const MdStyle& st) {
  float titles = 0;
  for (const HelpPage& p : pages()) titles = std::max(titles, deckwork::measure_text(p.title, st.body).x);
  const ImGuiStyle& style = ImGui::GetStyle();
  const float list = std::max(titles + 2 * style.FramePadding.x, 118.0f);
  const float follow = deckwork::scaled(34) + style.ItemSpacing.x +
                       deckwork::measure_text("Follow context", deckwork::prop_font(11)).x;
  return std::ceil(std::max(list, follow));
}

void draw_nav_column(const deckwork::Theme& theme, HelpState& s, SearchState& search, unsigned& page,
                     const MdStyle& st, float height, BodyLayout& out) {
  const ImGuiStyle& style = ImGui::GetStyle();
  float c = nav_width(st);
  const float row_h = std::max({2 * style.FramePadding.y + body_height(st), 24.0f});
  const float bar = 6.0f, bar_inner = 4.0f;
  const ImVec2 at = ImGui::GetCursorScreenPos();
  ImGui::BeginGroup();
  draw_search_field(theme, s, search, c, st, out);
  ImGui::Dummy(ImVec2(1, 4 - style.ItemSpacing.y));
  const bool follow = draw_follow_switch(theme, s.follow, out);
  // Switching on turns to the current context at once instead of waiting for the next change.
  // Switching off leaves the page and the search as they are.
  if (follow != s.follow) {
    s.follow = follow;
    if (follow) {
      page = s.context_page;
      search.active = false;
    }
    s.repaint_help = true;
  }
  // The list gets what the search field and the switch leave of the height, and at least 1 point.
  const float list_h = std::max(height - (ImGui::GetCursorScreenPos().y - at.y), 1.0f);
  // 21 rows with 20 gaps between them: at a row height of 24 that is 21 * 27 - 3 = 564 points.
  const float need = 21 * (row_h + 3) - 3;
  // When the rows do not fit, the column grows by the 6-point bar and a 4-point margin, so the
  // rows themselves keep their width c.
  const float list_w = need > list_h ? c + bar + bar_inner : c;
  ImGui::PushStyleVar(ImGuiStyleVar_ScrollbarSize, bar);
  ImGui::BeginChild("help_nav", ImVec2(list_w, list_h), false);
  draw_page_list(c, row_h, page, search, st.body, theme.text, out);
  ImGui::EndChild();
  ImGui::PopStyleVar();
  ImGui::EndGroup();
  out.nav = ImRect(at, ImVec2(at.x + list_w, at.y + height));
  out.nav_width = list_w;
}

// How far a lit section's frame stands out around it.
constexpr float kLitMargin = 6.0f;

// Moves a window's scroll offset within this frame, the layout cursor with it.
void set_scroll_now(ImGuiWindow* w, float y) {
  // BeginChild has already placed the cursor using the old offset, so the layout positions move by
  // the same distance. Going from 100 to 140 gives d = -40 and shifts them up by 40.
  const float d = w->Scroll.y - y;
  w->Scroll.y = y;
  // FLT_MAX is ImGui's mark for "no scroll requested"; a leftover target would move the window
  // again at its next Begin.
  w->ScrollTarget.y = FLT_MAX;
  w->DC.CursorPos.y += d;
  w->DC.CursorStartPos.y += d;
  w->DC.CursorMaxPos.y += d;
  w->DC.CursorPosPrevLine.y += d;
  w->DC.IdealMaxPos.y += d;
}

// The page p in its scroll area, `w` wide, keeping the reading position across widths.
void draw_page_column(HelpState& s, unsigned& page, float w,
                      const MdStyle& st, BodyLayout& out) {
  // A copy, because a clicked link changes `page` at the end while the id, anchor and scroll slots
  // must stay those of the page drawn.
  const unsigned p = page;
  // The caller holds the search lock, so taking anchors, viewer and then jump keeps the order laid
  // down in the header.
  std::lock_guard anchors(s.anchors_lock);
  std::lock_guard viewer(s.viewer_lock);
  const PageLayout& pl = page_layout(s.page_cache, s.viewer_cache, p, w, st);
  // An id per page gives each page its own ImGui child, and with it its own scroll offset.
  const std::string id = "help_page_" + std::to_string(p);
  ImGui::BeginChild(id.c_str(), ImVec2(0, 0), false);
  ImGuiWindow* win = ImGui::GetCurrentWindow();
  const float view_h = win->InnerRect.GetHeight();
  const float max_scroll = std::max(pl.layout.height - view_h, 0.0f);
  std::optional<ReadingAnchor>& anchor = s.anchors[p];
  std::lock_guard jl(s.jump_lock);
  const bool jump_here = s.jump.state == 1 && s.jump.page == p;
  // A pending jump to this page wins over the reading position, since both would set the scroll.
  if (anchor && anchor->width != w && !jump_here) {
    // The width changed: bring the row that stood at the top back to where it stood.
    if (auto y = locate_anchor(*anchor, pl.layout.pieces, pl.blocks))
      set_scroll_now(win, std::clamp(*y - anchor->row_offset, 0.0f, max_scroll));
  }
  if (jump_here && s.jump.section < pl.blocks.size()) {
    // The smallest scroll that shows the section with its lit frame (6 points around it) and a
    // little beyond, so that its end reads as its end; a section taller than the view starts at
    // the top.
    const float margin = kLitMargin + 3;
    const ImRect& b = pl.blocks[s.jump.section];
    float y = win->Scroll.y;
    // With a view of 500 at scroll 0 and a block from 600 to 700, its end plus the margin of 9
    // lies at 709, so the page scrolls to 209. If the page ends at 700 the offset stops at 200.
    if (b.Min.y - margin < y || b.GetHeight() + 2 * margin > view_h)
      y = b.Min.y - margin;
    else if (b.Max.y + margin > y + view_h)
      y = std::min(b.Max.y + margin - view_h, std::max(max_scroll, b.Max.y - view_h));
    // Only the lower bound bites: a block at the very top asks for -9 and gets 0.
    set_scroll_now(win, std::clamp(y, 0.0f, std::max(max_scroll, y)));
    // State 0 keeps the highlight but not the scrolling, so the user can scroll away from the
    // section afterwards.
    s.jump.state = 0;
  }
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  const ImRect area(origin, ImVec2(origin.x + w, origin.y + std::max(pl.layout.height, 1.0f)));
  // Drawn before show_layout, so that the text lies on top of the tint.
  if (s.jump.state != 2 && s.jump.page == p && s.jump.section < pl.blocks.size()) {
    const ImRect& b = pl.blocks[s.jump.section];
    deckwork::Painter::window(win->ClipRect.Min, win->ClipRect.Max)
        .rect_filled(ImVec2(origin.x + b.Min.x - kLitMargin, origin.y + b.Min.y - kLitMargin),
                     ImVec2(origin.x + b.Max.x + kLitMargin, origin.y + b.Max.y + kLitMargin),
                     deckwork::Rounding::all(4), Color32::premultiplied(7, 16, 25, 36));
  }
  // The layout is painted at absolute positions, so its full height is reserved here to give the
  // child its scroll range.
  ImGui::ItemSize(area.GetSize());
  const ImRect shown(ImVec2(area.Min.x, std::max(area.Min.y, win->ClipRect.Min.y)),
                     ImVec2(area.Max.x, std::min(area.Max.y, win->ClipRect.Max.y)));
  const ShowResult r = show_layout(pl.layout, origin, ImGui::GetID("page"), shown, s.viewer_cache);
  out.blocks.clear();
  for (const ImRect& b : pl.blocks)
    out.blocks.push_back(ImRect(ImVec2(origin.x + b.Min.x, origin.y + b.Min.y), ImVec2(origin.x + b.Max.x, origin.y + b.Max.y)));
  // Recorded after any scroll change and with the width in use, so the next frame at the same
  // width has nothing to restore.
  anchor = record_reading_anchor(pl.layout.pieces, pl.blocks, win->Scroll.y, w);
  s.scroll[p] = win->Scroll.y;
  ImGui::EndChild();
  // The old page is already painted, so the new one appears in the next frame; repaint_help asks
  // for it. The jump lock is still held, and a link that does not resolve is ignored.
  if (r.link) {
    if (auto t = resolve_help_link(*r.link)) {
      page = t->page;
      s.jump = t->section ? PendingJump{t->page, *t->section, 1} : PendingJump{t->page, 0, 2};
      s.repaint_help = true;
    }
  }
}

}  // namespace

const BodyLayout& last_body_layout(const HelpState& s) { return s.drawn; }

void draw_window_body(const deckwork::Theme& theme, HelpState& s, SearchState& search, unsigned& page) {
  const MdStyle st = window_style(theme);
  BodyLayout& out = s.drawn;
  // Only a search frame fills the hits, so they are emptied here for page frames. The block
  // rectangles are refreshed by draw_page_column and stay those of the last page while results are
  // shown.
  out.hits.clear();
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const ImVec2 avail = ImGui::GetContentRegionAvail();
  draw_nav_column(theme, s, search, page, st, avail.y, out);
  // The half point centres the 1-point line on one pixel column: left edge 14, column 118 and
  // spacing 8 give 140.5, a line from 140 to 141.
  const float sep_x = std::round(at.x + out.nav_width + ImGui::GetStyle().ItemSpacing.x) + 0.5f;
  ImGuiWindow* win = ImGui::GetCurrentWindow();
  deckwork::Painter::window(win->ClipRect.Min, win->ClipRect.Max)
      .line(ImVec2(sep_x, at.y), ImVec2(sep_x, at.y + avail.y), 1.0f, theme.border);
  const float content_x = sep_x + 0.5f + ImGui::GetStyle().ItemSpacing.x;
  ImGui::SetCursorScreenPos(ImVec2(content_x, at.y));
  const float remaining = at.x + avail.x - content_x;
  // 24 points stay free at the right. In a narrow window the width stops at 240 and the child cuts
  // off what sticks out.
  const float w = std::max(remaining - 24.0f, 240.0f);
  out.content = ImRect(ImVec2(content_x, at.y), ImVec2(content_x + std::max(remaining, 0.0f), at.y + avail.y));
  out.content_width = w;
  // Tested after the navigation column has run, so a page picked or a query typed there takes
  // effect in this frame.
  if (search.active) {
    ImGui::BeginChild("help_search", ImVec2(std::max(remaining, 1.0f), avail.y), false);
    const auto clicked = draw_search_results(theme, st, search, w, &out.hits);
    ImGui::EndChild();
    if (clicked) {
      page = clicked->page;
      search.active = false;
      std::lock_guard jl(s.jump_lock);
      s.jump = PendingJump{clicked->page, clicked->section, 1};
      s.repaint_help = true;
    }
  } else {
    // This child has no scroll bar of its own; the page's child inside it does the scrolling.
    ImGui::BeginChild("help_content", ImVec2(std::max(remaining, 1.0f), avail.y), false, ImGuiWindowFlags_NoScrollbar);
    draw_page_column(s, page, w, st, out);
    ImGui::EndChild();
  }
  s.last_width = w;
}

void viewport_body(deckwork::Ui& ui, HelpState& s, const deckwork::Theme& theme, const ViewportInput& input) {
  ImGuiContext* ctx = ui.context();
  deckwork::apply_theme(ctx, theme);
  const ImGuiIO& io = ImGui::GetIO();
  bool escape = false;
  // Key repeats are skipped, as holding Escape would otherwise clear the search and then close the
  // window too.
  for (const deckwork::KeyPress& k : ui.kit().input.presses)
    if (k.key == SDLK_ESCAPE && !k.repeat) escape = true;
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(io.DisplaySize);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(14, 14));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8, 9));
  ImGui::PushStyleColor(ImGuiCol_WindowBg, ImVec4(0, 0, 0, 0));
  ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
  ImGui::PushStyleColor(ImGuiCol_Text, ImGui::ColorConvertU32ToFloat4(theme.text.to_imgui()));
  ImGui::Begin("morvane_help", nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus |
                   ImGuiWindowFlags_NoScrollWithMouse);
  deckwork::Painter::window(ImVec2(0, 0), io.DisplaySize).rect_filled(ImVec2(0, 0), io.DisplaySize, {}, theme.bg);
  const deckwork::FontUse button = deckwork::font_use(deckwork::prop_font(15));
  if (button.font) ImGui::PushFont(button.font);
  // Keeps the page within the table of pages, whatever the state holds.
  unsigned p = std::min(s.page, unsigned(kPageCount - 1));
  {
    std::lock_guard jl(s.jump_lock);
    // A highlight or pending scroll ends as soon as another page is shown, however the page was
    // changed.
    if (s.jump.state != 2 && s.jump.page != p) s.jump.state = 2;
  }
  // Set before the body is drawn, because draw_search_field uses it to ignore the text field's own
  // reaction to Escape.
  s.escape_frame = escape;
  {
    std::lock_guard sl(s.search_lock);
    // Escape is weighed first: with an active search it only empties that search, even if the
    // close button is used in the same frame.
    if (escape) {
      if (s.search.active) {
        s.search.query.clear();
        s.search.active = false;
      } else {
        s.close_requested = true;
        s.repaint_main = true;
      }
    } else if (input.close_button || input.help_key) {
      s.close_requested = true;
      s.repaint_main = true;
    }
    draw_window_body(theme, s, s.search, p);
    // A page changed by the body drops a highlight meant for another page on the next frame.
    s.page = p;
  }
  if (button.font) ImGui::PopFont();
  ImGui::End();
  ImGui::PopStyleColor(3);
  ImGui::PopStyleVar(3);
}

}  // namespace help
