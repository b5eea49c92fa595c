// The Player options page: the song's origin and the player rules kept in its settings, each
// change one "song settings" step; the Tuning slider follows a drag live and records one
// "Tuning" step when the drag ends.
#include <algorithm>

#include "page_widgets.h"
#include "settings_kit.h"

#include "sidcore/store/lib.h"

#include "deckwork/controls/slider.h"

namespace pages {

namespace {

using Options = std::vector<std::pair<uint8_t, std::string>>;

// The filter rule and cutoff seed an origin gives a 0.
const char* default_filter_rule(uint8_t origin) {
  // Origins 1 and 4, and a number outside the list, share the default branch. The result is only
  // wording for the Filter rule row; the song's own field is left alone.
  switch (origin) {
    case 5: case 2: return "routing per program";
    case 3: return "any voice";
    default: return "the owner voice";
  }
}
// Turns an origin into the seed number that stands in for a stored 0. The results use the
// numbering of the Cutoff seed options, so draw_player_options can pass them to seed_name and
// compare them with 1 and 2. Origins 2 and 4 both end at 4.
uint8_t default_seed(uint8_t origin) {
  switch (origin) {
    case 5: return 2;  // fold the seed
    case 1: return 1;  // publish the head
    case 3: return 3;  // hold
    default: return 4; // no head
  }
}
// Expects a seed already resolved by default_seed: a 0 passed here would read as "publish the
// head", whatever the origin.
const char* seed_name(uint8_t seed) {
  switch (seed) {
    case 2: return "fold the seed";
    case 3: return "hold";
    case 4: return "no head";
    default: return "publish the head";
  }
}

// A byte that matches no option is shown as "unknown (n)", 9 as "unknown (9)", and stays in the
// song until the user picks an entry.
bool combo_row(SettingsPageState& st, std::string_view label, uint8_t& value, const Options& options) {
  std::string shown = "unknown (" + std::to_string(value) + ")";
  for (const auto& [v, l] : options)
    if (v == value) {
      shown = l;
      break;
    }
  ImGui::SetNextItemWidth(deckwork::scaled(260));
  bool changed = false;
  // The "##" hides the text but keeps it as the ImGui ID, so two combos in the same grid need
  // different labels.
  if (ImGui::BeginCombo(("##" + std::string(label)).c_str(), shown.c_str())) {
    // Picking the entry already in force reports no change, so it leaves no empty undo step.
    for (const auto& [v, l] : options)
      if (ImGui::Selectable(l.c_str(), v == value) && v != value) {
        value = v;
        changed = true;
      }
    ImGui::EndCombo();
  }
  st.controls.emplace_back(std::string(label), ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax()));
  return changed;
}

}  // namespace

// The rows edit a copy of the params, and one write at the end stores it. draw_settings_page calls
// this either below the song rows or in the right column.
void draw_player_options(SettingsPageState& st, const SettingsEnv& env, SettingsRows& rows) {
  auto params = lib::song_transport_params();
  if (!params) return;
  // Earlier frames of a drag have already put the tuning in the song, so just the undo step is
  // owed. It is settled before the grid opens, so a table that is not drawn cannot hold it back.
  if (st.pending_tuning_step) {
    if (!ImGui::IsAnyMouseDown()) {
      lib::record_undo_step("Tuning");
      st.pending_tuning_step = false;
    } else {
      // Asks for frames while the button is held, or the release could pass without a frame to
      // record the step.
      deckwork::kit().repaint = true;
    }
  }
  const deckwork::Theme& theme = env.theme;
  section_header(theme, "Player options",
                 "Origin picks the player's rules, and each option below follows it until set on its own. A rule the "
                 "song cannot meet is refused, never approximated.");
  Params p = *params;
  bool changed = false;
  // When the table does not open, grid_begin has already popped its style, so leaving without
  // grid_end keeps ImGui's stacks balanced.
  if (!grid_begin("song_laws")) return;
  row(rows, "Origin");
  // The |= form runs the row's call whatever changed holds; a short-circuiting || would leave out
  // the rows after an edited one.
  changed |= combo_row(st, "Origin", p.origin,
                       {{5, "Morvane"}, {1, "Quillbox"}, {2, "GoatTracker"}, {3, "SidFactory2"}, {4, "SID-Wizard"}});
  row(rows, "Filter rule");
  const char* filter_in_force = p.filter_law == 1 ? "the owner voice"
                                : p.filter_law == 2 ? "any voice"
                                : p.filter_law >= 3 ? "routing per program"
                                                    : default_filter_rule(p.origin);
  changed |= combo_row(st, "Filter rule", p.filter_law,
                       {{0, strf("The origin's default (%s)", filter_in_force)},
                        {1, "The owner voice seizes it"},
                        {2, "Any voice seizes it"},
                        {3, "Any voice, routing per program"}});
  row(rows, "Cutoff seed");
  // Resolved after the Origin row, so a new origin counts in this same frame. A seed picked in the
  // row below reaches the Cutoff Offset test on the next frame.
  const uint8_t seed = p.cutoff_seed == 0 ? default_seed(p.origin) : p.cutoff_seed;
  changed |= combo_row(st, "Cutoff seed", p.cutoff_seed,
                       {{0, strf("The origin's default (%s)", seed_name(seed))},
                        {1, "Publish the head"},
                        {2, "Fold the seed into the first step"},
                        {3, "Hold (nothing on the seize frame)"},
                        {4, "No head at all"}});
  row(rows, "Cutoff curves");
  // The list gives the order on screen, and the byte stored comes from the pair: the middle
  // segment, "11 bits", stores 2.
  changed |= choice_row(st, "Cutoff curves", p.cutoff_bits, {{0, "Origin"}, {2, "11 bits"}, {1, "8 bits"}}, theme);
  row(rows, "Cutoff Offset");
  // With the seed at 0, origin 1 resolves to 1 and enables the row, while origin 3 resolves to 3
  // and greys it out. The stored offset is kept while the row is disabled.
  const bool offset_on = seed == 1 || seed == 2;
  ImGui::BeginDisabled(!offset_on);
  changed |= choice_row(st, "Cutoff Offset", p.cut_start, {{0, "Off"}, {1, "On"}}, theme);
  ImGui::EndDisabled();
  if (!offset_on) {
    ImGui::SameLine();
    text_sized("needs Cutoff seed: Publish the head or Fold", deckwork::scaled(10), theme.text_dim);
    st.lines.push_back("needs Cutoff seed: Publish the head or Fold");
  }
  row(rows, "Glide rule");
  changed |= choice_row(st, "Glide rule", p.glide_law, {{0, "Origin"}, {1, "Chain"}, {2, "Fused"}}, theme);
  row(rows, "Bend lines");
  // Layered pitch is edited further down, so switching it greys or frees this row from the next
  // frame.
  ImGui::BeginDisabled(p.pitch_layer == 1);
  changed |= choice_row(st, "Bend lines", p.bend_rule, {{0, "Frequency"}, {1, "Pitch"}}, theme);
  ImGui::EndDisabled();
  row(rows, "Layered pitch");
  changed |= choice_row(st, "Layered pitch", p.pitch_layer, {{0, "Off"}, {1, "On"}}, theme);
  row(rows, "Vibrato centring");
  changed |= choice_row(st, "Vibrato centring", p.vib_centre, {{0, "Origin"}, {2, "On"}, {1, "Off"}}, theme);
  row(rows, "Arpeggio lane");
  changed |= choice_row(st, "Arpeggio lane", p.arp_lane, {{0, "Origin"}, {2, "On"}, {1, "Off"}}, theme);
  row(rows, "1st Frame Arp");
  changed |= choice_row(st, "1st Frame Arp", p.arp_first,
                        {{0, "Origin"}, {1, "As long as the rest"}, {2, "A frame shorter"}}, theme);
  row(rows, "Sticky ARP");
  changed |= choice_row(st, "Sticky ARP", p.arp_sticky, {{0, "Off"}, {1, "On"}}, theme);
  row(rows, "Frequency table");
  changed |= choice_row(st, "Frequency table", p.freq_table, {{0, "GoatTracker"}, {1, "SidFactory2"}}, theme);
  row(rows, "Tuning");
  {
    // The slider shows no number of its own: the cents stand once, in the label after it.
    float t = float(p.tuning);
    const deckwork::Response slid = deckwork::Slider{.step = 1.0f,
                                                     .value = t,
                                                     .label = "Tuning",
                                                     .unit = "cents",
                                                     .min = -100,
                                                     .max = 100,
                                                     .width = deckwork::scaled(200)}
                                        .show("tuning", theme);
    st.controls.emplace_back("Tuning", slid.rect);
    // The clamp keeps the float inside what int16_t can hold before the conversion, which drops
    // any fraction: 12.7 gives 12.
    const int16_t v = int16_t(std::clamp(t, -32768.0f, 32767.0f));
    if (v != p.tuning) {
      p.tuning = v;
      // During a drag just the tuning is written, without touching changed, so the drag does not
      // record a "song settings" step every frame. A change that is no drag takes the common path
      // at the end.
      if (slid.dragged) {
        lib::set_song_quietly([v](Song& s) { s.params.tuning = v; });
        st.pending_tuning_step = true;
      } else {
        changed = true;
      }
    }
    ImGui::SameLine();
    // Zero has its own text because %+d would print it as "+0"; 7 reads "+7 cents".
    const std::string cents = p.tuning == 0 ? "0 cents" : strf("%+d cents", int(p.tuning));
    ImGui::TextUnformatted(cents.c_str());
    st.lines.push_back(cents);
  }
  row(rows, "Buffered writes");
  changed |= choice_row(st, "Buffered writes", p.buffered_writes, {{0, "Off"}, {1, "On"}}, theme);
  row(rows, "Buffer");
  // The switch above has already updated p, so this row follows it within the same frame.
  ImGui::BeginDisabled(p.buffered_writes != 1);
  changed |= choice_row(st, "Buffer", p.buffer_form, {{0, "Full"}, {1, "Per voice"}}, theme);
  ImGui::EndDisabled();
  row(rows, "Quantize");
  // The stored sense is reversed here: note_delay 0 is shown as On and 1 as Off.
  changed |= choice_row(st, "Quantize", p.note_delay, {{1, "Off"}, {0, "On"}}, theme);
  grid_end(rows);
  // Several edits in one frame still make one step, since the whole copy is written at once.
  if (changed) set_song_params("song settings", p);
}

}  // namespace pages
