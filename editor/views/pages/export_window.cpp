// The export window's frame: the job poll, Escape, the write-back of the working copies, the
// modal body (target switch, the page of the target, status row, Save as row, buttons) and the
// Export action.
#include <algorithm>
#include <cmath>
#include <functional>

#include "export_job.h"
#include "export_page_check.h"
#include "page_widgets.h"

#include "sidcore/pack3/psid/psid_writer.h"
#include "sidcore/store/lib.h"
#include "sidcore/store/lib_engine.h"
#include "sidcore/store/lib_instr_edits.h"
#include "sidcore/render/retime.h"

#include "ui/typed_number.h"
#include "ui/view_helpers.h"

#include "deckwork/interact.h"

namespace pages {

namespace {

// What the .sid plays: the song, or with the locators on the stretch between them, which it
// goes round from the loop point.
std::string psid_range_text() {
  // The lambda also gets a null song, which reads as the whole song. The loop point only has to
  // lie before the end locator: with loop_a 96, loop_b 384 and loop_r 192 the stretch is named,
  // while loop_r 384 falls through to the whole-song line. audio_page and midi_page test the same
  // three conditions, so a change here belongs there too.
  return lib::with_song([](const Song* s) -> std::string {
    if (s && s->loop_on && s->loop_a < s->loop_b && s->loop_r < s->loop_b)
      return strf("From the locator start point to the locator end point (ticks %u to %u), then round again from "
                  "the loop point (tick %u). Turn the loop off on the ruler for the whole song.",
                  s->loop_a, s->loop_b, s->loop_r);
    return "The whole song, to its last clip.";
  });
}


using deckwork::scaled;

// A path that ends in a separator has an empty filename, so "/music/" is shown whole instead of as
// nothing.
std::string file_name_text(const fs::path& p) {
  const fs::path name = p.filename();
  return name.empty() ? p.string() : name.string();
}

void remember(ExportWindow& w, std::string label, const ImRect& r) {
  w.drawn.controls.emplace_back(std::move(label), r);
}
// Reads ImGui's last submitted item, so it has to be called straight after the widget it is meant
// for, before any other text or control.
ImRect last_item() { return ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax()); }

// ---- The .sid page ------------------------------------------------------------------------

void apply_export_settings(ExportWindow& w, const ExportSettings& edited, bool check_layout) {
  // Only a change that can move the layout is checked. A new title is stored without a check, even
  // if the present addresses do not fit.
  if (check_layout) {
    // A refusal holds only while lib::pack_error() reports nothing; with a pack error the edit is
    // stored all the same. When it does hold, the return drops the whole of `edited` and the song
    // is not touched.
    if (auto refusal = export_layout_refusal(edited); refusal && !lib::pack_error()) {
      w.layout_refusal = *refusal;
      return;
    }
  }
  w.layout_refusal.reset();
  lib::edit_song_no_rebuild("export settings", [&](Song& s) {
    // `edited` is a copy of all the export settings, its audio and midi parts included. Those two
    // are written through write_back, so the song's own values are kept here and put back after
    // the assignment.
    const AudioExport audio = s.export_.audio;
    const MidiExport midi = s.export_.midi;
    s.export_ = edited;
    s.export_.audio = audio;
    s.export_.midi = midi;
  });
}

// Pads with zeros to the given number of digits: 0x800 with 4 gives "$0800", 0xFC with 2 gives
// "$FC". No value gives an empty text, which parse_hex_field in turn reads as no value.
std::string hex_text(std::optional<uint32_t> v, int digits) {
  return v ? strf("$%0*X", digits, unsigned(*v)) : std::string();
}

// The fields change `edited`, a copy of the song's settings, and everything committed in a frame
// goes to the song through one apply_export_settings call, so it makes one edit. With no settings
// to read the page draws nothing.
void sid_page(ExportWindow& w, const deckwork::Theme& theme) {
  auto settings = lib::export_settings();
  if (!settings) return;
  ExportSettings edited = *settings;
  bool committed = false;
  text_sized("THE FILE", scaled(10), theme.text_dim);
  const float width = ImGui::GetContentRegionAvail().x;
  const char* labels[] = {"Title", "Author", "Released"};
  // Held in a local because `hints` keeps a pointer into it until the loop below is done.
  const std::string year = pack3::release_year();
  const char* hints[] = {"the file's name", "", year.c_str()};
  std::string* values[] = {&edited.title, &edited.author, &edited.released};
  // values[i] points into `edited`, so assigning through it changes the copy and not the song.
  // Buffers 0 to 2 of psid_buffers belong to these fields, 3 and 4 to the two addresses below; 31
  // is the most characters a field takes.
  for (int i = 0; i < 3; ++i) {
    ImGui::TextUnformatted(labels[i]);
    if (auto t = committed_text_field(strf("psid_field%d", i), w.psid_buffers[i], *values[i], hints[i], 31,
                                      width)) {
      *values[i] = *t;
      committed = true;
    }
    remember(w, labels[i], last_item());
  }
  ImGui::Dummy(ImVec2(0, 8));
  text_sized("WHERE IT LOADS", scaled(10), theme.text_dim);
  const std::string base_text = hex_text(settings->base, 4), zp_text = hex_text(settings->zp, 2);
  ImGui::TextUnformatted("Load address");
  ImGui::SameLine(scaled(110));
  if (auto t = committed_text_field("psid_field3", w.psid_buffers[3], base_text, "$0800", 5, scaled(72))) {
    // There are three results: an error, a value, or success with no value for an emptied field,
    // which clears the address. The limit of 0xFFFF is what makes the cast to uint16_t below
    // lossless.
    auto v = parse_hex_field(*t, 0xFFFF);
    if (v) {
      edited.base = *v ? std::optional<uint16_t>(uint16_t(**v)) : std::nullopt;
      committed = true;
    } else {
      // `committed` stays false for this field, so the unreadable text never reaches the song;
      // only the message is kept for the red line below.
      w.layout_refusal = v.error();
    }
  }
  remember(w, "Load address", last_item());
  ImGui::TextUnformatted("Zero page");
  ImGui::SameLine(scaled(110));
  if (auto t = committed_text_field("psid_field4", w.psid_buffers[4], zp_text, "$fc", 3, scaled(72))) {
    // The same three results as for the load address, with 0xFF as the limit so that the value
    // fits the uint8_t.
    auto v = parse_hex_field(*t, 0xFF);
    if (v) {
      edited.zp = *v ? std::optional<uint8_t>(uint8_t(**v)) : std::nullopt;
      committed = true;
    } else {
      w.layout_refusal = v.error();
    }
  }
  remember(w, "Zero page", last_item());
  // Retyping the value that is already set, such as "800" over $0800, is a commit without a
  // difference and must not leave a step in the history. The layout check is asked for only when
  // an address or the compact flag differs.
  if (committed && !(edited == *settings))
    apply_export_settings(w, edited, edited.compact != settings->compact || edited.base != settings->base ||
                                         edited.zp != settings->zp);
  ImGui::Dummy(ImVec2(0, 6));
  // Read again because the call above may just have changed the settings; the estimate then
  // matches the new addresses in the same frame.
  if (auto s = lib::export_settings()) {
    auto key = std::make_tuple(lib::song_generation(), s->compact, s->base, s->zp);
    // psid_layout runs only when the song's generation or one of the three layout settings differs
    // from the last key. A failed layout is kept as an empty line under its key, so it is not
    // tried again on every frame.
    if (w.estimate_key != key) {
      w.estimate = lib::psid_layout(*s).value_or("");
      w.estimate_key = key;
    }
    small_text(w.estimate, theme);
  }
  // The refusal lives in the window, not in the frame, so it stays in view until
  // apply_export_settings accepts an edit or another refusal replaces it.
  if (w.layout_refusal) text_sized("Not changed: " + *w.layout_refusal, scaled(11), kErrorRed, true);
  ImGui::Dummy(ImVec2(0, 6));
  small_text("The rest of what the export does is set on the Export page.", theme);

  section_heading("HOW LONG", theme);
  w.drawn.range_line = psid_range_text();
  small_text(w.drawn.range_line, theme);

  section_heading("MANIFEST", theme);
  const bool manifest = lib::export_settings().value_or(ExportSettings{}).manifest;
  ImRect r;
  const bool now = switch_row("Write a manifest with it", manifest, theme, {}, &r);
  remember(w, "Write a manifest with it", r);
  // Written straight to the song as a one-field edit: the manifest does not enter the layout
  // check, and no working copy is held for it.
  if (now != manifest) lib::edit_song_no_rebuild("export settings", [now](Song& s) { s.export_.manifest = now; });
  small_text("A .json named as the .sid, for a demo or a game: where to call the player, where to set the volume, "
             "and where to read what each voice plays -- its instrument, note, gate and step, and the last MARK.",
             theme);
  remember(w, "Manifest note", last_item());
}

// ---- The Audio page -----------------------------------------------------------------------

// A lit pill keeps its fill under the pointer, so a click shows its change at once.
void pill(ExportWindow& w, const deckwork::Theme& theme, const std::string& label, bool selected,
          const std::function<void()>& toggle) {
  const deckwork::Response r = app::pill_button(label, theme, label, selected, false);
  // The toggle runs before this call returns, so the callers' lambdas may capture their locals by
  // reference. `selected` was worked out before the click.
  if (r.clicked) toggle();
  remember(w, label, r.rect);
}

// The controls edit w.audio, the window's own copy. The comparison with `before` at the end raises
// audio_changed, and write_back stores the copy on a later call, once no mouse button is held.
void audio_page(ExportWindow& w, const deckwork::Theme& theme, const std::vector<std::string>& names) {
  AudioExport& a = w.audio;
  const AudioExport before = a;
  // The measurement is kept between frames and taken again only when the Between locators switch
  // has changed. The switch is drawn further down, so its new value is picked up here on the next
  // frame.
  if (!w.tempo_measured || w.tempo_between != a.between_locators) {
    w.tempo = measure_export_tempo(a.between_locators);
    w.tempo_between = a.between_locators;
    w.tempo_measured = true;
  }
  section_heading("WHAT IT HOLDS", theme);
  if (w.heard_only) small_text("Lit as you hear the song now, with a mute or a solo on.", theme);
  ImRect r;
  ImGui::TextUnformatted("The mix");
  ImGui::SameLine(scaled(110));
  a.mix = switch_row("every voice and instrument", a.mix, theme, {}, &r);
  remember(w, "The mix", r);
  ImGui::TextUnformatted("Voices");
  ImGui::SameLine(scaled(110));
  for (int v = 0; v < 3; ++v) {
    // Bit v of the mask stands for voice v + 1, and the XOR flips that bit alone: with V1 and V3
    // lit the mask is 5, and a click on V2 makes it 7.
    pill(w, theme, strf("V%d", v + 1), a.voices & (1u << v), [&a, v] { a.voices ^= uint8_t(1u << v); });
    ImGui::SameLine();
  }
  small_text("a file each", theme);
  ImGui::TextUnformatted("Instruments");
  ImGui::SameLine(scaled(110));
  std::size_t each = a.each ? 1 : 0;
  if (segmented("export_each", each, {"Together", "A file each"}, theme, &r)) a.each = each == 1;
  remember(w, "Together", r);
  // The buttons go on under the switch where the row has no room for them.
  same_line_if_fits(button_width("None"), scaled(110));
  if (ImGui::SmallButton("None")) a.instruments = 0;
  same_line_if_fits(button_width("Percussive"), scaled(110));
  // One bit for each instrument whose first instr_drum entry is not zero: instruments 0 and 3 give
  // 9. The mask has 64 bits and a shift by 64 would be undefined, hence the cap in the loop.
  uint64_t percussive = 0;
  lib::with_song([&](const Song* s) {
    if (!s) return;
    for (std::size_t i = 0; i < std::min<std::size_t>(s->names.size(), 64); ++i)
      if (s->instr_drum[i][0] != 0) percussive |= uint64_t{1} << i;
  });
  ImGui::BeginDisabled(percussive == 0);
  // Shown selected while the lit instruments are the Percussive ones and no others.
  const bool only_percussive = percussive != 0 && a.instruments == percussive;
  if (only_percussive)
    ImGui::PushStyleColor(ImGuiCol_Button, ImGui::GetStyleColorVec4(ImGuiCol_ButtonActive));
  if (ImGui::SmallButton("Percussive")) a.instruments = percussive;
  // Tests the flag saved before the button, not the mask again: a click on the button changes
  // a.instruments, and a fresh test could then pop a colour that was never pushed.
  if (only_percussive) ImGui::PopStyleColor();
  remember(w, "Percussive", last_item());
  // Hovering is asked for on the disabled button as well, so that the tooltip can say why it is
  // disabled.
  if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
    deckwork::tooltip(percussive ? "Light the instruments marked Percussive, and only them"
                                 : "No instrument of the song is marked Percussive: the drum view's switch "
                                   "marks one");
  ImGui::EndDisabled();
  ImGui::BeginChild("export_instruments", ImVec2(0, scaled(96)), false);
  for (std::size_t i = 0; i < std::min<std::size_t>(names.size(), 64); ++i) {
    // Instruments are numbered in hexadecimal from zero, so the eleventh reads "0A". The loop
    // stops at 64 because the mask has no further bits.
    const std::string label = strf("%02X %s", unsigned(i), names[i].empty() ? "(unnamed)" : names[i].c_str());
    pill(w, theme, label, a.instruments & (uint64_t{1} << i), [&a, i] { a.instruments ^= uint64_t{1} << i; });
    // The next pill stays on this row if more than scaled(120) is left to the right of this one.
    // The width of the next label is not measured.
    if (ImGui::GetItemRectMax().x + scaled(120) < ImGui::GetWindowPos().x + ImGui::GetWindowWidth()) ImGui::SameLine();
  }
  // The last pill may have asked for the same row to go on; this ends that row before the child
  // window closes.
  ImGui::NewLine();
  ImGui::EndChild();
  small_text("A stem plays the voices or instruments it is of and mutes the rest as the solo does, ring modulation "
             "and sync on the voices muted still steering what plays.",
             theme);

  section_heading("THE FILE", theme);
  ImGui::TextUnformatted("Format");
  ImGui::SameLine(scaled(110));
  std::size_t fmt = a.flac ? 1 : 0;
  if (segmented("export_format", fmt, {"WAV", "FLAC"}, theme, &r)) a.flac = fmt == 1;
  remember(w, "Format", r);
  if (ImGui::IsMouseHoveringRect(r.Min, r.Max) && ImGui::IsWindowHovered())
    deckwork::tooltip("A WAV holds the song's markers as cue points; a FLAC holds none.");
  ImGui::TextUnformatted("Sample rate");
  ImGui::SameLine(scaled(110));
  std::size_t rate = a.rate == 96000 ? 2 : a.rate == 48000 ? 1 : 0;
  segmented("export_rate", rate, {"44100", "48000", "96000"}, theme, &r);
  // The switch changes `rate` in place, so its return value is not needed. A stored rate other
  // than 48000 or 96000 shows as 44100 and is also set to it here, which counts as a change of the
  // page.
  a.rate = rate == 2 ? 96000 : rate == 1 ? 48000 : 44100;
  remember(w, "Sample rate", r);
  ImGui::TextUnformatted("Chip noise");
  ImGui::SameLine(scaled(110));
  // The switch says "kept" while the field says "subtracted", so the value is negated on the way
  // in and again on the way out.
  a.minus_chip =
      !switch_row("kept in the mix and the stems", !a.minus_chip, theme,
                  "Off: exported with the chip's noise subtracted, sample by sample - a cleaner mix, "
                  "stems adding up closer to it.",
                  &r);
  remember(w, "Chip noise", r);
  ImGui::TextUnformatted("Noise file");
  ImGui::SameLine(scaled(110));
  a.noise_file =
      switch_row("the chip's noise as a file of its own", a.noise_file, theme,
                 "The chip's noise alone, as a file. Mixed back into a file exported without it, it "
                 "gives the chip's sound.",
                 &r);
  remember(w, "Noise file", r);

  section_heading("HOW LONG, AND AT WHAT PACE", theme);
  struct Loc { bool usable = false, apart = false; };
  // `apart` ignores whether the locators are on, `usable` does not. With them off at 0 and 384,
  // the stretch between them can still be chosen for export, but the length otherwise reads as the
  // whole song.
  const Loc loc = lib::with_song([](const Song* s) {
    if (!s) return Loc{};
    return Loc{s->loop_on && s->loop_a < s->loop_b && s->loop_r < s->loop_b, s->loop_a < s->loop_b};
  });
  // The setting may be on while the locators stand together. It is then treated as off for
  // drawing, without being cleared, and takes effect again once they are set apart.
  const bool between = a.between_locators && loc.apart;
  ImGui::TextUnformatted("Length");
  ImGui::SameLine(scaled(110));
  // Makes the same choice in the same order as the widgets below: between the locators first, then
  // the laps, then the whole song. The two have to stay in step.
  w.drawn.range_line = between      ? "between the locators, once"
                       : loc.usable ? strf("the locator start point to the locator end point, then %u more laps", a.passes)
                                    : "the song, to its last clip";
  if (between) {
    small_text("between the locators, once", theme);
  } else if (loc.usable) {
    ImGui::TextUnformatted("the locator start point to the locator end point, then");
    if (ImGui::IsItemHovered())
      deckwork::tooltip(
          "The locators are on: double-click their band on the ruler to switch them off and export "
          "the whole song.");
    ImGui::SameLine();
    // The limit is applied before the cast, so a huge stored count cannot turn negative. A count
    // over 99 is only shown as 99; the stored one changes when the control returns a number.
    const int passes = int(std::min<uint32_t>(a.passes, 99));
    if (const auto n = app::typed_drag_int("##passes", passes, 0, 99, scaled(110), 0.2f, "%d more laps",
                                           app::decimal_entry(passes)))
      a.passes = uint32_t(*n);
    remember(w, "Laps", last_item());
    if (ImGui::IsItemHovered())
      deckwork::tooltip("A lap plays from the locator loop point to the locator end point.");
  } else {
    small_text("the song, to its last clip", theme);
  }
  ImGui::TextUnformatted("Between locators");
  ImGui::SameLine(scaled(110));
  ImGui::BeginDisabled(!loc.apart);
  const bool b = switch_row(
      loc.apart ? "from the locator start point to the locator end point, once"
                : "the locator points stand together: set them apart on the ruler",
      between, theme,
      "Only from the locator start point to the locator end point, once, the locators on or off.", &r);
  remember(w, "Between locators", r);
  ImGui::EndDisabled();
  // Compared with the value shown, not with the stored setting. If the setting is on and the
  // locators stand together, both `b` and `between` are false, so merely drawing the page does not
  // clear it. The repaint is needed because the tempo and length above were already worked out for
  // the old value.
  if (b != between) {
    a.between_locators = b;
    deckwork::kit().repaint = true;
  }
  ImGui::TextUnformatted("Tail");
  ImGui::SameLine(scaled(110));
  if (const auto s = app::typed_drag_float("##tail", a.tail, 0.0f, 30.0f, scaled(90), 0.1f, "%.1f s",
                                           app::decimal_entry(a.tail, 1)))
    a.tail = *s;
  remember(w, "Tail", last_item());
  ImGui::TextUnformatted("Fade out");
  ImGui::SameLine(scaled(110));
  if (const auto s = app::typed_drag_float("##fade", a.fade, 0.0f, 30.0f, scaled(90), 0.1f, "%.1f s",
                                           app::decimal_entry(a.fade, 1)))
    a.fade = *s;
  remember(w, "Fade out", last_item());
  ImGui::TextUnformatted("Pace");
  ImGui::SameLine(scaled(110));
  // There is no separate flag for the pace: a.bpm being set is what "exactly" means. Choosing the
  // song's pace clears it; choosing "exactly" leaves it to the block below to fill in, and without
  // a usable tempo range nothing is stored and the switch falls back on the next frame.
  std::size_t pace = a.bpm ? 1 : 0;
  const std::string own = w.tempo ? strf("the song's %.1f BPM", w.tempo->own) : "the song's BPM";
  if (segmented("export_pace", pace, {own, "exactly"}, theme, &r) && pace == 0) a.bpm.reset();
  remember(w, "Pace", r);
  if (pace == 1 && w.tempo && w.tempo->lowest <= w.tempo->highest) {
    const float lo = float(w.tempo->lowest), hi = float(w.tempo->highest);
    float v = a.bpm ? *a.bpm : float(std::round(w.tempo->own));
    // Without a stored BPM the slider starts at the song's own, rounded: 125.3 starts at 125, or
    // at the nearer end of the range if that lies outside it.
    v = std::max(lo, std::min(hi, v));
    ImGui::TextUnformatted("BPM");
    ImGui::SameLine(scaled(110));
    ImGui::SetNextItemWidth(scaled(200));
    bool changed = false;
    // Dragged only: a number is typed into the box beside it.
    if (ImGui::SliderFloat("##bpm_slider", &v, lo, hi, "%.1f", ImGuiSliderFlags_NoInput)) {
      // Rounds to a tenth and then limits again, since rounding can step over the end: with a
      // highest BPM of 125.26, the slider's end rounds to 125.3 and is brought back to 125.26.
      v = std::max(lo, std::min(hi, std::round(v * 10) / 10));
      changed = true;
    }
    ImGui::SameLine();
    // The box keeps up to three decimals and is not rounded to tenths as the slider is, so an
    // exact BPM has to be typed here.
    if (const auto typed = app::typed_drag_float("##bpm_box", v, lo, hi, scaled(110), 0.1f, "%.3f BPM",
                                                 app::decimal_entry(v, 3))) {
      v = *typed;
      changed = true;
    }
    remember(w, "BPM", last_item());
    // The second condition stores the starting value in the frame in which "exactly" is chosen,
    // before the slider or the box has been touched.
    if (changed || !a.bpm) a.bpm = v;
    ImGui::SameLine();
    w.drawn.bpm_range = strf("%.1f to %.1f", lo, hi);
    small_text(w.drawn.bpm_range, theme);
    if (ImGui::IsItemHovered())
      deckwork::tooltip(
          "The BPMs this song can be exported at, the instruments keeping close to their speed.");
  }
  ImGui::TextUnformatted("Plays");
  ImGui::SameLine(scaled(110));
  std::size_t plays = a.export_image ? 1 : 0;
  if (segmented("export_plays", plays, {"the preview's image", "the .sid's"}, theme, &r)) a.export_image = plays == 1;
  remember(w, "Plays", r);
  if (!(a == before)) w.audio_changed = true;
}

// ---- The MIDI page ------------------------------------------------------------------------

void midi_page(ExportWindow& w, const deckwork::Theme& theme) {
  MidiExport& m = w.midi;
  const MidiExport before = m;
  section_heading("WHAT IT HOLDS", theme);
  small_text("The song's notes for a DAW: a track for each instrument they play, named as the instrument and set to "
             "a piano for you to give it a sound there. The notes keep their lengths, and the bend lines, portamentos "
             "and glides go in as pitch bends. A track that bends further than 2 semitones sets its bend range to "
             "fit, up to 48. The tempo is the song's own, so the file keeps time with the song's audio. What makes an "
             "instrument's sound - its programs and its vibrato - stays here.",
             theme);
  auto params = lib::song_transport_params();
  if (!params) return;
  const uint8_t num = params->time_sig[0], den = params->time_sig[1], tpb = params->beat_ticks;
  // Two optionals, one inside the other: the outer tells that the tempo has been looked up, the
  // inner whether there was one. A song without a tempo is therefore not measured again on each
  // frame.
  if (!w.midi_bpm) {
    w.midi_bpm = lib::with_song([](const Song* s) -> std::optional<double> {
      if (!s) return std::nullopt;
      const auto [start, end] = s->export_range();
      if (end <= start) return std::nullopt;
      auto bpm = render::song_bpm(*s, start, end);
      return bpm ? std::optional<double>(*bpm) : std::nullopt;
    });
  }
  section_heading("THE BEAT", theme);
  static const std::array<std::array<uint8_t, 2>, 7> sigs{{{2, 4}, {3, 4}, {4, 4}, {5, 4}, {6, 8}, {7, 8}, {12, 8}}};
  const std::array<uint8_t, 2> file_sig = m.time_sig.value_or(std::array<uint8_t, 2>{num, den});
  // One past the last index means that no button is lit, as for a song in 9/8. The bounds test on
  // the click below keeps that value from being used as an index. The labels there must keep the
  // order of `sigs`.
  std::size_t sel = sigs.size();
  for (std::size_t i = 0; i < sigs.size(); ++i)
    if (sigs[i] == file_sig) sel = i;
  ImGui::TextUnformatted("Time signature");
  ImGui::SameLine(scaled(110));
  ImRect r;
  if (segmented("export_sig", sel, {"2/4", "3/4", "4/4", "5/4", "6/8", "7/8", "12/8"}, theme, &r) && sel < sigs.size()) {
    // Picking the song's own signature removes the override instead of storing an equal one, so
    // the file follows the song if its signature changes later. The ticks below are treated in the
    // same way.
    if (sigs[sel] == std::array<uint8_t, 2>{num, den}) m.time_sig.reset();
    else m.time_sig = sigs[sel];
  }
  remember(w, "Time signature", r);
  ImGui::TextUnformatted("Ticks a beat");
  ImGui::SameLine(scaled(110));
  const int shown_ticks = std::clamp<int>(m.beat_ticks.value_or(tpb), 1, 64);
  if (const auto typed = app::typed_drag_int("##beat_ticks", shown_ticks, 1, 64, scaled(90), 0.2f, "%d",
                                             app::decimal_entry(shown_ticks))) {
    const int ticks = *typed;
    if (uint8_t(ticks) == tpb) m.beat_ticks.reset();
    else m.beat_ticks = uint8_t(ticks);
  }
  remember(w, "Ticks a beat", last_item());
  if (w.midi_bpm && *w.midi_bpm) {
    // Read again instead of using file_sig, which was taken before the controls: a click then
    // shows in the BPM line in the same frame.
    const std::array<uint8_t, 2> fs = m.time_sig.value_or(std::array<uint8_t, 2>{num, den});
    const double fden = std::max<int>(1, fs[1]), ftpb = std::max<int>(1, m.beat_ticks.value_or(tpb));
    // Scales the song's BPM by its denominator times ticks over the file's. A song at 120 BPM in
    // 4/4 with 4 ticks a beat, written as 6/8 with 4 ticks, gives 120 * 16 / 32 = 60. The lower
    // limits of 1 keep a zero setting from dividing by zero.
    const double daw = **w.midi_bpm * (std::max<int>(1, den) * std::max<int>(1, tpb)) / (fden * ftpb);
    small_text(strf("A DAW reads this file at %.2f BPM.", daw), theme);
  }
  if (m.time_sig || m.beat_ticks) {
    if (ImGui::SmallButton("As the song")) {
      m.time_sig.reset();
      m.beat_ticks.reset();
    }
    if (ImGui::IsItemHovered())
      deckwork::tooltipf("The song's own beat, as Settings has it: %d/%d, %d ticks a beat", num, den, tpb);
  }
  small_text("The beat the file counts the song in, for the file alone: a song whose own beat does not fit its music "
             "shows an odd BPM in a DAW until it is counted as it is played. Settings keeps the song's.",
             theme);
  section_heading("ARPEGGIOS", theme);
  ImGui::TextUnformatted("Arpeggios");
  ImGui::SameLine(scaled(110));
  // Limited to the last of the three choices, so that a larger stored value still lights a button.
  // The limited value is written back below and then counts as a change.
  std::size_t arps = std::min<uint8_t>(m.arps, 2);
  segmented("export_arps", arps, {"As written", "Note by note", "As chords"}, theme, &r);
  m.arps = uint8_t(arps);
  remember(w, "Arpeggios", r);
  small_text(arps == 1 ? "Each step of an arpeggio is a note of its own, as fast as the player steps it - up to 50 a "
                         "second - on into the release: as loud as the note while the gate is up, then as the envelope "
                         "falls."
             : arps == 2 ? "The notes an arpeggio steps through, together as a chord for as long as its note sounds."
                         : "Each note as it is written, its arpeggio left in its sound.",
             theme);
  small_text("An arpeggio is what an instrument's Arp lane loops on, or the one an ARP plays, and the steps its Pitch "
             "lane loops on. A fixed note, and the steps before the loop, shape the sound and are left out.",
             theme);
  section_heading("HOW LONG", theme);
  // The test is the one psid_range_text uses, but the MIDI file takes the stretch once and has no
  // use for the loop point beyond that test.
  const bool usable = lib::with_song(
      [](const Song* s) { return s && s->loop_on && s->loop_a < s->loop_b && s->loop_r < s->loop_b; });
  w.drawn.range_line = usable ? "From the locator start point to the locator end point, once." : "The song, to its last clip.";
  small_text(w.drawn.range_line, theme);
  if (!(m == before)) w.midi_changed = true;
}

// ---- The body -----------------------------------------------------------------------------

void writes_line(ExportWindow& w, const std::vector<std::string>& names, const deckwork::Theme& theme) {
  std::string line;
  if (names.size() == 1) {
    line = "Writes " + names[0];
  } else if (names.size() >= 2) {
    line = strf("Writes %zu files: ", names.size());
    for (std::size_t i = 0; i < names.size(); ++i) line += (i ? ", " : "") + names[i];
  } else {
    // An empty list has two causes, told apart by the name. It is the cleaned name that counts, so
    // a name that safe_file_name reduces to nothing is reported as missing even if the field shows
    // text.
    line = safe_file_name(w.name).empty() ? "Nothing to write: the file needs a name."
                                          : "Nothing to write: choose what the audio holds.";
  }
  text_sized(line, scaled(11), theme.text_dim, true);
  w.drawn.status_line = line;
}

void body(ExportWindow& w, const deckwork::Theme& theme, const std::vector<std::string>& instrument_names,
          const std::vector<std::string>& names, float area_height, ExportOutcome& outcome) {
  // Read once and used for the whole frame, so that all the rows agree on whether a job is
  // running.
  const bool busy = w.busy();
  const float width = ImGui::GetContentRegionAvail().x;
  text_sized("Export the song", scaled(14), theme.text);
  ImGui::Dummy(ImVec2(0, 8));
  ImGui::BeginDisabled(busy);
  // The number of the target is used as the index of the button and cast back after a click, so
  // the labels have to stand in the order of ExportTarget's values.
  std::size_t t = std::size_t(w.target);
  ImRect r;
  if (segmented("export_target", t, {".sid", "Audio", "MIDI"}, theme, &r)) {
    w.target = ExportTarget(t);
    // The question and the message were about the files of the target just left, so neither may
    // stay under the new one.
    w.pending_replace.reset();
    w.message.reset();
  }
  remember(w, "target", r);
  ImGui::EndDisabled();
  ImGui::Dummy(ImVec2(0, 6));
  // The page scrolls in what the window's other rows leave over. At a scale of 1, a height of 1000
  // leaves 1000 - 32 - 64 - 200 = 704, while a height of 300 would leave 4 and gets the minimum of
  // 120.
  const float body_h = std::max(scaled(120), area_height - 2 * std::min(100.0f, scaled(16)) - 64 - scaled(200));
  ImGui::BeginChild("export_body", ImVec2(width, body_h), false);
  ImGui::BeginDisabled(busy);
  switch (w.target) {
    case ExportTarget::Sid: sid_page(w, theme); break;
    case ExportTarget::Audio: audio_page(w, theme, instrument_names); break;
    case ExportTarget::Midi: midi_page(w, theme); break;
  }
  ImGui::EndDisabled();
  ImGui::EndChild();
  ImGui::Dummy(ImVec2(0, 10));

  // The status row.
  if (w.job) {
    // The job counts in thousandths; 437 fills the bar to 0.437 and reads "progress 43%", the rest
    // being cut off. The limit keeps the bar from going past its end.
    const float f = std::min(1000u, w.job->progress->load()) / 1000.0f;
    ImGui::ProgressBar(f, ImVec2(width, 0));
    w.drawn.status_line = strf("progress %d%%", int(f * 100));
  } else if (w.pending_replace) {
    const auto& p = *w.pending_replace;
    const std::string q = p.size() == 1 ? file_name_text(p[0]) + " is there already. Replace it?"
                                        : strf("%zu of the files are there already. Replace them?", p.size());
    text_sized(q, ImGui::GetFontSize(), kErrorRed);
    w.drawn.status_line = q;
    ImGui::SameLine();
    // Leaves pending_replace set, so run_export_action finds the list still there. The Export
    // button clears it first, and that is how a confirmed replacement differs from a fresh
    // request.
    if (ImGui::Button("Replace")) w.export_request = true;
    w.drawn.replace_button = last_item();
    ImGui::SameLine();
    // `p` refers into the list that this click destroys, so nothing after this line may use it.
    if (ImGui::Button(p.size() == 1 ? "Keep it" : "Keep them")) w.pending_replace.reset();
    w.drawn.keep_button = last_item();
  } else if (w.message) {
    text_sized(*w.message, scaled(11), kErrorRed, true);
    w.drawn.status_line = *w.message;
  } else {
    writes_line(w, names, theme);
  }
  ImGui::Dummy(ImVec2(0, 6));

  // The Save as row.
  const std::string ext = export_extension(w);
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted("Save as");
  ImGui::SameLine();
  ImGui::BeginDisabled(busy);
  // A name longer than 255 bytes is cut in the field, but w.name keeps its full length until the
  // text is edited.
  char buf[256] = {};
  std::snprintf(buf, sizeof buf, "%s", w.name.c_str());
  ImGui::SetNextItemWidth(scaled(200));
  if (ImGui::InputText("##export_name", buf, sizeof buf)) {
    w.name = buf;
    // The question named files under the old name, so it lapses with the first character changed.
    w.pending_replace.reset();
  }
  // Leaving the field by a click or by Escape must not start an export, hence the test for Enter.
  // It asks about the last item and so has to follow the input field directly.
  if (ImGui::IsItemDeactivated() && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter))) w.export_request = true;
  w.drawn.name_field = last_item();
  ImGui::EndDisabled();
  // What does not fit on the row goes to the next one, at the field's left edge.
  const float field_x = w.drawn.name_field.Min.x - ImGui::GetWindowPos().x;
  const std::string in_text = "." + ext + "  in";
  same_line_if_fits(text_width(in_text, scaled(11)), field_x);
  text_sized(in_text, scaled(11), theme.text_dim);
  const std::string folder_text = file_name_text(w.folder);
  same_line_if_fits(text_width(folder_text, scaled(12)), field_x);
  text_sized(folder_text, scaled(12), theme.text);
  if (ImGui::IsItemHovered()) deckwork::tooltip(w.folder.string());
  same_line_if_fits(button_width("Choose..."), field_x);
  ImGui::BeginDisabled(busy);
  if (ImGui::Button("Choose...")) {
    const uint8_t filter = w.target == ExportTarget::Sid ? 0 : w.target == ExportTarget::Midi ? 1 : w.audio.flac ? 3 : 2;
    // Only leaves a request in the window, with the file type, a suggested name and the folder to
    // start in; no dialog is opened here.
    w.choose = ExportChoose{filter, safe_file_name(w.name) + "." + ext, w.folder};
  }
  w.drawn.choose_button = last_item();
  ImGui::EndDisabled();
  ImGui::Dummy(ImVec2(0, 8));

  // The buttons.
  if (busy) {
    // Sets a flag for the job and does not wait for it. The window stays open, and poll_export_job
    // is what reports the end on a later frame.
    if (ImGui::Button("Stop")) w.job->stop->store(true);
  } else {
    ImGui::BeginDisabled(names.empty());
    if (ImGui::Button("Export")) {
      // A fresh press drops an unanswered question, so the old list cannot pass for a yes to
      // replacing files.
      w.pending_replace.reset();
      w.export_request = true;
    }
    ImGui::EndDisabled();
  }
  // Holds whichever of Stop and Export was drawn, as the two share this place on the row.
  w.drawn.export_button = last_item();
  ImGui::SameLine();
  ImGui::BeginDisabled(busy);
  if (ImGui::Button("Cancel")) outcome = ExportOutcome::closed();
  w.drawn.cancel_button = last_item();
  ImGui::EndDisabled();
}

// The page's changes go to the song once each, when no button is held (a drag is one step).
// A song whose settings changed under the window since it last read or wrote them (an Undo, a
// Redo) gives the window its settings: writing the window's copy again would undo the Undo.
template <class T>
void write_back_one(T& mine, T& seen, bool& changed, const T& song, T ExportSettings::*field) {
  // The window's change wins over the song's. `seen` is set even when there is nothing to write,
  // so the next call does not take the window's own value for a change from outside.
  if (changed) {
    changed = false;
    seen = mine;
    if (mine == song) return;
    const T v = mine;
    lib::edit_song_no_rebuild("export settings", [v, field](Song& so) { so.export_.*field = v; });
  } else if (!(song == seen)) {
    // If the tail goes from 1 to 2 in the window, the song and `seen` both hold 2. An Undo puts
    // the song back to 1, which differs from `seen`, so the window takes 1. `changed` stays false,
    // and nothing is written back.
    mine = song;
    seen = song;
  }
}

void write_back(ExportWindow& w) {
  auto s = lib::export_settings();
  // While a button is held the changed flags simply stay raised, and the value at the release is
  // the one stored.
  if (!s || ImGui::IsAnyMouseDown()) return;
  write_back_one(w.audio, w.audio_seen, w.audio_changed, s->audio, &ExportSettings::audio);
  write_back_one(w.midi, w.midi_seen, w.midi_changed, s->midi, &ExportSettings::midi);
}

}  // namespace

// Runs once a frame in a fixed order: result of the job, Escape, write-back, drawing, then the
// export asked for while drawing. What the controls change is therefore stored by the write-back
// of a later call.
ExportOutcome export_window_update(ExportWindow& w, const deckwork::Theme& theme, ImVec2 area,
                                   const std::function<void()>& over) {
  ExportOutcome outcome = poll_export_job(w);
  // A running job's progress and result show without input.
  if (w.job) deckwork::kit().repaint = true;
  // An outcome from the job ends the call here, with nothing stored or drawn in this frame.
  if (outcome.kind != ExportOutcome::Kind::Nothing) return outcome;
  // Escape belongs to a window open over this one, and to a field being typed into, which it
  // leaves with its value kept.
  if (!over && !ImGui::GetIO().WantTextInput &&
      ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false)) {
    // Each press takes back one thing: the question first, then the running job, and only with
    // neither of them the window itself. Key repeat is off above, so holding Escape does not run
    // through all three.
    if (w.pending_replace) w.pending_replace.reset();
    else if (w.job) w.job->stop->store(true);
    else return ExportOutcome::closed();
  }
  write_back(w);
  // A request lasts for one frame: a button or Enter raises it while the body is drawn, and the
  // end of this call uses it up. Left set, it would start the export again on the next frame.
  w.export_request = false;
  w.drawn = {};
  const std::vector<std::string> instrument_names = song_instrument_names();
  // Worked out before the body is drawn, so a pill clicked in this frame shows in the list of
  // files on the next one.
  const std::vector<std::string> names = export_file_names(w, instrument_names);

  const float margin = std::min(100.0f, std::round(scaled(16)));
  // At a scale of 1, an area 1400 wide gives the full 640, one of 500 gives 500 - 32 - 48 = 420,
  // and one of 400 gets the minimum of 360 instead of 320.
  const float width = std::max(scaled(360), std::min(scaled(640), area.x - 2 * margin - 48));
  ImGui::PushStyleColor(ImGuiCol_ModalWindowDimBg, ImVec4(0, 0, 0, 100 / 255.0f));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(margin, margin));
  // Opened only when it is not open already, and checked on each frame, so the popup comes back if
  // ImGui has closed it while the window is still in use.
  if (!ImGui::IsPopupOpen("export")) ImGui::OpenPopup("export");
  ImGui::SetNextWindowPos(ImVec2(area.x / 2, area.y / 2), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  // A height of 0 leaves it to ImGui to fit the contents; the position is set on each frame, so
  // the window stays centred as its height changes.
  ImGui::SetNextWindowSize(ImVec2(width + 2 * margin, 0));
  if (ImGui::BeginPopupModal("export", nullptr,
                             ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                                 ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_AlwaysAutoResize)) {
    body(w, theme, instrument_names, names, area.y, outcome);
    // A popup opened inside this one stacks over it; opened beside it, it would take its place.
    if (over) over();
    ImGui::EndPopup();
  }
  // The style was pushed whether or not the popup began, so it is popped outside the condition.
  ImGui::PopStyleVar();
  ImGui::PopStyleColor();
  // Runs after the popup is finished, and not while a window is open over this one or when Cancel
  // was pressed in the same frame.
  if (w.export_request && !over && outcome.kind == ExportOutcome::Kind::Nothing)
    outcome = run_export_action(w, instrument_names);
  return outcome;
}

}  // namespace pages
