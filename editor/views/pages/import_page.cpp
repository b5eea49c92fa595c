// The Import tab's page, its MIDI options grids and the report of an imported song.
#include "import_page.h"

#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <fstream>
#include <iterator>

#include "page_widgets.h"

#include "sidcore/base/read_file.h"
#include "sidcore/base/utf8.h"
#include "sidcore/files/json_write.h"
#include "sidcore/files/writer.h"
#include "sidcore/import/midi_defaults.h"
#include "sidcore/import/report.h"
#include "sidcore/store/lib.h"
#include "ui/typed_number.h"

namespace pages {

namespace {

using deckwork::scaled;
namespace midi = import::midi;

const char* const kFormatNames[] = {"GoatTracker", "SID Factory II", "SID-Wizard", "MIDI"};

// The names stand in the order of the enum's values, and a value past them reads \"unknown\".
// run_import stores these texts in the record and import_report compares against them, so
// rewording one would change how songs already imported are reported.
const char* format_text(import::ImportFormat f) {
  const auto i = static_cast<uint8_t>(f);
  return i < 4 ? kFormatNames[i] : "unknown";
}

// A path that ends in a slash has no file name, so the whole path is shown instead.
std::string name_of(const fs::path& p) {
  const fs::path n = p.filename();
  return n.empty() ? p.string() : n.string();
}

void line(ImportPageState& st, const std::string& text, float points, deckwork::Color32 c) {
  text_sized(text, points, c, true);
  st.lines.push_back(text);
}

// Takes the rectangle of the item drawn last, so call it straight after the control, before any
// other item. Composite rows hand out their rectangle themselves.
void remember(ImportPageState& st, std::string label) {
  st.controls.emplace_back(std::move(label), ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax()));
}

// None when the file is missing or cannot be examined. The time is in whole seconds, the same
// precision format_import_time writes, so the two can be compared exactly.
std::optional<std::chrono::system_clock::time_point> modified_time(const fs::path& p) {
  struct stat sb {};
  if (::stat(p.c_str(), &sb) != 0) return std::nullopt;
  return std::chrono::system_clock::from_time_t(sb.st_mtime);
}

// The time text read back, as seconds since the epoch; none when it does not read.
std::optional<std::time_t> parse_import_time(const std::string& text) {
  std::tm tm{};
  int oh = 0, om = 0;
  char sign = 0;
  // The sign is read as a character of its own, since it has to apply to the minutes of the offset
  // as well as to its hours. All nine parts must be there.
  if (std::sscanf(text.c_str(), "%d-%d-%d %d:%d:%d %c%d:%d", &tm.tm_year, &tm.tm_mon, &tm.tm_mday, &tm.tm_hour,
                  &tm.tm_min, &tm.tm_sec, &sign, &oh, &om) != 9 ||
      (sign != '+' && sign != '-'))
    return std::nullopt;
  // std::tm counts years from 1900 and months from 0.
  tm.tm_year -= 1900;
  tm.tm_mon -= 1;
  // timegm takes the fields as UTC, whatever the machine's time zone; the written offset is taken
  // off afterwards. 12:00:00 +02:00 gives an offset of 7200 seconds and so 10:00:00 UTC, while
  // -05:30 gives -19800 and moves the time later.
  const std::time_t utc = ::timegm(&tm);
  const long offset = (oh * 3600L + om * 60L) * (sign == '-' ? -1 : 1);
  return utc - offset;
}

// ---- The MIDI options -------------------------------------------------------------------

bool pill(ImportPageState& st, const std::string& id, const std::string& label, bool selected) {
  // `selected` is a copy, so the push here and the pop below stay paired. The id follows \"##\",
  // which keeps pills of the same label apart without showing it, and it also names the pill in
  // st.controls.
  if (selected) ImGui::PushStyleColor(ImGuiCol_Button, ImGui::GetStyleColorVec4(ImGuiCol_ButtonActive));
  const bool hit = ImGui::SmallButton((label + "##" + id).c_str());
  if (selected) ImGui::PopStyleColor();
  remember(st, id);
  return hit;
}

void arp_frames_drag(uint8_t& frames, const std::string& id) {
  // The stored value is one less than the frames shown: 0 means 1 frame a step and 15 means 16.
  // The sum is an int, so a stored 255 does not wrap to 0 but is shown as 16.
  const int shown = std::clamp(frames + 1, 1, 16);
  ImGui::SameLine();
  if (const auto typed =
          app::typed_drag_int(("##arp" + id).c_str(), shown, 1, 16, scaled(140), 0.1f,
                              shown == 1 ? "%d frame a step" : "%d frames a step", app::decimal_entry(shown)))
    frames = uint8_t(*typed - 1);
}

void midi_part_rows(ImportPageState& st, const std::vector<midi::MidiPart>& parts, midi::MidiImportOptions& o,
                    const deckwork::Theme& theme) {
  // EndTable may be called only when BeginTable returned true, hence the early return. The rows
  // below index chord_modes and arpeggio_frames by part, so both must already be as long as
  // `parts`; import_page sees to that.
  if (!ImGui::BeginTable("midi_parts", 4, ImGuiTableFlags_SizingFixedFit)) return;
  for (std::size_t p = 0; p < parts.size(); ++p) {
    const midi::MidiPart& part = parts[p];
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    text_sized(part.name, scaled(12), theme.text);
    ImGui::TableNextColumn();
    std::string info = strf("%llu notes, %s to %s", (unsigned long long)part.notes,
                            midi_note_name(part.lowest_key).c_str(), midi_note_name(part.highest_key).c_str());
    if (part.polyphony > 1) info += strf(", up to %llu at once", (unsigned long long)part.polyphony);
    text_sized(info, scaled(11), theme.text_dim);
    ImGui::TableNextColumn();
    int on = 0;
    for (int v = 0; v < 3; ++v) {
      // An empty voice equals no part, so its pill is unlit in every row.
      const bool sel = o.voices[v] == p;
      on += sel;
      if (v) ImGui::SameLine();
      if (pill(st, strf("V%d part %zu", v + 1, p), strf("V%d", v + 1), sel)) {
        // A voice holds one part at most: pressing its lit pill leaves it without a part, and
        // pressing it in another row takes it away from the part that had it.
        if (sel) o.voices[v].reset();
        else o.voices[v] = p;
      }
    }
    // Counted again, because a pill pressed just above may have changed the voices and the
    // controls in the next column depend on the new count.
    on = 0;
    for (int v = 0; v < 3; ++v) on += o.voices[v] == p;
    ImGui::TableNextColumn();
    uint8_t& mode = o.chord_modes[p];
    if (on >= 2) {
      text_sized("past its voices", scaled(11), theme.text_dim);
      ImGui::SameLine();
      // With two or more voices the mode says what happens to notes past them: 0 leaves them out,
      // 2 makes an arpeggio. The mode is written back every frame, so a 1 (lowest note) left from
      // a single voice becomes 0 here.
      std::size_t sel = mode == 2 ? 1 : 0;
      ImRect r;
      segmented(strf("past%zu", p), sel, {"Left out", "Arpeggio"}, theme, &r);
      st.controls.emplace_back(strf("past part %zu", p), r);
      mode = sel == 1 ? 2 : 0;
      if (mode == 2) arp_frames_drag(o.arpeggio_frames[p], strf("%zu", p));
    } else if (part.chords) {
      // For a part on one voice or none, the segment's index is the mode itself: 0 top note, 1
      // lowest note, 2 arpeggio. A larger value is shown and stored as 2.
      std::size_t sel = std::min<uint8_t>(mode, 2);
      ImRect r;
      segmented(strf("chord%zu", p), sel, {"Top note", "Lowest note", "Arpeggio"}, theme, &r);
      st.controls.emplace_back(strf("chord part %zu", p), r);
      mode = uint8_t(sel);
      if (mode == 2) arp_frames_drag(o.arpeggio_frames[p], strf("%zu", p));
    } else {
      text_sized("one note at a time", scaled(11), theme.text_dim);
    }
  }
  ImGui::EndTable();
}

void midi_settings_rows(ImportPageState& st, const std::vector<midi::MidiPart>& parts, midi::MidiImportOptions& o,
                        const deckwork::Theme& theme) {
  if (!ImGui::BeginTable("midi_settings", 2, ImGuiTableFlags_SizingFixedFit)) return;
  ImGui::TableNextRow();
  ImGui::TableNextColumn();
  ImGui::TextUnformatted("Grid");
  ImGui::TableNextColumn();
  // The grid counts steps to a quarter note: 2, 4 or 8 straight and 3, 6 or 12 as triplets, so a
  // multiple of 3 marks a triplet grid. Zero is one too and is excluded.
  const bool triplet = o.grid % 3 == 0 && o.grid != 0;
  // Brings a triplet grid back to its straight value: 3, 6 and 12 give 2, 4 and 8.
  const uint32_t base = triplet ? o.grid * 2 / 3 : o.grid;
  // A base that is neither 2 nor 8 selects 1/16.
  std::size_t value = base == 2 ? 0 : base == 8 ? 2 : 1;
  std::size_t kind = triplet ? 1 : 0;
  ImRect r;
  segmented("midi_grid_value", value, {"1/8", "1/16", "1/32"}, theme, &r);
  st.controls.emplace_back("grid value", r);
  ImGui::SameLine();
  segmented("midi_grid_kind", kind, {"Straight", "Triplet"}, theme, &r);
  st.controls.emplace_back("grid kind", r);
  ImGui::SameLine();
  text_sized("a step of the song; a note between two goes to the nearer", scaled(11), theme.text_dim);
  const uint32_t steps = value == 0 ? 2 : value == 2 ? 8 : 4;
  // The reverse of the split above: 1/16 as triplets is 4 * 3 / 2 = 6. It is written every frame,
  // so a grid the controls cannot show, such as 5, becomes 4 once the row has been drawn.
  o.grid = kind == 1 ? steps * 3 / 2 : steps;
  // The range is asked for only when some part bends its pitch without the file giving a range.
  // Otherwise the row is missing and bend_range stays as it was.
  const bool needs_range = std::any_of(parts.begin(), parts.end(), [](const midi::MidiPart& p) {
    return p.bends > 0 && !p.has_range;
  });
  if (needs_range) {
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    ImGui::TextUnformatted("Bend range");
    ImGui::TableNextColumn();
    // Limits what is shown; the stored range changes only when a value is entered.
    const int range = std::clamp<int>(o.bend_range, 1, 48);
    if (const auto typed = app::typed_drag_int("##bend_range", range, 1, 48, scaled(130), 0.1f,
                                               "%d semitones", app::decimal_entry(range)))
      o.bend_range = uint8_t(*typed);
    ImGui::SameLine();
    text_sized("how far the pitch wheel bent where the file was made, which it does not say; most synths start at 2",
               scaled(11), theme.text_dim);
  }
  ImGui::TableNextRow();
  ImGui::TableNextColumn();
  ImGui::TextUnformatted("Start");
  ImGui::TableNextColumn();
  ImRect sr;
  o.start_at_first_bar = switch_row("at the bar of the first note", o.start_at_first_bar, theme, {}, &sr);
  st.controls.emplace_back("start", sr);
  ImGui::EndTable();
}

// ---- The page ---------------------------------------------------------------------------

void import_page(ImportPageState& st, const deckwork::Theme& theme, app::Requests& requests) {
  // Call this only with a pending file. The reference leads into st.pending, which a finished
  // import clears, so nothing here may use it after run_import.
  PendingImport& p = *st.pending;
  line(st, name_of(p.path), scaled(15), theme.text);
  ImGui::Dummy(ImVec2(0, 4));
  bool import_clicked = false;
  // A file that could not be read or probed gets its error and no Import button; choosing another
  // song is then the one way on.
  if (!p.info) {
    line(st, "Morvane cannot import this song: " + p.info.error(), scaled(12), kErrorRed);
    if (p.refusal) line(st, "The import was refused: " + *p.refusal, scaled(12), kErrorRed);
  } else {
    const import::ImportInfo& info = *p.info;
    line(st, std::string("A ") + format_text(info.format) + " song.", scaled(12), theme.text_dim);
    if (!info.title.empty()) line(st, "Title: " + info.title, scaled(12), theme.text);
    if (!info.author.empty())
      line(st, std::string(info.format == import::ImportFormat::SidWizard ? "Text" : "Author") + ": " + info.author,
           scaled(12), theme.text);
    ImGui::Dummy(ImVec2(0, 8));
    // A choice of subtune appears only when there are two or more.
    if (info.subtunes >= 2) {
      ImRect r;
      subtune_row(info.subtunes, p.subtune, theme, &r);
      st.controls.emplace_back("Subtune", r);
    }
    switch (info.format) {
      case import::ImportFormat::GoatTracker: {
        // GoatTracker is the one format whose multispeed can be set here; run_import passes the
        // choice on for no other.
        import_multispeed_row(p.multispeed, theme);
        remember(st, "Multispeed");
        line(st,
             info.multiplier ? strf("The song records %ux.", *info.multiplier)
                             : "The song does not record it: a GoatTracker song made for 2x or more plays that many "
                               "times too slowly at 1x.",
             scaled(11), theme.text_dim);
        break;
      }
      case import::ImportFormat::SidWizard:
        line(st, strf("Multispeed %ux, as the song records it.", info.multiplier.value_or(1)), scaled(11),
             theme.text_dim);
        break;
      case import::ImportFormat::Midi:
        if (info.midi) {
          const midi::MidiSummary& m = *info.midi;
          line(st,
               strf("%zu part%s, at %.2f BPM in %u/%u.", m.parts.size(), m.parts.size() == 1 ? "" : "s", m.bpm,
                    unsigned(m.time_sig[0]), unsigned(m.time_sig[1])),
               scaled(12), theme.text);
          if (m.tempo_changes >= 1) {
            // The song holds one tempo: the nearest that whole frames a step come to the file's.
            const double plays = midi::song_bpm(m.bpm, p.midi.grid, m.time_sig);
            // Compared as printed, to two decimals: a difference too small to show would otherwise
            // yield a sentence that calls one number close to the same number.
            line(st,
                 strf("%.2f", plays) == strf("%.2f", m.bpm)
                     ? strf("It changes its tempo %llu times: the song plays at %.2f BPM, the tempo it holds "
                            "longest, throughout.",
                            (unsigned long long)m.tempo_changes, m.bpm)
                     : strf("It changes its tempo %llu times: the song plays at %.2f BPM throughout, as near "
                            "as whole frames a step come to %.2f BPM, the tempo it holds longest.",
                            (unsigned long long)m.tempo_changes, plays, m.bpm),
                 scaled(11), theme.text_dim);
          }
          ImGui::Dummy(ImVec2(0, 6));
          small_text("Give each voice a part to play, each part on an instrument of its own named as it. A voice plays "
                     "one note at a time: where a part strikes notes together, choose what the chord becomes - its top "
                     "note, its lowest, or its lowest with an ARP of the chord, an arpeggio for each chord in the chord "
                     "library. Give a part two or three voices to split it over them instead: its top line on the "
                     "first, its bottom on the last, and a chord of more notes than its voices left out past them or "
                     "an arpeggio.",
                     theme);
          ImGui::Dummy(ImVec2(0, 4));
          // Makes room for each part before the rows index these lists. Choices already made are
          // kept, and added entries start at 0: top note, one frame a step.
          p.midi.chord_modes.resize(m.parts.size(), 0);
          p.midi.arpeggio_frames.resize(m.parts.size(), 0);
          midi_part_rows(st, m.parts, p.midi, theme);
          ImGui::Dummy(ImVec2(0, 6));
          midi_settings_rows(st, m.parts, p.midi, theme);
        }
        break;
      default: break;
    }
    ImGui::Dummy(ImVec2(0, 10));
    ImRect r;
    // The click is only noted here and acted on at the end, because an import that opens the song
    // clears st.pending while `p` and `info` still refer to it.
    import_clicked = import_button_row(theme, &r);
    st.controls.emplace_back("Import", r);
    if (p.refusal) line(st, "The import was refused: " + *p.refusal, scaled(12), kErrorRed);
  }
  ImGui::Dummy(ImVec2(0, 8));
  const bool choose = link_button("Choose another song...");
  remember(st, "Choose another song...");
  // An owner that opens the song itself runs the import too, so that a refusal reaches its
  // status line as on its other routes.
  if (import_clicked && st.owner_opens) requests.song = app::SongRequest::OpenImport;
  else if (import_clicked) run_import(st);
  if (choose) requests.open_file_window(app::FileRequest::Import);
}

void import_report(ImportPageState& st, const deckwork::Theme& theme, app::Requests& requests, const Record& r) {
  line(st, name_of(fs::path(r.file)), scaled(15), theme.text);
  ImGui::Dummy(ImVec2(0, 4));
  // A MIDI file has no subtune or multispeed to report.
  if (r.format == "MIDI") {
    line(st, "Imported from the MIDI file on " + r.imported + ".", scaled(12), theme.text);
  } else {
    std::string s = "Imported from the " + r.format + " song";
    // Subtunes are stored from 0 and shown from 1, so a stored 0 reads \"subtune 1\".
    if (r.format != "SID Factory II") s += strf(", subtune %llu", (unsigned long long)(r.subtune + 1));
    s += strf(" at %ux, on ", r.multispeed) + r.imported + ".";
    line(st, s, scaled(12), theme.text);
  }
  // Asked of the disk in each frame, so a file moved or saved while the report is open changes the
  // text at once. When the record holds no time, or one that does not read, the report says
  // nothing about changes.
  const auto now = modified_time(fs::path(r.file));
  if (!now) {
    line(st, "The song is no longer at " + r.file + ".", scaled(12), theme.text_dim);
  } else if (r.file_changed) {
    if (auto then = parse_import_time(*r.file_changed)) {
      // Compared for equality in whole seconds, so a file put back to an older version also counts
      // as changed.
      if (std::chrono::system_clock::to_time_t(*now) == *then)
        line(st, "The song has not changed since.", scaled(12), theme.text_dim);
      else
        line(st,
             "The song has changed since: it was saved again on " + format_import_time(*now) +
                 ". Import it again to bring the changes in.",
             scaled(12), theme.accent);
    }
  }
  auto notes = [&](const char* heading, const std::vector<Note>& list) {
    // A heading appears only above a list that has notes.
    if (list.empty()) return;
    ImGui::Dummy(ImVec2(0, 8));
    line(st, heading, scaled(12), theme.text_dim);
    ImGui::Indent();
    // The notes do not go through line(), so the list to record them in is handed over.
    import_report_notes(list, theme, &st.lines);
    ImGui::Unindent();
  };
  notes("Did not come across:", r.lost);
  notes("Came across differently:", r.changed);
  if (r.lost.empty() && r.changed.empty()) {
    ImGui::Dummy(ImVec2(0, 8));
    line(st, "The import noted nothing that did not come across as it was.", scaled(12), theme.text_dim);
  }
  ImGui::Dummy(ImVec2(0, 8));
  bool again = false, choose = false;
  std::vector<std::pair<std::string, ImRect>> drawn;
  import_report_buttons(!r.file.empty(), again, choose, &drawn);
  for (auto& c : drawn) st.controls.push_back(std::move(c));
  // This imports nothing yet: it makes the file pending again with the recorded subtune and
  // multispeed, and the next frame shows its page with an Import button.
  if (again) import_song_file(st, fs::path(r.file), r.subtune, r.multispeed);
  if (choose) requests.open_file_window(app::FileRequest::Import);
}

}  // namespace

// ---- The rows and the report's pieces ------------------------------------------------------

void import_multispeed_row(uint32_t& multispeed, const deckwork::Theme& theme) {
  ImGui::AlignTextToFramePadding();
  text_sized("Multispeed", scaled(12), theme.text);
  ImGui::SameLine(scaled(110));
  // The shown value is limited to 1 to 16, while `multispeed` itself changes only when a value is
  // entered.
  const int ms = int(std::clamp<uint32_t>(multispeed, 1, 16));
  if (const auto typed =
          app::typed_drag_int("##multispeed", ms, 1, 16, scaled(90), 0.1f, "%dx", app::decimal_entry(ms)))
    multispeed = uint32_t(*typed);
}

bool import_button_row(const deckwork::Theme& theme, ImRect* drawn) {
  const bool clicked = link_button("Import");
  // Taken before the text beside the button is drawn, since that text then becomes the last item.
  if (drawn) *drawn = ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
  ImGui::SameLine();
  text_sized("replaces the open song", scaled(12), theme.text_dim);
  return clicked;
}

void subtune_row(uint64_t subtunes, uint64_t& index, const deckwork::Theme& theme, ImRect* drawn) {
  const uint64_t n = subtunes;
  ImGui::AlignTextToFramePadding();
  text_sized("Subtune", scaled(12), theme.text);
  ImGui::SameLine(scaled(110));
  if (n < 6) {
    // Segments "1" to "N" on the index; an index past them shows none.
    std::vector<std::string> labels;
    for (uint64_t i = 1; i <= n; ++i) labels.push_back(std::to_string(i));
    // An index past the end becomes n, which matches no segment: with 3 subtunes an index of 5
    // gives 3, and nothing is lit.
    std::size_t sel = std::size_t(std::min<uint64_t>(index, n));
    ImRect r;
    // The index changes only on a press, so one past the end is not silently replaced by drawing
    // the row.
    if (segmented("import_subtune", sel, labels, theme, &r) && sel < n) index = sel;
    if (drawn) *drawn = r;
  } else {
    // A typed value past the count selects the last; 0 the first.
    const int sub = int(std::min<uint64_t>(index + 1, 9999));
    // The field counts from 1 and the index from 0: index 4 shows 5, and of 12 subtunes a typed 40
    // becomes min(40, 12) - 1 = 11.
    if (const auto typed = app::typed_drag_int("##subtune", sub, 1, int(std::min<uint64_t>(n, 9999)),
                                               scaled(90), 0.1f, "%d", app::decimal_entry(sub)))
      index = *typed <= 0 ? 0 : std::min<uint64_t>(uint64_t(*typed), n) - 1;
    if (drawn) *drawn = ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
  }
  ImGui::SameLine();
  text_sized(strf("of %llu", (unsigned long long)n), scaled(12), theme.text_dim);
}

void import_report_buttons(bool names_file, bool& again, bool& choose,
                           std::vector<std::pair<std::string, ImRect>>* drawn) {
  // Both results are written on every call, so the caller needs no starting values. A record
  // without a file name has nothing to import again and gets only the second button.
  again = false;
  if (names_file) {
    again = link_button("Import again...");
    if (drawn) drawn->emplace_back("Import again...", ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax()));
    ImGui::SameLine();
  }
  choose = link_button("Choose another song...");
  if (drawn) drawn->emplace_back("Choose another song...", ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax()));
}

void import_report_notes(const std::vector<Note>& notes, const deckwork::Theme& theme,
                         std::vector<std::string>* lines) {
  // These lines are drawn and recorded apart, because a caller may pass null for `lines` and still
  // have the notes shown.
  for (const Note& n : notes) {
    const std::string text = import::display_text(n);
    text_sized(text, scaled(12), theme.text, true);
    if (lines) lines->push_back(text);
  }
}

std::string midi_note_name(uint8_t n) {
  static const char* const names[] = {"C-", "C#", "D-", "D#", "E-", "F-", "F#", "G-", "G#", "A-", "A#", "B-"};
  // Octaves start at key 12: key 60 gives 48 and reads C-4, key 69 gives 57 and reads A-4. Keys
  // below 12 are all held at 0, which keeps the octave from going negative, and read C-0.
  const int m = n < 12 ? 0 : n - 12;
  return std::string(names[m % 12]) + std::to_string(m / 12);
}

std::string format_import_time(std::chrono::system_clock::time_point t) {
  // Local time with its offset from UTC. parse_import_time reads this very layout, so the two have
  // to change together.
  const std::time_t tt = std::chrono::system_clock::to_time_t(t);
  std::tm tm{};
  ::localtime_r(&tt, &tm);
  char buf[64];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S %z", &tm);
  std::string s = buf;
  // %z gives +0100; the record writes +01:00.
  if (s.size() >= 5) s.insert(s.size() - 2, ":");
  return s;
}

Json record_to_json(const Record& r) {
  std::string text;
  // Goes through the record writer and back, so the JSON has the same form as in a saved file.
  // Parsing without exceptions yields a discarded value on failure, which run_import checks for.
  json::write_record(text, r);
  return Json::parse(text, nullptr, false);
}

namespace {

// What the page shows for a file read: its summary, the subtune limited to its count, the
// multispeed given, else the file's, else 1; MIDI options from memory when its parts are unchanged.
PendingImport pending_from(const ImportPageState& st, const fs::path& path,
                           const morvane::Result<std::string>& read, uint64_t subtune,
                           std::optional<uint32_t> multispeed) {
  PendingImport p;
  p.path = path;
  if (!read) {
    // The pending file is kept even when unreadable, so that the page has a name and an error to
    // show.
    p.info = morvane::fail(read.error());
  } else {
    p.bytes.assign(read->begin(), read->end());
    p.info = import::probe_file(p.bytes, subtune);
  }
  if (p.info) {
    // A subtune past the count becomes the last one: 5 of 3 gives index 2. A count of zero gives 0
    // and avoids subtracting from it.
    p.subtune = std::min<uint64_t>(subtune, p.info->subtunes ? p.info->subtunes - 1 : 0);
    p.multispeed = multispeed.value_or(p.info->multiplier.value_or(1));
    if (p.info->midi) {
      const auto& parts = p.info->midi->parts;
      std::vector<std::string> names;
      // The options refer to parts by position, so remembered ones fit only when the same names
      // come in the same order. Otherwise the file starts with default options.
      for (const auto& part : parts) names.push_back(part.name);
      auto it = st.midi_memory.find(path);
      p.midi = it != st.midi_memory.end() && it->second.part_names == names ? it->second.options
                                                                             : midi::default_options(parts);
    }
  }
  return p;
}

// Whether two summaries of a file show the same on the page: its format, title, author, count of
// subtunes, recorded multispeed and a MIDI file's parts, tempo and time signature.
bool shows_the_same(const import::ImportInfo& a, const import::ImportInfo& b) {
  if (a.format != b.format || a.title != b.title || a.author != b.author || a.subtunes != b.subtunes ||
      a.multiplier != b.multiplier || a.midi.has_value() != b.midi.has_value())
    return false;
  // Both have MIDI data or neither has, as compared above, so testing one is enough before both
  // are read.
  if (!a.midi) return true;
  const midi::MidiSummary &m = *a.midi, &n = *b.midi;
  return m.parts == n.parts && m.bpm == n.bpm && m.tempo_changes == n.tempo_changes &&
         m.time_sig == n.time_sig;
}

// The file was saved again after it was picked: the page takes it as it is now. True when the
// page showed this file as it is now (the same summary, see shows_the_same) and the subtune chosen
// is still there, so the import goes on with the choices made; otherwise the page shows the file
// anew and says why nothing came in: it never brings in a song other than the one it showed.
bool take_saved_again(ImportPageState& st, const morvane::Result<std::string>& read) {
  PendingImport& p = *st.pending;
  const import::ImportInfo old = *p.info;
  // A multispeed left as the song recorded it follows the file.
  const bool own_multispeed = p.multispeed != old.multiplier.value_or(1);
  PendingImport fresh =
      pending_from(st, p.path, read, p.subtune, own_multispeed ? std::optional(p.multispeed) : std::nullopt);
  // pending_from lowers a subtune that no longer exists, so an unchanged index means the chosen
  // one is still there.
  const bool holds = fresh.info && shows_the_same(*fresh.info, old) && fresh.subtune == p.subtune;
  if (holds)
    fresh.midi = p.midi;
  else
    fresh.refusal = fresh.info
                        ? "the song file has changed since it was chosen; the page shows it as it is now: "
                          "check the choices and press Import again"
                        : "the song file has changed since it was chosen";
  // Replaces the contents of st.pending and not the optional itself, so run_import's reference to
  // it stays valid and sees the new bytes and summary.
  p = std::move(fresh);
  return holds;
}

}  // namespace

void import_song_file(ImportPageState& st, const fs::path& path, uint64_t subtune,
                      std::optional<uint32_t> multispeed) {
  // Replaces any earlier pending file together with its refusal. The open song is not touched.
  st.pending = pending_from(st, path, morvane::read_user_file(path), subtune, multispeed);
}

void run_import(ImportPageState& st) {
  // Without a file that was read and recognised there is nothing to import.
  if (!st.pending || !st.pending->info) return;
  PendingImport& p = *st.pending;
  // The file as it is now, with its modification time on both sides of the read: the record
  // holds the time of the bytes imported, and none where the file changed during the read.
  std::optional<std::chrono::system_clock::time_point> stamp;
  {
    const auto before = modified_time(p.path);
    const auto now = morvane::read_user_file(p.path);
    const auto after = modified_time(p.path);
    if (now) {
      // Compares lengths as well as bytes. The text's char may be signed, so it is converted
      // first; otherwise bytes from 128 up would never match.
      if (!std::equal(now->begin(), now->end(), p.bytes.begin(), p.bytes.end(),
                      [](char a, uint8_t b) { return static_cast<uint8_t>(a) == b; }) &&
          !take_saved_again(st, now))
        return;
      // A time is recorded only when both readings exist and agree. If the file was saved between
      // them, nobody can tell which version was read.
      if (before && before == after) stamp = before;
    }
    // A file that cannot be read now imports the bytes the page showed, with no time.
  }
  // Bound only now, because take_saved_again may have replaced the summary above.
  const import::ImportInfo& info = *p.info;
  const bool is_midi = info.format == import::ImportFormat::Midi;
  // Remembered before the conversion, so the choices for this path survive a refused import too.
  if (is_midi && info.midi) {
    MidiMemory m;
    for (const auto& part : info.midi->parts) m.part_names.push_back(part.name);
    m.options = p.midi;
    st.midi_memory[p.path] = std::move(m);
  }
  import::ImportOptions options;
  if (info.format == import::ImportFormat::GoatTracker) options.multiplier = p.multispeed;
  options.subtune = p.subtune;
  // Converts the bytes held in the pending file, which at this point either equal the file just
  // read or are the ones the page showed.
  auto result = is_midi ? midi::import_midi(p.bytes, p.midi) : import::import_song(p.bytes, options);
  if (!result) {
    // A refusal stops here: the file stays pending with its reason on the page, and neither the
    // open song nor st.waiting_open is changed.
    p.refusal = result.error();
    return;
  }
  p.refusal.reset();
  Record rec;
  rec.file = p.path.string();
  rec.format = format_text(info.format);
  rec.subtune = p.subtune;
  // The multispeed chosen on the page for GoatTracker, else the one the file records, else 1.
  rec.multispeed = info.format == import::ImportFormat::GoatTracker ? p.multispeed : info.multiplier.value_or(1);
  rec.imported = format_import_time(std::chrono::system_clock::now());
  if (stamp) rec.file_changed = format_import_time(*stamp);
  rec.lost = result->lost;
  rec.changed = result->changed;
  Json project = std::move(result->project);
  Json record = record_to_json(rec);
  // A record that did not parse is left as null, so a fault in the record does not cost the user
  // the song.
  project["import"] = record.is_discarded() ? Json() : record;
  if (info.format == import::ImportFormat::GoatTracker) {
    const auto cut = [](const std::string& s) { return morvane::first_utf8_chars(s, 31); };
    // The converter's export texts (the song's name, author and copyright) kept, each cut to
    // what a PSID header holds.
    Json& ex = project["export"];
    // Assigning by key needs an object, so anything else found here is replaced by an empty one.
    if (!ex.is_object()) ex = Json::object();
    ex["title"] = cut(info.title);
    ex["author"] = cut(info.author);
    if (ex.contains("released") && ex["released"].is_string()) ex["released"] = cut(ex["released"].get<std::string>());
  }
  const std::string file = p.path.filename().string();
  const auto dot = file.rfind('.');
  // Only the last extension goes: \"tune.v2.sng\" gives \"tune.v2\". A name without a dot, one
  // whose only dot comes first, such as \".tune\", and \"..\" stay whole.
  const std::string stem = file == ".." || dot == std::string::npos || dot == 0 ? file : file.substr(0, dot);
  std::string text;
  json::write_compact(text, project);
  // The song is not open yet, only ready. A text still waiting from an earlier import is replaced.
  st.waiting_open = WaitingOpen{stem, std::move(text)};
  // Opens at once only when no owner does the opening and no unsaved changes would be lost;
  // otherwise the text waits for a later call of open_waiting_import. Keep this last: opening
  // clears st.pending, which `p` and `info` refer to.
  if (!st.owner_opens && !lib::has_unsaved_changes()) (void)open_waiting_import(st);
}

morvane::Result<void> open_waiting_import(ImportPageState& st) {
  // Nothing waiting counts as success, so the call can be made at any time.
  if (!st.waiting_open) return {};
  WaitingOpen w = std::move(*st.waiting_open);
  // Cleared before loading, so a text that fails to load is not tried again by the next call.
  st.waiting_open.reset();
  auto opened = lib::load_song_text(w.project_text, w.stem);
  if (!opened) {
    // The file stays pending on failure, which keeps its page on screen with the reason.
    if (st.pending) st.pending->refusal = opened.error();
    return opened;
  }
  // With nothing pending, the next frame of the tab turns to the report of the song just opened.
  st.pending.reset();
  return {};
}

void draw_import_tab(ImportPageState& st, const deckwork::Theme& theme, app::Requests& requests) {
  // Both lists describe one frame, so they start empty each time; otherwise they would grow and
  // keep controls that are gone.
  st.lines.clear();
  st.controls.clear();
  const float width = std::min(ImGui::GetContentRegionAvail().x, scaled(640));
  ImGui::BeginGroup();
  // The wrap position is measured in the window, not from the cursor, so the cursor's place is
  // added to the width.
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + width);
  // A pending file comes before the report, so choosing a new file hides what is said about the
  // open song.
  if (st.pending) {
    import_page(st, theme, requests);
  } else if (auto r = lib::import_record()) {
    import_report(st, theme, requests, *r);
  } else {
    line(st, "Import a song from GoatTracker, SID Factory II, SID-Wizard or a MIDI file: it replaces the open song, "
             "and this tab then shows what came across.",
         scaled(12), theme.text_dim);
    ImGui::Dummy(ImVec2(0, 8));
    if (link_button("Choose a song...")) requests.open_file_window(app::FileRequest::Import);
    remember(st, "Choose a song...");
  }
  ImGui::PopTextWrapPos();
  ImGui::EndGroup();
}

}  // namespace pages
