// The instrument page's frame: the header strip, the list's scroll area, the panel column, the
// page's keys and the quiet edit recorded once the pointer is let go.
#include "views/instrument/instrument_page.h"
#include "views/instrument/page_parts.h"

#include "ui/text_util.h"
#include "views/signal/frame_rows.h"

#include "sidcore/docs/instrfile.h"
#include "sidcore/song/song.h"
#include "sidcore/store/lib_edits.h"
#include "sidcore/store/lib_instr_panel.h"

#include "deckwork/kit.h"
#include "deckwork/painter.h"

#include <algorithm>
#include <cmath>

namespace instrument {

void copy_instruments(PageState& st, const std::vector<uint8_t>& numbers) {
  std::vector<InstrData> list;
  lib::with_song([&](const Song* s) {
    if (!s) return;
    for (uint8_t n : numbers)
      if (n < s->names.size())
        if (auto d = s->instrument_data(n)) list.push_back(*d);
  });
  if (list.empty()) return;
  if (deckwork::kit().set_clipboard) deckwork::kit().set_clipboard(instrfile::write(list));
  st.copied = std::move(list);
}

namespace {

// Whether putting `list` over the instruments from `first` on would leave them as they are: each
// one's name, settings and the content of every program. A program's name the put has to change
// (another lane holds it) takes no part, as the paste could not give it anyway. A list the song
// cannot take is not "as it is": the put says why.
bool pastes_as_there(const Song& s, std::size_t first, const std::vector<InstrData>& list) {
  if (first + list.size() > s.names.size()) return false;
  Song trial = s;
  for (std::size_t k = 0; k < list.size(); ++k)
    if (!trial.put_instrument(first + k, list[k])) return false;
  if (!(trial.params == s.params)) return false;
  for (std::size_t k = 0; k < list.size(); ++k) {
    std::optional<InstrData> was = s.instrument_data(first + k), now = trial.instrument_data(first + k);
    if (!was || !now) return false;
    for (std::size_t slot = 0; slot < now->lanes.size() && slot < was->lanes.size(); ++slot) {
      const std::optional<Lane> given = slot < list[k].lanes.size() ? list[k].lanes[slot] : std::nullopt;
      if (now->lanes[slot] && was->lanes[slot] && given && now->lanes[slot]->name != given->name)
        now->lanes[slot]->name = was->lanes[slot]->name;
    }
    if (!(*was == *now)) return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> paste_copied(PageState& st, uint8_t first) {
  if (st.copied.empty()) return std::nullopt;
  const std::vector<InstrData> list = st.copied;
  // A paste of what is there already is no edit: no step, and no copies of its programs.
  if (lib::with_song([&](const Song* s) { return s && pastes_as_there(*s, first, list); }))
    return list.size() == 1 ? "it equals the instrument there" : "they equal the instruments there";
  return lib::put_instruments(first, list, list.size() == 1 ? "Paste instrument" : "Paste instruments");
}

void duplicate_instruments(ListFrame& f, const std::vector<uint8_t>& numbers) {
  std::vector<InstrData> list;
  bool all = true;
  lib::with_song([&](const Song* s) {
    for (uint8_t n : numbers) {
      std::optional<InstrData> d = s && n < s->names.size() ? s->instrument_data(n) : std::nullopt;
      if (d) list.push_back(*d);
      else all = false;
    }
  });
  if (!all || list.empty()) return;
  const std::size_t count = f.names.size();
  if (lib::put_instruments(count, list, list.size() == 1 ? "Duplicate instrument" : "Duplicate instruments")) return;
  f.out.open = uint8_t(std::min<std::size_t>(count, 63));
  f.st.picked = 0;
  for (std::size_t k = 0; k < list.size(); ++k) f.st.picked |= uint64_t(1) << std::min<std::size_t>(count + k, 63);
  f.st.pick_anchor = uint8_t(std::min<std::size_t>(count, 63));
}

namespace {

// Ctrl+C copies the edit targets; Ctrl+V pastes the editor's own copy over the open one. The
// paste the system makes of Shift+Insert is left to the view whose key that is.
void clipboard_keys(ListFrame& f) {
  if (!f.in.keys) return;
  const std::vector<deckwork::KeyPress>& presses = deckwork::kit().input.presses;
  const bool insert_key =
      !f.in.insert_pastes && std::any_of(presses.begin(), presses.end(), [](const deckwork::KeyPress& p) {
        return p.scancode == SDL_SCANCODE_INSERT && p.mods.shift && !p.mods.ctrl;
      });
  for (const deckwork::ClipboardEvent& e : deckwork::kit().input.clipboard) {
    if (e.kind == deckwork::ClipKind::Copy) copy_instruments(f.st, f.targets);
    if (e.kind != deckwork::ClipKind::Paste || insert_key) continue;
    const std::string text(ui_text::trim(e.text));
    std::optional<std::string> refusal;
    if (f.st.copied.size() > 1 && text == ui_text::trim(instrfile::write(f.st.copied))) {
      refusal = paste_copied(f.st, f.in.open);
    } else {
      std::string_view t = ui_text::trim(e.text);
      if (t.starts_with("```json")) t.remove_prefix(7);
      else if (t.starts_with("```")) t.remove_prefix(3);
      if (t.ends_with("```")) t.remove_suffix(3);
      t = ui_text::trim(t);
      auto read = instrfile::read(t);
      if (!read) {
        refusal = t.starts_with("{") && std::count(t.begin(), t.end(), '{') > std::count(t.begin(), t.end(), '}')
                      ? "the text stops before the instrument does, its last lines missing"
                      : read.error();
      } else {
        // One instrument goes over the open one; several over it and those after it.
        f.st.copied = *read;
        refusal = paste_copied(f.st, f.in.open);
      }
    }
    if (refusal) f.out.status = "Nothing pasted: " + *refusal + ".";
  }
}

// How the columns right of the list stand for the page `r` and the arrangement `layout`, worked
// out before anything is drawn so that the first frame of a change is already right.
struct ColumnPlan {
  float column_w = 0;   // a panel column's width
  bool beside = false;  // the second panel column stands beside the first (else under it)
  float list_width = 0;
};

ColumnPlan plan_columns(const PageInputs& in, const PanelLayout& layout, bool arp_lane, const ImRect& r) {
  ColumnPlan p;
  const float spacing = ImGui::GetStyle().ItemSpacing.x;
  const bool lanes_folded = layout.folds & (1u << kLanes);
  const size_t split = std::min<size_t>(layout.split, 6);
  p.column_w = std::max(deckwork::scaled(270), 370.0f);
  // The second column stands beside the first only where the page holds both, the list at its
  // narrowest and LANES at its least.
  const float lanes_least = lanes_folded ? deckwork::scaled(24) : lanes_min_width(arp_lane);
  p.beside = split < 6 && r.GetWidth() >= 2 * p.column_w + deckwork::scaled(140) + 3 * (spacing + 10) + lanes_least;
  const float columns = p.beside && split > 0 ? 2.0f : 1.0f;
  // The list gives way to the columns: it narrows by what their least widths reach past the
  // page's edge (and widens by the room they leave), within 140 to 280 points, before the columns
  // scroll sideways. What they reach right of the list does not hang on its width. The "+" of a
  // lift does not count, so that a drag does not move the page.
  const float least_lanes = lanes_folded ? deckwork::scaled(22) + 4
                                         : lanes_min_width(arp_lane) + (in.frames_shown ? 0.0f : kLanesGripRoom);
  const float least_frames = in.frames_shown ? 10 + spacing + signal_view::frames_min_width(arp_lane) : 0.0f;
  const float beside_list = 10 + spacing + columns * (p.column_w + 10 + spacing) + least_lanes + least_frames;
  p.list_width = std::clamp(r.Max.x - 6 - r.Min.x - beside_list, deckwork::scaled(140), deckwork::scaled(280));
  return p;
}

}  // namespace

PageRequest draw_instrument_page(PageState& st, const PageInputs& in, const ImRect& r) {
  PageRequest out;
  ListFrame f{st, in, out, lib::instrument_names(), lib::drum_marks(), {}, lib::lane_presence(), lib::played_instruments_if_packed()};
  f.targets = edit_targets(st.picked, in.open, f.names.size(), in.open);
  st.menu_rects.clear();
  st.page_rect = r;
  const ColumnPlan plan = plan_columns(in, f.layout, f.lanes.arp_lane, r);
  st.list_width = plan.list_width;
  clipboard_keys(f);
  const deckwork::Theme& t = *in.theme;
  deckwork::Painter::window(r.Min, r.Max).rect_filled(r.Min, r.Max, {}, t.panel);
  const float strip_h = deckwork::scaled(24);
  draw_header_strip(f, ImRect(r.Min, ImVec2(r.Max.x, r.Min.y + strip_h)));
  const float top = r.Min.y + strip_h + 6;
  const float page_height = std::max(80.0f, r.Max.y - 6 - top);
  // The list, then the panels right of it.
  ImGui::SetCursorScreenPos(ImVec2(r.Min.x, top));
  ImGui::BeginChild("instr_list", ImVec2(st.list_width, page_height), false, ImGuiWindowFlags_NoScrollbar);
  draw_rows(f);
  ImGui::EndChild();
  const float spacing = ImGui::GetStyle().ItemSpacing.x;
  // The columns right of the list scroll sideways where they reach past the page's edge (the
  // frames view never narrower than its columns); the bar takes its room only while it shows.
  const ImRect cols(ImVec2(r.Min.x + st.list_width, top), ImVec2(std::max(r.Max.x, r.Min.x + st.list_width + 1), top + page_height));
  ImGui::SetCursorScreenPos(cols.Min);
  ImGui::BeginChild("instr_cols", cols.GetSize(), false, ImGuiWindowFlags_HorizontalScrollbar | ImGuiWindowFlags_NoBackground);
  const float scroll_x = ImGui::GetScrollX();
  st.columns_scroll = scroll_x;
  st.columns_bar = ImGui::GetScrollMaxX() > 0;
  const float height = std::max(80.0f, page_height - (ImGui::GetScrollMaxX() > 0 ? ImGui::GetStyle().ScrollbarSize : 0.0f));
  const float col_x = r.Min.x + st.list_width + 10 + spacing - scroll_x;
  const float column_w = plan.column_w;
  const float inner_w = column_w - ImGui::GetStyle().ScrollbarSize;
  // One column, or the first panel_split panels and the rest beside them.
  const size_t split = std::min<size_t>(f.split, 6);
  const std::array<uint8_t, 6> kept = f.order;  // this frame's arrangement, whatever a drop changes
  const std::span<const uint8_t> order(kept);
  std::vector<ColumnDraw> columns;
  std::optional<deckwork::Response> lifted_header;
  const std::array<std::pair<const char*, std::span<const uint8_t>>, 2> parts{
      std::pair{"instr_params", order.first(split)}, std::pair{"instr_params2", order.subspan(split)}};
  // A second column that does not stand beside the first stands under it, behind the "second
  // column" rule, in the same scroll area.
  st.columns_stacked = split < 6 && !plan.beside;
  size_t drawn = 0;
  if (!st.columns_stacked) {
    for (uint8_t c = 0; c < 2; ++c) {
      if (parts[c].second.empty()) continue;
      const ImVec2 at(col_x + float(c) * (column_w + 10 + spacing), top);
      ImGui::SetCursorScreenPos(at);
      ImGui::BeginChild(parts[c].first, ImVec2(column_w, height), false, 0);
      columns.push_back(draw_panel_column(f, inner_w, c, parts[c].second, ImRect(at, ImVec2(at.x + column_w, top + height)),
                                          lifted_header));
      ImGui::EndChild();
      ++drawn;
    }
  } else {
    const ImVec2 at(col_x, top);
    const ImRect area(at, ImVec2(at.x + column_w, top + height));
    ImGui::SetCursorScreenPos(at);
    ImGui::BeginChild(parts[0].first, ImVec2(column_w, height), false, 0);
    ColumnDraw first = draw_panel_column(f, inner_w, 0, parts[0].second, area, lifted_header);
    draw_second_column_rule(*in.theme, inner_w);
    ColumnDraw second = draw_panel_column(f, inner_w, 1, parts[1].second, area, lifted_header);
    ImGui::EndChild();
    // Under the first column's last panel the second column begins: no drop place of its own.
    if (!first.places.empty()) first.area.Max.y = first.places.back().Max.y;
    columns = {std::move(second), std::move(first)};
    drawn = 1;
  }
  // While a panel is lifted and all six stand in one column, a "+" beside it starts a second.
  std::optional<ImRect> plus;
  if (st.lifted && split >= 6) {
    const ImVec2 at(col_x + column_w + 10 + spacing, top);
    plus = ImRect(at, ImVec2(at.x + deckwork::scaled(118), at.y + deckwork::scaled(72)));
  }
  st.plus_zone = plus;
  draw_lifted_panel(f, inner_w, columns, plus, lifted_header);
  // LANES beside the panel columns (and the "+"), then the frames view, to the page's right edge.
  const float lanes_x = plus ? plus->Max.x + 10 + spacing : col_x + float(drawn) * (column_w + 10 + spacing);
  const float right = r.Max.x - 6 - scroll_x;
  if (right - lanes_x > 40) draw_right_columns(f, ImRect(ImVec2(lanes_x, top), ImVec2(right, top + height)));
  ImGui::EndChild();
  // A fold or a drop of this frame lays the page out anew in the next.
  if (std::abs(plan_columns(in, f.layout, f.lanes.arp_lane, r).list_width - st.list_width) > 0.5f)
    deckwork::kit().repaint = true;
  // The quiet edit of a gesture becomes one step once no button is held.
  const ImGuiIO& io = ImGui::GetIO();
  const bool held = std::any_of(std::begin(io.MouseDown), std::end(io.MouseDown), [](bool d) { return d; });
  if (held && (st.pending_undo_label || st.pending_gate_lead)) deckwork::kit().repaint = true;
  if (!held && st.pending_undo_label) lib::record_undo_step(*std::exchange(st.pending_undo_label, std::nullopt));
  apply_lanes_pending(st, held);
  if (!held && st.pending_gate_lead) {
    const auto [instr, lead] = *std::exchange(st.pending_gate_lead, std::nullopt);
    const std::vector<uint8_t> targets = edit_targets(st.picked, in.open, f.names.size(), instr);
    lib::edit_song("Gate lead", [&](Song& s) {
      for (uint8_t t : targets)
        if (t < MAX_INSTRUMENTS) s.instr_gt[t] = lead;
    });
  }
  if (!(f.layout == in.layout)) out.layout = f.layout;
  if (!in.arp_view) st.pickers.arp_list_view = f.arp_view;
  else if (f.arp_view != *in.arp_view) out.arp_view = f.arp_view;
  return out;
}

}  // namespace instrument
