// The Capacity and Import tabs' frame and the Capacity page.
#include "caps_page.h"

#include <algorithm>
#include <cmath>

#include "page_widgets.h"
#include "settings_kit.h"

#include "sidcore/store/image_backend.h"
#include "sidcore/store/lib.h"
#include "sidcore/store/republish.h"

#include "deckwork/kit.h"
#include "deckwork/painter.h"

namespace pages {

namespace {

using deckwork::Color32;
using deckwork::scaled;

std::string hex2(unsigned v) { return strf("%02X", v & 0xFFu); }

void caps_line(CapsPageState& st, const std::string& text, float points, Color32 c) {
  text_sized(text, points, c, true);
  st.lines.emplace_back(text, c);
}

uint64_t shown_cap(const pack3::CapacityEntry& e) { return commands_budget(e) ? 255 : e.cap; }

// The bar of one table: the track, the fill (the commands budget's past 64 fainter) and its 64 mark.
void caps_bar(const pack3::CapacityEntry& e, const deckwork::Theme& theme) {
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const ImVec2 size(160, 10);
  ImGui::Dummy(size);
  const deckwork::Painter p = deckwork::Painter::window(at, ImVec2(at.x + size.x, at.y + size.y));
  p.rect_filled(at, ImVec2(at.x + size.x, at.y + size.y), deckwork::Rounding::all(2), theme.inset);
  const double cap = double(std::max<uint64_t>(shown_cap(e), 1));
  const float f = float(std::min(1.0, double(e.used) / cap));
  const Color32 bar = over_cap(e) ? kErrorRed : e.soft ? theme.text_dim : theme.accent;
  const bool budget = commands_budget(e);
  const float mark = float(64.0 / cap);
  if (budget && f > mark) {
    auto faint = [](uint8_t ch) { return uint8_t(std::lround(ch * 0.45)); };
    p.rect_filled(at, ImVec2(at.x + size.x * f, at.y + size.y), deckwork::Rounding::all(2),
                  Color32::premultiplied(faint(bar.r), faint(bar.g), faint(bar.b), faint(bar.a)));
    p.rect_filled(at, ImVec2(at.x + size.x * mark, at.y + size.y), deckwork::Rounding{2, 0, 0, 2}, bar);
  } else if (f > 0) {
    p.rect_filled(at, ImVec2(at.x + size.x * f, at.y + size.y), deckwork::Rounding::all(2), bar);
  }
  if (budget) p.line(ImVec2(at.x + size.x * mark, at.y), ImVec2(at.x + size.x * mark, at.y + size.y), 1, theme.text);
}

// The instrument numbers and names of the owners of a placement.
std::vector<std::string> owner_labels(const std::vector<uint8_t>& owners) {
  return lib::with_song([&](const Song* s) {
    std::vector<std::string> out;
    for (uint8_t o : owners) {
      std::string l = hex2(o);
      if (s && o < s->names.size() && !s->names[o].empty()) l += " " + s->names[o];
      out.push_back(std::move(l));
    }
    return out;
  });
}

void fill_section(CapsPageState& st, const pack3::CapacityEntry& e, const deckwork::Theme& theme) {
  const bool program = std::any_of(e.details.begin(), e.details.end(),
                                   [](const pack3::CapacityDetail& d) { return d.placement.has_value(); });
  const std::string title = program ? "What fills `" + e.name + "`" : "What fills " + e.name;
  section_header(theme, title,
                 program ? "Biggest first. A program is stored ONCE however many instruments play it, so a row listing "
                           "several is one shared program and shortening it frees its rows once."
                         : "");
  st.lines.emplace_back(title, theme.text);
  if (e.details.empty()) {
    const char* empty = e.used == 0             ? "Nothing in this table."
                        : e.name == "vib page 2" ? "The fused glides fill this page, placed apart from every instrument "
                                                   "and command, so nothing here refers to them."
                        : e.name == "records"
                            ? "A record for every instrument the song plays or auditions, and one for each command "
                              "folded into an instrument. It is a budget the packing is built around, reported and "
                              "never refused."
                            : "This table has no breakdown.";
    caps_line(st, empty, scaled(11), theme.text_dim);
    return;
  }
  // The row past the cap, when the table is over it.
  const bool has_past = over_cap(e);
  const uint64_t past = e.cap + 1;
  if (!program) {
    for (const pack3::CapacityDetail& d : e.details) caps_fill_entry(st, d.text, theme.text, {}, theme);
    return;
  }
  std::vector<const pack3::PlacementRow*> spans;
  for (const pack3::CapacityDetail& d : e.details)
    if (d.placement) spans.push_back(&*d.placement);
  // Biggest first; of equal length the smaller start first.
  std::stable_sort(spans.begin(), spans.end(), [](const pack3::PlacementRow* a, const pack3::PlacementRow* b) {
    return a->length != b->length ? a->length > b->length : a->start < b->start;
  });
  for (const pack3::PlacementRow* s : spans) {
    const double share = double(s->length) * 100.0 / double(std::max<uint64_t>(e.used, 1));
    const std::string range = strf("%llu-%llu", (unsigned long long)s->start,
                                   (unsigned long long)(s->start + s->length - (s->length ? 1 : 0)));
    const std::string caption = strf("%4llu %9s %3.0f%%", (unsigned long long)s->length, range.c_str(), share);
    const bool marked = has_past && s->start <= past && past < s->start + s->length;
    std::vector<std::string> owners = owner_labels(s->owners);
    if (owners.empty()) owners.push_back("placed by a command");
    caps_fill_entry(st, caption, marked ? kErrorRed : theme.text, owners, theme);
  }
}

}  // namespace

// ---- The tab frame ------------------------------------------------------------------------

Color32 close_button_fill(Color32 alert, bool hovered) {
  if (!hovered) return alert;
  auto lift = [](uint8_t ch) { return uint8_t(std::clamp(ch * 1.35 + 0.5, 0.0, 255.0)); };
  return Color32::rgb(lift(alert.r), lift(alert.g), lift(alert.b));
}

float caps_column_width(float area_width) { return std::max(240.0f, area_width - 64.0f); }

bool draw_tab_frame(const TabFrameTexts& texts, const deckwork::Theme& theme, const ImRect& area,
                    const std::function<void()>& body, ImRect* close_rect) {
  const float header = scaled(24);
  ImGui::GetWindowDrawList()->AddRectFilled(area.Min, ImVec2(area.Max.x, area.Min.y + header), theme.panel.to_imgui());
  const deckwork::Painter p = deckwork::Painter::window(area.Min, area.Max);
  p.text(ImVec2(area.Min.x + 12, area.Min.y + header / 2), deckwork::Anchor::LeftCenter, texts.title,
         deckwork::prop_font(scaled(14)), theme.text);
  // The content starts under the strip.
  ImGui::SetCursorScreenPos(ImVec2(area.Min.x, area.Min.y + std::round(header * 32) / 32));
  ImGui::BeginChild(texts.scroll_id, ImVec2(area.GetWidth(), area.Max.y - ImGui::GetCursorScreenPos().y), false);
  ImGui::Dummy(ImVec2(0, 6));
  ImGui::Indent(12);
  body();
  ImGui::Unindent(12);
  ImGui::Dummy(ImVec2(0, 10));
  ImGui::EndChild();
  const bool close = tab_close_button(std::string(texts.scroll_id) + "_close", texts.close_hover, theme, area,
                                      close_rect);
  return close;
}

bool tab_close_button(const std::string& id, const char* hover, const deckwork::Theme& theme, const ImRect& area,
                      ImRect* drawn) {
  // 20 x 20, 32 in from the right edge, centred in the 24-high strip.
  const ImVec2 bmin(area.Max.x - scaled(32), area.Min.y + scaled(2));
  const ImRect button(bmin, ImVec2(bmin.x + scaled(20), bmin.y + scaled(20)));
  if (drawn) *drawn = button;
  if (button.Min.x < area.Min.x) return false;  // not visible in a narrow area
  auto* dl = ImGui::GetWindowDrawList();
  const ImVec2 back = ImGui::GetCursorScreenPos();
  ImGui::SetCursorScreenPos(bmin);
  const bool close = ImGui::InvisibleButton(id.c_str(), button.GetSize());
  const bool hot = ImGui::IsItemHovered();
  dl->AddRectFilled(button.Min, button.Max, close_button_fill(kErrorRed, hot).to_imgui());
  const ImVec2 ts = ImGui::CalcTextSize("X");
  dl->AddText(ImVec2(button.GetCenter().x - ts.x / 2, button.GetCenter().y - ts.y / 2), theme.text_strong.to_imgui(),
              "X");
  if (hot) ImGui::SetTooltip("%s", hover);
  ImGui::SetCursorScreenPos(back);
  return close;
}

// ---- The Capacity page --------------------------------------------------------------------

const CapacityView& capacity_view() {
  // Copied again only when the store published another report or refusal.
  static std::shared_ptr<const lib::PackReport> seen;
  static bool any = false;
  static CapacityView v;
  std::shared_ptr<const lib::PackReport> now = lib::capacity_report();
  std::optional<std::string> refusal = lib::pack_error();
  if (!any || now != seen) {
    seen = now;
    any = true;
    v.tables.reset();
    if (auto r = std::dynamic_pointer_cast<const lib::ImageReport>(now)) v.tables = r->capacity;
  }
  v.refusal = std::move(refusal);
  return v;
}

bool over_cap(const pack3::CapacityEntry& e) { return !e.soft && e.used > e.cap; }

bool commands_budget(const pack3::CapacityEntry& e) { return e.name == "commands" && !over_cap(e); }

std::string caps_numbers(const pack3::CapacityEntry& e) {
  return strf("%llu / %llu %s", (unsigned long long)e.used, (unsigned long long)shown_cap(e), e.unit.c_str());
}

std::string caps_note(const pack3::CapacityEntry& e) {
  if (e.soft) return "reported, never refused";
  if (over_cap(e)) return strf("%llu over", (unsigned long long)(e.used - e.cap));
  if (commands_budget(e)) {
    const unsigned long long free = 255 - std::min<uint64_t>(e.used, 255);
    if (e.used > 64) return strf("%llu free, %llu past 64 at a cost", free, (unsigned long long)(e.used - 64));
    return strf("%llu free, past 64 at a cost", free);
  }
  return strf("%llu free", (unsigned long long)(e.cap - e.used));
}

std::string caps_status_line(const CapacityView& v) {
  if (!v.tables) return v.refusal ? "The packer refused this song: " + *v.refusal : "No capacity report yet.";
  for (const pack3::CapacityEntry& e : *v.tables) {
    if (!over_cap(e)) continue;
    const uint64_t row = e.cap + 1;
    std::string s = "This song does not pack: `" + e.name + "` is " + std::to_string(e.used) + " " + e.unit + ", " +
                    std::to_string(e.used - e.cap) + " over the cap of " + std::to_string(e.cap) + ". ";
    const pack3::PlacementRow* span = nullptr;
    for (const pack3::CapacityDetail& d : e.details)
      if (d.placement && d.placement->start <= row && row < d.placement->start + d.placement->length) {
        span = &*d.placement;
        break;
      }
    if (!span) s += "The row past the cap is in no placement.";
    else if (span->owners.empty())
      s += "Row " + std::to_string(row) + " was placed by a command and belongs to no instrument.";
    else if (span->owners.size() == 1)
      s += "Row " + std::to_string(row) + " belongs to instrument " + hex2(span->owners[0]) + ".";
    else
      s += "Row " + std::to_string(row) + " belongs to " + std::to_string(span->owners.size()) +
           " instruments sharing one program.";
    return s;
  }
  return v.refusal ? "The packer refused this song: " + *v.refusal : std::string();
}

void select_first_over(CapsPageState& st, const CapacityView& v) {
  if (!v.tables) return;
  for (std::size_t i = 0; i < v.tables->size(); ++i)
    if (over_cap((*v.tables)[i])) {
      st.selected = i;
      return;
    }
}

void caps_fill_entry(CapsPageState& st, const std::string& caption, Color32 colour,
                     const std::vector<std::string>& owners, const deckwork::Theme& theme) {
  text_sized(caption, scaled(12), colour);
  st.lines.emplace_back(caption, colour);
  if (owners.empty()) return;
  std::string list;
  for (const std::string& o : owners) list += (list.empty() ? "" : ", ") + o;
  ImGui::Indent(24);
  caps_line(st, list, scaled(12), theme.text);
  ImGui::Unindent(24);
}

void caps_clean_line(CapsPageState& st, const std::string& text, const deckwork::Theme& theme) {
  ImGui::Dummy(ImVec2(0, std::round(ImGui::GetStyle().ItemSpacing.y * 32) / 32));
  caps_line(st, text, scaled(12), theme.text);
}

// ---- Unused ------------------------------------------------------------------------------

UnusedItems unused_items(const Song& song) {
  UnusedItems u;
  u.instrument_count = song.names.size();
  for (uint8_t i : song.unused_instruments()) {
    std::string label = hex2(i);
    if (i < song.names.size() && !song.names[i].empty()) label += " " + song.names[i];
    u.unplayed_instruments.emplace_back(i, std::move(label));
  }
  u.pool_size = song.lanes.size();
  for (uint16_t p : song.unused_programs()) {
    if (p >= song.lanes.size()) continue;
    const Lane& l = song.lanes[p];
    if (!l.rows.empty()) {
      ++u.curves;
      u.curve_names.push_back(l.name.empty() ? strf("%u", unsigned(p)) : l.name);
    } else if (!l.data.empty()) {
      ++(l.kind == 5 ? u.arpeggios : u.stepped);
    } else {
      ++u.empty;
    }
  }
  u.pattern_count = song.pattern_count();
  u.unused_patterns = song.unused_patterns().size();
  const auto uses = song.speed_uses();
  u.speed_count = song.speeds.size();
  u.unused_speed = std::size_t(std::count_if(uses.begin(), uses.end(), [](const auto& x) {
    return x.first == 0 && x.second == 0;
  }));
  return u;
}

std::string unused_program_summary(const UnusedItems& u) {
  std::string out;
  const std::pair<std::size_t, const char*> kinds[] = {
      {u.curves, "curve"}, {u.arpeggios, "arpeggio"}, {u.stepped, "stepped"}, {u.empty, "empty"}};
  for (const auto& [n, word] : kinds) {
    if (n == 0) continue;
    const std::string w = word;
    const bool plural = n != 1 && w != "empty" && w != "stepped";
    out += (out.empty() ? "" : ", ") + std::to_string(n) + " " + w + (plural ? "s" : "");
  }
  return out;
}

std::string joined_names(const std::vector<std::string>& names) {
  std::string out;
  const std::size_t shown = std::min<std::size_t>(names.size(), 12);
  for (std::size_t i = 0; i < shown; ++i) out += (i ? ", " : "") + names[i];
  if (names.size() > 12) out += " and " + std::to_string(names.size() - 12) + " more";
  return out;
}

namespace {

// One row of the block; true when its "Clean" was clicked.
bool unused_row(CapsPageState& st, const std::string& name, const std::string& total, const std::string& unused,
                bool can_clean, const std::string& hover, const deckwork::Theme& theme) {
  ImGui::TableNextRow();
  ImGui::TableNextColumn();
  caps_line(st, name, scaled(12), theme.text);
  ImGui::TableNextColumn();
  caps_line(st, total, scaled(12), theme.text);
  ImGui::TableNextColumn();
  caps_line(st, unused, scaled(11), theme.text_dim);
  ImGui::TableNextColumn();
  ImGui::BeginDisabled(!can_clean);
  ImGui::SetWindowFontScale(scaled(11) / std::max(1.0f, ImGui::GetFont()->FontSize));
  const bool clicked = ImGui::SmallButton(("Clean##" + name).c_str());
  ImGui::SetWindowFontScale(1.0f);
  ImGui::EndDisabled();
  st.controls.emplace_back("Clean " + name, ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax()));
  if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) ImGui::SetTooltip("%s", hover.c_str());
  return clicked && can_clean;
}

}  // namespace

void draw_caps_unused(CapsPageState& st, const UnusedEnv& env, const deckwork::Theme& theme) {
  const uint32_t generation = lib::song_generation();
  if (!st.unused || st.unused->first != generation) {
    std::optional<UnusedItems> u =
        lib::with_song([](const Song* s) { return s ? std::optional<UnusedItems>(unused_items(*s)) : std::nullopt; });
    if (!u) {
      st.unused.reset();
      return;
    }
    st.unused = std::make_pair(generation, std::move(*u));
  }
  const UnusedItems& u = st.unused->second;
  std::vector<std::string> labels;
  for (const auto& [n, label] : u.unplayed_instruments)
    if (std::find(env.exceptions.begin(), env.exceptions.end(), n) == env.exceptions.end()) labels.push_back(label);
  section_header(theme, "Unused",
                 "What the song keeps that nothing plays. The packed song leaves it out, but it counts against what a "
                 "song can hold while you work on it. A pattern taken out can leave an instrument unplayed, and an "
                 "instrument its programs, so clean from the top.");
  const std::string summary = unused_program_summary(u);
  const std::size_t programs = u.curves + u.arpeggios + u.stepped + u.empty;
  int clicked = -1;
  ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(7, 2));
  const bool grid = ImGui::BeginTable("caps_unused", 4, ImGuiTableFlags_SizingFixedFit);
  ImGui::PopStyleVar();
  if (grid) {
    if (unused_row(st, "clip patterns", strf("%zu / 256", u.pattern_count), strf("%zu left over", u.unused_patterns),
                   u.unused_patterns != 0,
                   "Takes out the patterns that neither the timeline nor the clip list has: a merge, a delete or a "
                   "copy can leave one behind.",
                   theme))
      clicked = 0;
    if (unused_row(st, "instruments", strf("%zu / 64", u.instrument_count), strf("%zu unplayed", labels.size()),
                   !labels.empty(),
                   labels.empty() ? "Every instrument is played, open, the toolbar's Instr or a voice's own."
                                  : "Takes out " + joined_names(labels) +
                                        ": no note plays them. The open instrument, the toolbar's Instr and a voice's "
                                        "own stay, and the instruments after each move up the list.",
                   theme))
      clicked = 1;
    std::string program_hover = "Takes out the curves and programs no instrument and no command uses";
    if (!u.curve_names.empty()) program_hover += ": " + joined_names(u.curve_names);
    program_hover += ". Named arpeggios, the chord library, stay. An ARP, RPT or VBC refers to one of the first 255.";
    if (unused_row(st, "programs", strf("%zu", u.pool_size),
                   programs ? strf("%zu unused: %s", programs, summary.c_str()) : std::string("0 unused"), programs != 0,
                   program_hover, theme))
      clicked = 2;
    if (unused_row(st, "speed table", strf("%zu / 255", u.speed_count), strf("%zu unused", u.unused_speed),
                   u.unused_speed != 0,
                   "Takes out the entries no glide and no FX. refers to, and what refers to the rest follows them up "
                   "the table.",
                   theme))
      clicked = 3;
    ImGui::EndTable();
  }
  switch (clicked) {
    case 0: lib::edit_song("Clean up clip patterns", [](Song& s) { (void)s.clean_patterns({}); }); break;
    case 1: {
      std::vector<uint8_t> removed;
      const std::vector<uint8_t> keep = env.exceptions;
      lib::edit_song("Clean up instruments", [&removed, keep](Song& s) {
        std::vector<uint8_t> list;
        for (uint8_t i : s.unused_instruments())
          if (std::find(keep.begin(), keep.end(), i) == keep.end()) list.push_back(i);
        removed = s.remove_instruments(list);
      });
      st.removed_instruments = std::move(removed);
      break;
    }
    case 2: lib::edit_song("Clean up programs", [](Song& s) { (void)s.clean_programs(); }); break;
    case 3: lib::edit_song("Clean up the speed table", [](Song& s) { (void)s.clean_speeds(); }); break;
    default: break;
  }
}

void draw_capacity_page(CapsPageState& st, const CapacityView& v, const deckwork::Theme& theme, float width,
                        const UnusedEnv* unused) {
  st.lines.clear();
  st.controls.clear();
  ImGui::BeginGroup();
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + width);
  const std::string status = caps_status_line(v);
  if (!v.tables) {
    caps_line(st, status, scaled(12), v.refusal ? kErrorRed : theme.text_dim);
    if (!v.refusal && ImGui::IsItemHovered()) ImGui::SetTooltip("It comes the first time the song packs.");
  } else {
    if (!status.empty()) {
      caps_line(st, status, scaled(12), kErrorRed);
      const bool table_line = status.starts_with("This song does not pack");
      if (table_line && v.refusal && ImGui::IsItemHovered())
        ImGui::SetTooltip("The packer's own words:\n%s\n\nThe preview plays on from the last version that built.",
                          v.refusal->c_str());
      ImGui::Dummy(ImVec2(0, 4));
    }
    const std::vector<pack3::CapacityEntry>& tables = *v.tables;
    section_header(theme, "Tables", "");
    if (ImGui::IsItemHovered())
      ImGui::SetTooltip("What the packed song puts in each capped table, and what the cap is. A table over its cap "
                        "is what a refusal is; the record budget is a soft one and is marked so.");
    st.selected = std::min(st.selected, tables.empty() ? std::size_t(0) : tables.size() - 1);
    if (!tables.empty() && ImGui::BeginTable("caps_tables", 4, ImGuiTableFlags_SizingFixedFit)) {
      ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(7, 2));
      for (std::size_t i = 0; i < tables.size(); ++i) {
        const pack3::CapacityEntry& e = tables[i];
        const bool over = over_cap(e), selected = i == st.selected;
        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        ImGui::PushID(int(i));
        const Color32 name_colour = over ? kErrorRed : selected ? theme.accent : theme.text;
        ImGui::PushStyleColor(ImGuiCol_Text, to_vec4(name_colour));
        ImGui::SetWindowFontScale(scaled(12) / std::max(1.0f, ImGui::GetFont()->FontSize));
        if (ImGui::Selectable(e.name.c_str(), selected, 0, ImVec2(scaled(90), 0))) st.selected = i;
        ImGui::SetWindowFontScale(1.0f);
        ImGui::PopStyleColor();
        st.controls.emplace_back(e.name, ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax()));
        ImGui::PopID();
        ImGui::TableNextColumn();
        caps_line(st, caps_numbers(e), scaled(12), over ? kErrorRed : theme.text);
        ImGui::TableNextColumn();
        caps_bar(e, theme);
        ImGui::TableNextColumn();
        const Color32 note_colour = over ? kErrorRed : theme.text_dim;
        const std::string note = caps_note(e);
        if (commands_budget(e) && note.ends_with("at a cost")) {
          // "at a cost" is a link to the manual's section on the rows past 64.
          text_sized(note.substr(0, note.size() - 9), scaled(11), note_colour);
          ImGui::SameLine(0, 0);
          text_sized("at a cost", scaled(11), theme.accent);
          const ImRect link(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
          st.lines.emplace_back(note, note_colour);
          st.controls.emplace_back("at a cost", link);
          if (ImGui::IsItemHovered()) {
            ImGui::GetWindowDrawList()->AddLine(ImVec2(link.Min.x, link.Max.y), link.Max, theme.accent.to_imgui());
            ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
          }
          if (ImGui::IsItemClicked(ImGuiMouseButton_Left)) st.help_link = "caps.md#command-rows-past-64";
        } else {
          caps_line(st, note, scaled(11), note_colour);
        }
      }
      ImGui::PopStyleVar();
      ImGui::EndTable();
    }
    ImGui::Dummy(ImVec2(0, 10));
    if (st.selected < tables.size()) {
      fill_section(st, tables[st.selected], theme);
      ImGui::Dummy(ImVec2(0, 10));
    }
  }
  if (unused) draw_caps_unused(st, *unused, theme);
  ImGui::PopTextWrapPos();
  ImGui::EndGroup();
}

bool draw_caps_tab_frame(CapsPageState& st, const deckwork::Theme& theme, const ImRect& rect,
                         const UnusedEnv* unused) {
  const CapacityView& v = capacity_view();
  const float width = caps_column_width(rect.GetWidth());
  ImRect close_rect;
  const bool close = draw_tab_frame(kCapsFrame, theme, rect, [&] { draw_capacity_page(st, v, theme, width, unused); },
                                    &close_rect);
  st.controls.emplace_back("close", close_rect);
  return close;
}

}  // namespace pages
