// The curve picker and its gallery: every curve a pulse, filter or vibrato slot can take, each
// drawn over the open curve, nearest first; hovering one plays it, a click assigns it, its x
// deletes it, "New curve" gives the slot a curve of its own.
#include "views/instrument/picker.h"
#include "views/instrument/picker_parts.h"

#include "sidcore/song/song_curve.h"
#include "sidcore/store/lib.h"
#include "sidcore/store/lib_edits.h"
#include "sidcore/store/lib_instr_edits.h"

#include "deckwork/interact.h"
#include "deckwork/painter.h"

#include <algorithm>
#include <cstdio>

namespace instrument {

using deckwork::Anchor;
using deckwork::Painter;

// Copies all that the picker draws out of the song inside the callback, so the drawing code holds
// no reference into it. The result is none without a song, for an instrument out of range, for a
// slot other than 2 to 4, or when the slot's lane number names no lane.
std::optional<CurveChoices> curve_gallery_entries(uint8_t instr, uint8_t slot) {
  return lib::with_song_before_audition([&](const Song* s) -> std::optional<CurveChoices> {
    if (!s || instr >= MAX_INSTRUMENTS || slot < 2 || slot > 4) return std::nullopt;
    const uint16_t open = s->instr_lanes[instr][slot];
    if (open >= s->lanes.size()) return std::nullopt;
    const Song::CurveRange range = Song::CurveRange::for_slot(slot);
    CurveChoices out;
    out.open_lane = open;
    out.open_rows = s->lanes[open].rows;
    out.open_loop = s->lanes[open].repeat;
    out.open_name = s->lanes[open].name;
    for (uint64_t l : s->curves_for_slot(slot)) {
      if (l >= s->lanes.size()) continue;
      const Lane& lane = s->lanes[l];
      CurveChoice c;
      c.label = s->lane_label(l);
      c.rows = lane.rows;
      c.loop = lane.repeat;
      c.lane = uint16_t(l);
      c.users = s->lane_users(uint16_t(l)).size();
      // The tie follows the order of the returned pair: the identical flag first, then the
      // distance. The distance is measured from the open curve, so the open curve's own rows are
      // compared with themselves too.
      std::tie(c.identical, c.distance) = song::curve_distance(out.open_rows, out.open_loop, c.rows, c.loop, range);
      // The refusal is set just when deletion is not allowed; the cells use its presence as the
      // flag and its text in the tooltip.
      if (const auto ok = s->curve_deletable(uint16_t(l)); !ok) c.refusal = std::string(ok.error());
      out.entries.push_back(std::move(c));
    }
    // The open curve goes first whatever its distance, so an identical curve, also at the front by
    // distance, can't displace it. The rest follow by rising distance, and the stable sort keeps
    // equal distances in the order the song listed them.
    std::stable_sort(out.entries.begin(), out.entries.end(), [&](const CurveChoice& a, const CurveChoice& b) {
      const bool ao = a.lane != open, bo = b.lane != open;
      if (ao != bo) return !ao;
      return a.distance < b.distance;
    });
    return out;
  });
}

namespace {

// Frames a curve plays, and the frames of its lap from the loop row.
std::pair<uint32_t, uint32_t> curve_frames(const std::vector<CurveRow>& rows, std::size_t loop) {
  // Rows of 10, 20 and 30 frames with the loop at row 1 give 60 in all and a lap of 50. A loop at
  // or past the last row's end gives a lap of 0.
  uint32_t all = 0, lap = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    all += song::row_frames(rows[i]);
    if (i >= loop) lap += song::row_frames(rows[i]);
  }
  return {all, lap};
}

struct CurveReport {
  PreviewHover hover;  // the entry field holds the hovered curve's lane
  // Filled by a click and acted on by curve_picker once the list is drawn; this struct carries the
  // wish, and the cells themselves don't edit the song.
  std::optional<uint16_t> assign, remove;
};

// Draws each entry as one clickable area and reports what the pointer did. `columns` must be at
// least 1, as it is the divisor that ends each row.
CurveReport curve_cells(PickerState& ps, const CurveChoices& c, uint8_t slot, int columns, const deckwork::Theme& t) {
  CurveReport rep;
  const Song::CurveRange range = Song::CurveRange::for_slot(slot);
  const auto [open_all, open_lap] = curve_frames(c.open_rows, c.open_loop);
  const deckwork::FontId f = deckwork::prop_font(10);
  // The cell grows with the text size, so its two captions keep their room under the picture.
  const float u = deckwork::ui_scale();
  int k = 0;
  for (const CurveChoice& e : c.entries) {
    const bool own = e.lane == c.open_lane;
    // The ID comes from the lane and not the position, so a cell keeps its identity when a new
    // distance order moves it.
    ImGui::PushID(int(e.lane));
    const deckwork::Response r = deckwork::area("curvecell", ImVec2(132 * u, 55 * u), deckwork::Sense::Click);
    ImGui::PopID();
    ps.rects.emplace_back("curve cell " + std::to_string(e.lane), r.rect);
    const Painter p = Painter::window(r.rect.Min, r.rect.Max);
    p.rect_filled(r.rect.Min, r.rect.Max, deckwork::Rounding::all(3), r.hovered ? t.widget_hover : t.widget);
    if (own) p.rect_stroke(r.rect.Min, r.rect.Max, deckwork::Rounding::all(3), 1, t.accent);
    // Both curves over the frames the longer plays, with two laps of each loop.
    const ImRect plot(ImVec2(r.rect.Min.x + 3 * u, r.rect.Min.y + 3 * u),
                      ImVec2(r.rect.Min.x + 129 * u, r.rect.Min.y + 37 * u));
    const auto [all, lap] = curve_frames(e.rows, e.loop);
    // An open curve of 60 frames with a lap of 50 asks for 160 frames, and the longer of the two
    // requests wins. Both curves share this span, so equal x means equal time; the cap of 1024
    // bounds the work for one cell.
    const std::size_t frames = std::clamp<uint32_t>(std::max(open_all + 2 * open_lap, all + 2 * lap), 2, 1024);
    const std::vector<int32_t> a = song::curve_play(c.open_rows, c.open_loop, range, frames);
    const std::vector<int32_t> b = song::curve_play(e.rows, e.loop, range, frames);
    if (!a.empty() || !b.empty()) {
      int32_t lo = INT32_MAX, hi = INT32_MIN;
      for (const auto* v : {&a, &b})
        for (int32_t x : *v) lo = std::min(lo, x), hi = std::max(hi, x);
      // A flat pair of curves would make the range zero and the division in `line` would fail;
      // with at least 1 between them, a flat line is drawn along the bottom of the plot.
      hi = std::max(hi, lo + 1);
      const int width = int(plot.GetWidth());
      auto line = [&](const std::vector<int32_t>& v, float w, deckwork::Color32 col) {
        if (v.empty()) return;
        std::vector<ImVec2> pts;
        for (int x = 0; x < width; ++x) {
          // One sample is taken per point of width: with 126 points and 251 frames, point 1 reads
          // frame 2 and point 125 reads frame 250. A curve with fewer values than frames holds its
          // last one to the right edge.
          const std::size_t fr = std::min(v.size() - 1, std::size_t(x) * (frames - 1) / std::size_t(std::max(width - 1, 1)));
          pts.emplace_back(plot.Min.x + float(x), plot.Max.y - plot.GetHeight() * float(v[fr] - lo) / float(hi - lo));
        }
        p.polyline(pts, w, col, false);
      };
      const deckwork::Color32 dim = t.text_dim;
      // The open curve is drawn first, at half strength, so the entry's own line lies on top of
      // it.
      line(a, 1, deckwork::Color32{uint8_t(dim.r / 2), uint8_t(dim.g / 2), uint8_t(dim.b / 2), uint8_t(dim.a / 2)});
      line(b, 1.5f, own ? t.text : t.accent);
    }
    // The right caption first; the name is cut short of it rather than run under it.
    char off[32];
    // The distance is a fraction: 0.125 reads "12.5% off".
    std::snprintf(off, sizeof off, "%.1f%% off", double(e.distance) * 100);
    const ImRect right = p.text(ImVec2(r.rect.Max.x - 4 * u, r.rect.Max.y - 2 * u), Anchor::RightBottom,
                                own           ? "this one"
                                : e.identical ? "identical"
                                              : off,
                                f, !own && e.identical ? t.accent : t.text_dim);
    // The drawn caption's rectangle tells where the name has to stop, whichever of the three
    // captions was used.
    const Painter name = p.clipped(r.rect.Min, ImVec2(right.Min.x - 4 * u, r.rect.Max.y));
    name.text(ImVec2(r.rect.Min.x + 4 * u, r.rect.Max.y - 2 * u), Anchor::LeftBottom,
              e.label + "  x" + std::to_string(e.users), f, t.text);
    // The x.
    const ImRect x(ImVec2(r.rect.Max.x - 17 * u, r.rect.Min.y + 3 * u),
                   ImVec2(r.rect.Max.x - 3 * u, r.rect.Min.y + 17 * u));
    ps.rects.emplace_back("curve x " + std::to_string(e.lane), x);
    // The x is not a widget of its own but a part of the cell, so the cell's hover and click are
    // split by position. Resting on the x therefore still counts as hovering the curve.
    const bool over_x = r.hovered && x.Contains(ImGui::GetIO().MousePos);
    deckwork::Color32 cross = t.text_dim;
    // A curve that can't be deleted gets a fainter cross and no highlight under the pointer. In
    // the other branch the comma keeps the fill and the red in one statement, so both belong to
    // the `else if`.
    if (e.refusal) cross = deckwork::Color32{uint8_t(cross.r * 2 / 5), uint8_t(cross.g * 2 / 5), uint8_t(cross.b * 2 / 5), uint8_t(cross.a * 2 / 5)};
    else if (over_x) p.rect_filled(x.Min, x.Max, deckwork::Rounding::all(2), t.widget), cross = deckwork::Color32::hex(0xCC4646);
    p.line(ImVec2(x.Min.x + 4 * u, x.Min.y + 4 * u), ImVec2(x.Max.x - 4 * u, x.Max.y - 4 * u), 1.5f, cross);
    p.line(ImVec2(x.Max.x - 4 * u, x.Min.y + 4 * u), ImVec2(x.Min.x + 4 * u, x.Max.y - 4 * u), 1.5f, cross);
    if (over_x) {
      const std::string tip = e.refusal ? "Cannot delete it: " + *e.refusal + "."
                              : e.users > 0 ? "Delete this curve from the song. The " + std::to_string(e.users) +
                                                  " instrument(s) playing it are left with none."
                                            : std::string("Delete this curve from the song. No instrument plays it.");
      deckwork::tooltip(tip);
    }
    if (r.hovered) {
      ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
      // The first value tells the slot's own curve (1) from another one (2); the lane goes along
      // for the audition callback.
      rep.hover = {uint8_t(own ? 1 : 2), e.lane};
    }
    // A click on the x of an undeletable curve ends here and does nothing; it must not fall
    // through and assign the curve instead. A click on the open curve's body does nothing either.
    if (r.clicked && over_x) {
      if (!e.refusal) rep.remove = e.lane;
    } else if (r.clicked && !own) {
      rep.assign = e.lane;
    }
    if (++k % columns != 0) ImGui::SameLine(0, 6 * u);
  }
  return rep;
}

}  // namespace

// Reads the choices anew on each call, draws the button and, while the popup is open, the list.
// Edits wait until the list is finished, and one frame carries out one of them at most: delete,
// then assign, then new curve, and the hover preview only when none was asked for.
void curve_picker(PickerState& ps, const deckwork::Theme& t, uint8_t instr, uint8_t slot, std::string_view users_detail) {
  const std::optional<CurveChoices> c = curve_gallery_entries(instr, slot);
  if (!c) return;
  ImGui::PushID("curvepick");
  // The slot in the ID keeps the popups of an instrument's several curve slots apart, as they all
  // use the same names.
  ImGui::PushID(slot);
  // The button: the slot's curve and its users.
  const auto own = std::find_if(c->entries.begin(), c->entries.end(), [&](const CurveChoice& e) { return e.lane == c->open_lane; });
  const std::string name = own != c->entries.end() ? own->label : std::string("none");
  const std::size_t users = own != c->entries.end() ? own->users : 0;
  const std::string used = "(used by " + std::to_string(users) + ")";
  const deckwork::FontId f = deckwork::prop_font(11);
  const float pad = ImGui::GetStyle().FramePadding.x, icon = ImGui::GetFontSize(), gap = ImGui::GetStyle().ItemInnerSpacing.x;
  // The sum must follow the drawing below: padding, name, 8 points, count, then a gap and one font
  // size left at the right end.
  const float w = 2 * pad + deckwork::measure_text(name, f).x + 8 + deckwork::measure_text(used, f).x + gap + icon;
  const bool open = ImGui::IsPopupOpen("popup");
  const deckwork::Response b = picker_button_frame("button", ImVec2(w, 20), open, t);
  ps.rects.emplace_back("curve picker", b.rect);
  const Painter p = Painter::window(b.rect.Min, b.rect.Max);
  const float x = p.text(ImVec2(b.rect.Min.x + pad, b.rect.GetCenter().y), Anchor::LeftCenter, name, f, t.text).Max.x;
  // Two or more users put the count in the accent, as the curve is then shared.
  p.text(ImVec2(x + 8, b.rect.GetCenter().y), Anchor::LeftCenter, used, f, users >= 2 ? t.accent : t.text_dim);
  if (b.hovered && !open)
    deckwork::tooltip(
        users_detail.empty()
            ? "The curve this slot plays. xN: shared by N instruments. Hover one to hear it."
            : ("The curve this slot plays. xN: shared by N instruments. Hover one to hear it.\n\n" +
               std::string(users_detail))
                  .c_str());
  if (b.clicked) ImGui::OpenPopup("popup");
  // The columns the room beside the button holds, fewer where larger text widens the cells.
  const int n = std::max(1, int(float(open_list_beside(b.rect)) / deckwork::ui_scale() + 0.001f));
  const float height = list_height_beside(b.rect);
  if (ImGui::BeginPopup("popup") && !list_closing(ps)) {
    // Each column takes 132 points and a gap of 6, less the gap after the last: two columns need
    // 270 before scaling.
    const float width = deckwork::scaled(138.0f * float(n) - 6);
    CurveReport rep;
    bool add = false;
    const ImRect area = list_flyout("curvegallery", height, width, [&] {
      if (own != c->entries.end()) {
        program_name_field(ps, c->open_lane, c->open_name, width, "name this curve", "curve name");
        ImGui::Dummy(ImVec2(0, 4));
      }
      // The report and `add` are captured by reference and outlive both callbacks, so they can be
      // read after the flyout returns.
      rep = curve_cells(ps, *c, slot, n, t);
    }, [&](float) {
      // Under the list, in sight however long the list grows.
      ImGui::Separator();
      add = ImGui::Button("New curve");
      ps.rects.emplace_back("new curve", ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax()));
    });
    ps.rects.emplace_back("curve list", area);
    // Deleting leaves the popup open, so more curves can be removed in a row; assigning or adding
    // closes it. Each of the three sets the preview state before its edit and skips preview_step
    // for this frame.
    if (rep.remove) {
      ps.preview.state = 2;
      (void)lib::delete_curve(*rep.remove);
    } else if (rep.assign) {
      ps.preview.state = 2;
      lib::assign_curve(instr, slot, *rep.assign);
      ImGui::CloseCurrentPopup();
    } else if (add) {
      ps.preview.state = 2;
      lib::add_curve_program(instr, slot);
      ImGui::CloseCurrentPopup();
    } else {
      preview_step(ps.preview, rep.hover, instr, slot, area, [&](std::size_t lane) {
        // The inner callback captures the slot, instrument and lane by value, so it doesn't depend
        // on this frame's locals.
        lib::audition_song([=](Song& s) { (void)s.set_slot_curve(instr, slot, uint16_t(lane)); });
      });
    }
    ImGui::EndPopup();
  }
  ImGui::PopID();
  ImGui::PopID();
}

}  // namespace instrument
