// The About window's sizing, pages and body.
#include "app/windows/about_window.h"

#include "app/windows/dialog_kit.h"
#include "app/windows/popups.h"

#include "deckwork/controls/switch.h"
#include "deckwork/interact.h"
#include "deckwork/kit.h"
#include "deckwork/painter.h"

#include <SDL.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <optional>

extern "C" {
extern const unsigned char morvane_gpl2_txt[], morvane_gpl2_txt_end[];
extern const unsigned char morvane_other_licences_txt[], morvane_other_licences_txt_end[];
}

namespace app {

// Per process, not per App: the system's browser, which every window opens links in (a test
// puts a recorder in its place and back).
UrlOpener& url_opener() {
  static UrlOpener open = [](const std::string& url) {
    if (SDL_OpenURL(url.c_str()) != 0) std::fprintf(stderr, "about: %s was not opened: %s\n", url.c_str(), SDL_GetError());
  };
  return open;
}

using deckwork::Anchor;
using deckwork::Painter;

namespace {

constexpr float kTextColumn = 520, kColumnGap = 18;

float round32(float v) { return std::round(v * 32) / 32; }

struct LinkMenu {
  std::string address;
  ImVec2 at;
  bool fresh = true;
};

// A link: its text in the accent colour, underlined while hovered; a click opens it in the
// browser, a right-click opens its "Copy link" menu. The address goes under its lead where the
// two do not fit in `width` side by side.
float link_row(const Painter& p, ImVec2 at, float width, const char* lead, const char* address,
               const deckwork::Theme& t) {
  const float left = at.x;
  const deckwork::FontId font = deckwork::prop_font(11.5f);
  // The program's font has no heart: a lead of "♥ ..." gets one drawn before its text.
  constexpr std::string_view kHeart = "\xE2\x99\xA5 ";
  std::string_view text = lead;
  if (text.starts_with(kHeart)) {
    text.remove_prefix(kHeart.size());
    const float h = deckwork::measure_text("Ag", font).y, r = h * 0.16f;
    const ImVec2 c(at.x + 2 * r, at.y + h * 0.42f);
    p.circle_filled(ImVec2(c.x - r * 0.95f, c.y), r, t.warn);
    p.circle_filled(ImVec2(c.x + r * 0.95f, c.y), r, t.warn);
    const ImVec2 tri[3] = {ImVec2(c.x - 2 * r, c.y + r * 0.3f), ImVec2(c.x + 2 * r, c.y + r * 0.3f),
                           ImVec2(c.x, c.y + 2.3f * r)};
    p.convex_fill(tri, t.warn);
    at.x += 4 * r + deckwork::measure_text(" ", font).x;
  }
  const ImRect l = p.text(at, Anchor::LeftTop, text, font, t.text);
  const ImVec2 ts = deckwork::measure_text(address, font);
  const ImVec2 a = l.Max.x + ts.x - left > width ? ImVec2(left, l.Max.y) : ImVec2(l.Max.x, at.y);
  const ImRect r(a, ImVec2(a.x + ts.x, a.y + ts.y));
  const deckwork::Response resp = deckwork::interact(ImGui::GetID(address), r, deckwork::Sense::Click);
  p.text(r.Min, Anchor::LeftTop, address, font, t.accent_hi);
  if (resp.hovered) {
    p.line(ImVec2(r.Min.x, r.Max.y), r.Max, 1, t.accent_hi);
    deckwork::kit().cursor = deckwork::CursorShape::PointingHand;
  }
  if (resp.clicked) url_opener()(address);
  if (resp.secondary_clicked)
    deckwork::kit().temp.insert(ImHashStr("about_link_menu"), LinkMenu{address, ImGui::GetIO().MousePos, true});
  return r.Max.y;
}

// A painter of the current window clipped to [min, max] within `view`.
Painter in_view(const ImRect& view, ImVec2 min, ImVec2 max) {
  return Painter::window(ImMax(min, view.Min), ImMin(max, view.Max));
}

float about_credits(ImVec2 at, float width, const deckwork::Theme& t, const ImRect& view) {
  const Painter p = in_view(view, ImVec2(at.x - 2, at.y - 2), ImVec2(at.x + width + 2, at.y + 4000));
  const deckwork::FontId body = deckwork::prop_font(11.5f), role = deckwork::prop_font(11);
  const float gap = round32(deckwork::scaled(14) + 6);
  float y = wrapped_text(p, at, width,
                    "With thanks to the trackers this program draws on, GoatTracker, SID Factory II and "
                    "SID-Wizard, and to their authors.",
                    body, t.text);
  y += gap;
  static constexpr std::pair<const char*, const char*> kGroups[] = {
      {"Program and player", "The Morvane developers"},
      {"Chip and CPU emulation", "The Morvane developers"},
      {"Design", "The Morvane developers"},
      {"Manual", "The Morvane developers and its readers"},
      {"Testing", "Everyone who sent a song that did not play"},
  };
  for (size_t i = 0; i < std::size(kGroups); ++i) {
    if (i) y += 6;
    y = p.text(ImVec2(at.x, y), Anchor::LeftTop, kGroups[i].first, role, t.text_dim).Max.y;
    y = wrapped_text(p, ImVec2(at.x, y), width, kGroups[i].second, body, t.text);
  }
  y += gap;
  y = wrapped_text(p, ImVec2(at.x, y), width, "And thanks to everyone who makes music on the SID today.", body, t.text);
  y += gap;
  y = link_row(p, ImVec2(at.x, y), width, "HOME PAGE: ", kHomePage, t);
  y = link_row(p, ImVec2(at.x, y), width, "HELP & COMMUNITY: ", kCommunityPage, t);
  y = link_row(p, ImVec2(at.x, y), width, "\xE2\x99\xA5 DONATE: ", kDonatePage, t);
  y += gap;
  y = wrapped_text(p, ImVec2(at.x, y), width,
              "The chip emulation is modelled on the published measurements and analyses of the SID chip's "
              "oscillators, envelopes, filter and mixer.",
              body, t.text);
  return y;
}

// The rows of a page's lines in `font` at `width`: a line wider than that wraps at its spaces
// (within a word wider than a row, where the row is full), a rule of dashes is shortened to the
// row. Kept while the page, the width and the font stay.
const std::vector<std::string_view>& license_rows(uint32_t page, float width, deckwork::FontId font) {
  struct Rows {
    uint32_t page = 0;
    float width = 0, em = 0;
    std::vector<std::string_view> rows;
  };
  const float em = deckwork::measure_text("M", font).x;
  const ImGuiID key = ImHashStr("about_license_rows");
  if (Rows* r = deckwork::kit().temp.get<Rows>(key); r && r->page == page && r->width == width && r->em == em)
    return r->rows;
  Rows r{page, width, em, {}};
  const auto wide = [&](std::string_view s) { return deckwork::measure_text(s, font).x > width; };
  const auto next_char = [](std::string_view s, size_t i) {
    for (++i; i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80;) ++i;
    return i;
  };
  for (std::string_view line :
       page == 1 ? text_lines(license_notice(), gpl2_text()) : text_lines(other_licences_text())) {
    while (!line.empty() && line.back() == ' ' && wide(line)) line.remove_suffix(1);
    // A rule of dashes stays one row: as many dashes as the row takes.
    if (wide(line) && line.find_first_not_of('-') == std::string_view::npos)
      while (line.size() > 1 && wide(line)) line.remove_suffix(1);
    while (wide(line)) {
      size_t cut = 0;  // the last space, after a word, before which the line still fits
      for (size_t sp = line.find(' '); sp != std::string_view::npos && !wide(line.substr(0, sp));
           sp = line.find(' ', sp + 1))
        if (sp > 0 && line[sp - 1] != ' ') cut = sp;
      if (cut > 0) {
        r.rows.push_back(line.substr(0, cut));
        line.remove_prefix(line.find_first_not_of(' ', cut));  // a word follows: the line ends in one
        continue;
      }
      cut = next_char(line, 0);
      while (cut < line.size() && !wide(line.substr(0, next_char(line, cut)))) cut = next_char(line, cut);
      r.rows.push_back(line.substr(0, cut));
      line.remove_prefix(cut);
    }
    r.rows.push_back(line);
  }
  deckwork::kit().temp.insert(key, std::move(r));
  return deckwork::kit().temp.get<Rows>(key)->rows;
}

float license_text_view(ImVec2 at, float width, float height, uint32_t page, const deckwork::Theme& t,
                        const ImRect& view) {
  const deckwork::FontId font = deckwork::mono_font(10.5f);
  const std::vector<std::string_view>& lines =
      license_rows(page, width - ImGui::GetStyle().ScrollbarSize, font);
  const float spacing = ImGui::GetStyle().ItemSpacing.y;
  const float row_h = deckwork::measure_text("Ag", font).y + spacing;
  ImGui::SetCursorScreenPos(at);
  ImGui::BeginChild("license_text", ImVec2(width, height), false);
  const float top = ImGui::GetScrollY();
  const ImVec2 origin(ImGui::GetCursorScreenPos().x, ImGui::GetCursorScreenPos().y);
  const RowSpan rows = visible_rows(top, top + height, row_h, lines.size());
  const ImVec2 wmin = ImGui::GetWindowPos();
  const Painter p = in_view(view, wmin, ImVec2(wmin.x + width, wmin.y + height));
  for (size_t i = rows.first; i < rows.last; ++i)
    p.text(ImVec2(origin.x, origin.y + float(i) * row_h), Anchor::LeftTop, lines[i], font, t.text);
  ImGui::Dummy(ImVec2(width - ImGui::GetStyle().ScrollbarSize,
                      std::max(0.0f, row_h * float(lines.size()) - spacing)));
  ImGui::EndChild();
  return at.y + height;
}

// The row's two columns in a screen area `room_w` points wide: side by side where the left one
// (at least the logo's width and `left_min`) and the text column fit, else the text column under
// the left one, both as wide as the area allows (at most the text column's full width).
struct AboutColumns {
  bool stacked = false;
  float left_w = 0, text_w = 0, body_w = 0;
};
AboutColumns about_columns(const AboutSizing& s, float left_min, float room_w) {
  AboutColumns c;
  c.left_w = std::max(s.logo_w, left_min);
  const float G = deckwork::scaled(kColumnGap);
  if (c.left_w + G + s.text_w <= room_w + 0.01f) {
    c.text_w = s.text_w;
    c.body_w = std::max(s.body_w, c.left_w + G + c.text_w);
    return c;
  }
  c.stacked = true;
  c.text_w = c.left_w = std::max(c.left_w, std::min(deckwork::scaled(kTextColumn), room_w));
  c.body_w = c.text_w;
  return c;
}

}  // namespace

AboutSizing about_sizing(float screen_w, float margin, float ppp) {
  AboutSizing s;
  const float W = deckwork::scaled(kTextColumn), G = deckwork::scaled(kColumnGap);
  const float available = screen_w - 2 * (margin + 8) - G;
  const int upper = int(std::floor(2 * deckwork::scaled(1) * ppp));
  const double first = std::floor(double(available - W) * ppp / 320);
  int k = std::isnan(first) ? upper : int(std::clamp(first, -1e6, 1e6));
  k = std::max(1, std::min(k, upper));
  s.k = k;
  s.logo_w = 320.0f * float(k) / ppp;
  s.logo_h = 200.0f * float(k) / ppp;
  s.text_w = std::max(W / 2, std::min(W, available - s.logo_w));
  s.body_w = s.text_w + G + s.logo_w;
  return s;
}

std::string_view license_notice() {
  // Nine lines: five of text, a blank line, a rule and two blank lines.
  static constexpr std::string_view kNotice =
      "Morvane is free software: you can redistribute it and/or modify it under the terms\r\n"
      "of the GNU General Public License as published by the Free Software Foundation,\r\n"
      "version 2. It is distributed in the hope that it will be useful, but WITHOUT ANY\r\n"
      "WARRANTY; without even the implied warranty of MERCHANTABILITY or FITNESS FOR A\r\n"
      "PARTICULAR PURPOSE. The builds for every system are under the same licence.\r\n"
      "\r\n"
      "-----------------------------------------------------------------------------\r\n"
      "\r\n"
      "\r\n";
  return kNotice;
}

std::string_view gpl2_text() {
  return {reinterpret_cast<const char*>(morvane_gpl2_txt), size_t(morvane_gpl2_txt_end - morvane_gpl2_txt)};
}

std::string_view other_licences_text() {
  return {reinterpret_cast<const char*>(morvane_other_licences_txt),
          size_t(morvane_other_licences_txt_end - morvane_other_licences_txt)};
}

std::vector<std::string_view> text_lines(std::string_view first, std::string_view second) {
  std::vector<std::string_view> out;
  for (std::string_view text : {first, second}) {
    size_t i = 0;
    while (i < text.size()) {
      size_t j = text.find('\n', i);
      const bool last = j == std::string_view::npos;
      if (last) j = text.size();
      std::string_view line = text.substr(i, j - i);
      if (!last && !line.empty() && line.back() == '\r') line.remove_suffix(1);
      out.push_back(line);
      i = j + 1;
    }
  }
  return out;
}

RowSpan visible_rows(float top, float bottom, float row_h, size_t count) {
  if (!(row_h > 0) || count == 0) return {};
  const double f = std::floor(std::max(0.0f, top) / row_h), l = std::ceil(std::max(0.0f, bottom) / row_h) + 1;
  RowSpan r;
  r.first = size_t(std::min(f, double(count)));
  r.last = size_t(std::min(l, double(count)));
  return r;
}

ImVec2 about_window(float margin, uint32_t& page, const deckwork::Theme& t, const AboutLogo& logo,
                    float& about_height, bool& open) {
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  const float ppp = std::max(0.25f, deckwork::kit().pixels_per_point);
  const AboutSizing s = about_sizing(vp->Size.x, margin, ppp);
  const float G = deckwork::scaled(kColumnGap);
  // The body's room on the screen, as the box leaves 8 points beyond its margin on each side.
  const ImVec2 room(vp->Size.x - 2 * (margin + 8), vp->Size.y - 2 * (margin + 8));

  // The page switch.
  size_t selected = std::min<uint32_t>(page, 2);
  deckwork::Segmented sw{selected, {kAboutPages[0], kAboutPages[1], kAboutPages[2]}, {}, {}, 18};
  sw.show("about_page_switch", t);
  page = uint32_t(selected);
  const float close_h = deckwork::scaled(26);

  // The row as high as it was in the last frame (each page its own). Where it does not fit
  // between the switch and the Close row, the spaces above and below it give way, down to the
  // columns' gap each, and then the row scrolls.
  struct RowHeights {
    float of[3] = {0, 0, 0};
  };
  const ImGuiID heights_key = ImHashStr("about_row_heights");
  RowHeights* heights = deckwork::kit().temp.get<RowHeights>(heights_key);
  const float needed = heights ? heights->of[page] : 0;
  const float free = room.y - (ImGui::GetItemRectMax().y - at.y) - close_h;
  float top_gap = round32(deckwork::scaled(75)), close_gap = round32(deckwork::scaled(44));
  if (needed + top_gap + close_gap > free) {
    const float spaces = std::max(2 * G, free - needed);
    close_gap = std::max(G, close_gap * spaces / (top_gap + close_gap));
    top_gap = spaces - close_gap;
  }
  float y = ImGui::GetItemRectMax().y + top_gap;
  const float row_room = std::max(deckwork::scaled(60), free - top_gap - close_gap);
  const bool scroll = needed > row_room + 0.5f;
  const float scrollbar = scroll ? ImGui::GetStyle().ScrollbarSize : 0;

  const deckwork::FontId name_font = deckwork::prop_font(24), line_font = deckwork::prop_font(11.5f);
  const AboutColumns c = about_columns(s, deckwork::measure_text("Morvane", name_font).x, room.x - scrollbar);
  ImVec2 origin(at.x, y);
  ImRect view(ImVec2(-FLT_MAX, -FLT_MAX), ImVec2(FLT_MAX, FLT_MAX));
  if (scroll) {
    ImGui::SetCursorScreenPos(origin);
    ImGui::BeginChild("about_row", ImVec2(c.body_w + scrollbar, row_room), false);
    origin = ImGui::GetCursorScreenPos();
    const ImVec2 w = ImGui::GetWindowPos();
    view = ImRect(w, ImVec2(w.x + c.body_w + scrollbar, w.y + row_room));
  }

  // The left column: name, author line, logo and its credit.
  const float left_x = origin.x;
  const Painter p = in_view(view, ImVec2(at.x - 2, at.y - 2), ImVec2(at.x + c.body_w + 4000, at.y + 4000));
  float ly = p.text(origin, Anchor::LeftTop, "Morvane", name_font, t.text).Max.y;
  ly = wrapped_text(p, ImVec2(left_x, ly), c.left_w, "A SID music editor by the Morvane developers",
                    line_font, t.text);
  ly += round32(deckwork::scaled(4));
  if (logo.texture && logo.width > 0 && logo.height > 0) {
    // On whole physical pixels.
    const ImVec2 a(std::round(left_x * ppp) / ppp, std::round(ly * ppp) / ppp);
    const ImVec2 b(a.x + s.logo_w, a.y + s.logo_h);
    const float u = 320.0f / float(logo.width), v = 200.0f / float(logo.height);
    p.list()->AddImage(logo.texture, a, b, ImVec2(0.5f - u, 0.5f - v), ImVec2(0.5f + u, 0.5f + v));
    ly = b.y;
  }
  ly = wrapped_text(p, ImVec2(left_x, ly), c.left_w,
                    "Logo: a C64 screen in the machine's own sixteen colours", line_font, t.text);

  // The right column, or the one under the left: the page.
  const ImVec2 page_at = c.stacked ? ImVec2(left_x, ly + G) : ImVec2(left_x + c.left_w + G, origin.y);
  float ry = page_at.y;
  if (page == 0) {
    ry = about_credits(page_at, c.text_w, t, view);
  } else {
    const float h = std::min(std::max(about_height, ly - origin.y), row_room);
    ry = license_text_view(page_at, c.text_w, h, page, t, view);
  }
  const float content_h = std::max(ly, ry) - origin.y;
  if (scroll) {
    ImGui::SetCursorScreenPos(origin);
    ImGui::Dummy(ImVec2(c.body_w, content_h));
    ImGui::EndChild();
  }
  if (!heights) {
    deckwork::kit().temp.insert(heights_key, RowHeights{});
    heights = deckwork::kit().temp.get<RowHeights>(heights_key);
  }
  if (std::abs(heights->of[page] - content_h) > 0.5f) deckwork::kit().repaint = true;
  heights->of[page] = content_h;
  const float row_h = scroll ? row_room : content_h;
  if (page == 0) about_height = row_h;
  y += row_h + close_gap;
  float x = 0;
  if (dialog_button("about_close", "Close", ImVec2(at.x, y), t, x)) open = false;
  y += close_h;

  // A link's "Copy link" menu, while open.
  const ImGuiID menu_key = ImHashStr("about_link_menu");
  if (LinkMenu* m = deckwork::kit().temp.get<LinkMenu>(menu_key)) {
    begin_popup_area("about_link_menu", m->at, t);
    ImVec2 size;
    const bool copied = copy_link_menu(m->address, t, size);
    const bool fresh = std::exchange(m->fresh, false);
    if (end_popup_area(size, copied, fresh)) deckwork::kit().temp.remove(menu_key);
  }
  ImGui::SetCursorScreenPos(ImVec2(at.x, y));
  return ImVec2(c.body_w + scrollbar, y - at.y);
}

}  // namespace app
