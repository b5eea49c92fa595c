// The Export page of the middle panel: the PSID header texts, where the export loads, the
// packer's switches and the low-rastertime switch, with the export's size estimate.
#include <cstdlib>

#include "export_page_check.h"
#include "page_widgets.h"
#include "settings_page.h"

#include "sidcore/base/utf8.h"
#include "sidcore/pack3/psid/psid_writer.h"
#include "sidcore/store/lib.h"
#include "sidcore/store/lib_engine.h"
#include "sidcore/store/lib_instr_edits.h"
#include "sidcore/store/republish.h"
#include "ui/env_flags.h"
#include "ui/typed_number.h"

#include "deckwork/interact.h"

namespace pages {

namespace {

// Draws the page anew each frame from the song's current settings. The fields edit a local copy,
// and commit stores it after a trial layout when the change affects one, so the size estimate
// drawn afterwards describes what was really kept. The packing and low-rastertime switches belong
// to the song's parameters and take a separate path through set_song_params. State that must last
// between frames, such as text buffers, the last refusal and the cached estimate, is in
// SettingsPageState, which also collects the drawn lines and control rectangles.
std::string trimmed(std::string_view s) {
  const auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string_view::npos) return {};
  const auto e = s.find_last_not_of(" \t\r\n");
  return std::string(s.substr(b, e - b + 1));
}

void export_heading(const deckwork::Theme& theme, std::string_view title, std::string_view hover) {
  ImGui::Dummy(ImVec2(0, 12));
  text_sized(title, deckwork::scaled(15), theme.text);
  // The hover test refers to the item drawn last, so it has to come before the separator.
  if (!hover.empty() && ImGui::IsItemHovered()) deckwork::tooltip(hover);
  ImGui::Separator();
}

// Writes the edited settings, laying the song out first when the layout changed.
void commit(SettingsPageState& st, const ExportSettings& edited, bool check_layout) {
  // A refusal blocks the edit just when the song packs at present. If packing already reports an
  // error, the edit goes through, so a song in that state can still have its layout changed.
  if (check_layout) {
    if (auto refusal = export_layout_refusal(edited); refusal && !lib::pack_error()) {
      st.layout_refusal = *refusal;
      return;
    }
  }
  st.layout_refusal.reset();
  lib::edit_song_no_rebuild("export settings", [edited](Song& s) {
    // The audio and MIDI choices are read from the song at the moment of the edit and put back
    // after the assignment. This page does not edit them, and its copy could otherwise overwrite
    // newer ones.
    const AudioExport a = s.export_.audio;
    const MidiExport m = s.export_.midi;
    s.export_ = edited;
    s.export_.audio = a;
    s.export_.midi = m;
  });
}

// Laying out the file is costly for something drawn each frame, so the text is kept until the
// song's generation or a layout setting changes. The placement search is not in the key because
// the estimate is made without it. A failed layout gives an empty text, which is cached as well.
const std::string& estimate(SettingsPageState& st, const ExportSettings& s) {
  auto key = std::make_tuple(lib::song_generation(), s.compact, s.base, s.zp);
  if (st.estimate_key == key) return st.estimate;
  auto text = lib::psid_layout(s);
  st.estimate = !text ? std::string() : *text;
  st.estimate_key = key;
  return st.estimate;
}

}  // namespace

void draw_export_page(SettingsPageState& st, const SettingsEnv& env, SettingsRows& rows) {
  const deckwork::Theme& theme = env.theme;
  // An empty title takes the song file's stem once the page sees a new path.
  if (!st.seen_song_once || st.seen_song_path != env.song_file) {
    // The path is noted before the title is looked at, so the fill is tried once per path: a title
    // the user clears later stays empty until another path is seen. The flag covers the first
    // frame, when a missing path would equal the initial one.
    st.seen_song_once = true;
    st.seen_song_path = env.song_file;
    if (env.song_file && env.song_file->has_stem())
      if (auto s = lib::export_settings(); s && trimmed(s->title).empty()) {
        // Cut to 31 characters, the same limit the title field below has, and by whole UTF-8
        // characters so none is split.
        const std::string title = morvane::first_utf8_chars(env.song_file->stem().string(), 31);
        lib::edit_song_no_rebuild("export settings", [title](Song& song) { song.export_.title = title; });
      }
  }
  // Read after the fill above, so a new title shows in this same frame.
  auto settings = lib::export_settings();
  if (!settings) {
    ImGui::TextUnformatted("No song loaded.");
    st.lines.push_back("No song loaded.");
    return;
  }
  ExportSettings edited = *settings;
  bool committed = false;
  export_heading(theme, "The file", "What a SID player shows. Saved with the song, so it is typed once.");
  const char* labels[] = {"Title", "Author", "Released"};
  // Kept in a local because the hints hold a bare pointer into it until the fields are drawn.
  const std::string year = pack3::release_year();
  const char* hints[] = {"the exported file's name", "", year.c_str()};
  // Pointers into the edited copy, so a committed text lands there and the stored settings stay as
  // they were for the comparison further down.
  std::string* values[] = {&edited.title, &edited.author, &edited.released};
  if (ImGui::BeginTable("export_file", 2, ImGuiTableFlags_SizingFixedFit)) {
    for (int i = 0; i < 3; ++i) {
      ImGui::TableNextRow();
      ImGui::TableNextColumn();
      rows.push_label(labels[i]);
      ImGui::TableNextColumn();
      if (auto t = committed_text_field(strf("export_field%d", i), st.export_buffers[i], *values[i], hints[i], 31, 260)) {
        *values[i] = *t;
        committed = true;
      }
      // The rectangle is that of the item just drawn, so this must directly follow the field.
      st.controls.emplace_back(labels[i], ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax()));
    }
    ImGui::EndTable();
    rows.close(ImGui::GetItemRectMax().y);
  }
  export_heading(theme, "Layout",
                 "Where the bytes go. The chip gets the same registers whatever is chosen here; what moves is the "
                 "file's size, its place in memory and the player's cycles.");
  if (ImGui::BeginTable("export_layout", 2, ImGuiTableFlags_SizingFixedFit)) {
    if (app::debug()) {
      ImGui::TableNextRow();
      ImGui::TableNextColumn();
      rows.push_label("Compact");
      ImGui::TableNextColumn();
      const bool c = switch_row("##compact", edited.compact, theme,
                                "One block with no alignment padding, about a tenth smaller. Off: the page-aligned "
                                "image the preview plays.");
      if (c != edited.compact) {
        edited.compact = c;
        committed = true;
      }
    }
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    rows.push_label("Placement search");
    ImGui::TableNextColumn();
    // The search is open to change with the compact layout alone, and it greys out in the same
    // frame the switch above is turned off.
    ImGui::BeginDisabled(!edited.compact);
    // A stored value over 64 is shown as 64 and stays stored until the user enters something.
    const int search = std::min<int>(edited.search, 64);
    if (const auto typed =
            app::typed_drag_int("##search", search, 0, 64, 120, 0.2f, "%d bytes", app::decimal_entry(search));
        typed && uint16_t(*typed) != edited.search) {
      edited.search = uint16_t(*typed);
      committed = true;
    }
    st.controls.emplace_back("Placement search", ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax()));
    ImGui::EndDisabled();
    const std::string base_text = edited.base ? strf("$%04X", unsigned(*edited.base)) : std::string();
    const std::string zp_text = edited.zp ? strf("$%02X", unsigned(*edited.zp)) : std::string();
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    rows.push_label("Load address");
    ImGui::TableNextColumn();
    if (auto t = committed_text_field("export_field3", st.export_buffers[3], base_text, "$0800", 5, 72)) {
      // There are three results: an error leaves the address alone and shows why, a good parse
      // without a number clears it so the default applies, and a number such as $1000 sets it. The
      // upper limit makes the narrowing to 16 bits lossless. The zero page field works alike with
      // a limit of $FF.
      auto v = parse_hex_field(*t, 0xFFFF);
      if (v) {
        edited.base = *v ? std::optional<uint16_t>(uint16_t(**v)) : std::nullopt;
        committed = true;
      } else {
        st.layout_refusal = v.error();
      }
    }
    st.controls.emplace_back("Load address", ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax()));
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    rows.push_label("Zero page");
    ImGui::TableNextColumn();
    if (auto t = committed_text_field("export_field4", st.export_buffers[4], zp_text, "$fc", 3, 72)) {
      auto v = parse_hex_field(*t, 0xFF);
      if (v) {
        edited.zp = *v ? std::optional<uint8_t>(uint8_t(**v)) : std::nullopt;
        committed = true;
      } else {
        st.layout_refusal = v.error();
      }
    }
    st.controls.emplace_back("Zero page", ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax()));
    ImGui::EndTable();
    rows.close(ImGui::GetItemRectMax().y);
  }
  // Typing the old value again makes no edit. The layout check builds the PSID file at least once
  // for most addresses, so it is asked for just when compact, the load address or the zero page
  // differs; a new title or search size is stored without it.
  if (committed && !(edited == *settings))
    commit(st, edited,
           edited.compact != settings->compact || edited.base != settings->base || edited.zp != settings->zp);
  ImGui::Dummy(ImVec2(0, 4));
  // Fetched again because commit may have stored the edit or refused it; the estimate has to
  // follow the song and not the edited copy.
  if (auto now = lib::export_settings()) {
    const std::string& e = estimate(st, *now);
    text_sized(e, deckwork::scaled(11), theme.text_dim, true);
    st.lines.push_back(e);
  }
  if (st.layout_refusal) {
    const std::string t = "Not changed: " + *st.layout_refusal;
    text_sized(t, deckwork::scaled(12), kErrorRed, true);
    st.lines.push_back(t);
  }
  if (auto params = lib::song_transport_params()) {
    Params p = *params;
    bool changed = false;
    export_heading(theme, "Packing scheme",
                   "What the packer may spend, and on what. None of these changes how the song sounds.");
    if (ImGui::BeginTable("export_packing", 2, ImGuiTableFlags_SizingFixedFit)) {
      // Each label is paired with a pointer into the local copy p, so the loop changes p and the
      // song is untouched until set_song_params.
      const std::pair<const char*, uint8_t*> switches[] = {{"Generate the frequency table", &p.pack_freq_gen},
                                                           {"Fold commands into instruments", &p.pack_fold},
                                                           {"Stagger clip boundaries", &p.pack_clipstagger},
                                                           {"Stagger the gatetimers", &p.pack_gstagger}};
      for (auto [label, field] : switches) {
        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        rows.push_label(label);
        ImGui::TableNextColumn();
        ImRect r;
        const bool on = switch_row(std::string("##") + label, *field != 0, theme, {}, &r);
        st.controls.emplace_back(label, r);
        // Compared as on or off, so a stored value other than 0 or 1 counts as on and is not
        // rewritten unless the switch is flipped.
        if (on != (*field != 0)) {
          *field = on ? 1 : 0;
          changed = true;
        }
      }
      ImGui::EndTable();
      rows.close(ImGui::GetItemRectMax().y);
    }
    export_heading(theme, "Low rastertime",
                   "The player keeps a set of rules so a song sounds like the tracker it came from, and each of them "
                   "costs cycles. This gives the cycles back, and the fidelity with them.");
    if (ImGui::BeginTable("export_raster", 2, ImGuiTableFlags_SizingFixedFit)) {
      ImGui::TableNextRow();
      ImGui::TableNextColumn();
      rows.push_label("Low rastertime");
      ImGui::TableNextColumn();
      ImRect r;
      const bool on = switch_row("##low_raster", p.low_raster != 0, theme, {}, &r);
      st.controls.emplace_back("Low rastertime", r);
      if (on != (p.low_raster != 0)) {
        p.low_raster = on ? 1 : 0;
        changed = true;
      }
      ImGui::EndTable();
      rows.close(ImGui::GetItemRectMax().y);
    }
    // One call carries the changes from both tables, and a frame without a flipped switch leaves
    // the song alone.
    if (changed) set_song_params("song settings", p);
  }
  export_heading(theme, "What is left out",
                 "Only what the song plays is exported. Instruments no note uses, clips no voice arranges, the steps "
                 "outside a clip's window and any command on them stay in the song file and never reach the .sid -- "
                 "there is nothing to clean up first.");
  ImGui::Dummy(ImVec2(0, 6));
  text_sized("File > Export... writes the .sid by this page.", deckwork::scaled(11), theme.text_dim);
}

}  // namespace pages
