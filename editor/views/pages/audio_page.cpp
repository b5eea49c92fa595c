/*
 * Lays out the audio settings and returns the musician's choices in an AudioPageResult, where an
 * optional stays empty when its control was not used. Each row runs audio_row, then its control,
 * then audio_row_end; the two helpers share the label's width and bottom through file-level
 * variables, so draw_audio_page sets the width before the first row. The texts and entry lists
 * come from functions that work on plain values and need no window. Device listings span frames:
 * the page asks for one, the caller puts its future in AudioPageState, and take_device_listing
 * collects the result once it is ready.
 */
#include "views/pages/audio_page.h"

#include "views/pages/page_widgets.h"
#include "views/pages/settings_kit.h"

#include "deckwork/painter.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace pages {

namespace {

// The label column's width on this frame's page and the bottom of the last row's label.
float audio_label_w = 0, audio_label_bottom = 0;

// The label at the row's left, wrapped in the label column where it is wider; the cursor goes to
// the control's column.
void audio_row(std::string_view label, float x0, const deckwork::Theme& t, SettingsRows* rows) {
  const ImVec2 at = ImGui::GetCursorScreenPos();
  if (rows) rows->rows.push_back({std::string(label), at.y, at.y + deckwork::scaled(24)});
  // Painted, so the label is in the frame's paint record like the controls' texts.
  audio_label_bottom = column_label(label, x0, at.y, deckwork::scaled(12), audio_label_w, t);
  ImGui::SetCursorScreenPos(ImVec2(x0 + audio_label_w + deckwork::scaled(6), at.y));
}

// Takes the row's top in `y` and leaves the next row's top there. The row ends below the lowest of
// its last item, a minimum height and the label, which may have wrapped. The last item is whatever
// ImGui was given last, so a row must finish with the item that should count.
void audio_row_end(float x0, float& y) {
  const float next = std::max({ImGui::GetItemRectMax().y, y + deckwork::scaled(24), audio_label_bottom}) +
                     deckwork::scaled(8);
  ImGui::SetCursorScreenPos(ImVec2(x0, next));
  y = next;
}

// 48000 as "48", 44100 as "44.1".
std::string khz_text(uint32_t rate) {
  // Three decimals, then the zeros go, then a bare point: 44100 gives "44.100" and "44.1". The
  // point stops the loop, so 50000 passes through "50." and keeps the zero of "50".
  std::string s = strf("%.3f", rate / 1000.0);
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  return s;
}

}  // namespace

std::string output_status_text(const AudioOutputInfo& o, bool interface_driver) {
  if (o.kind == AudioOutputInfo::Kind::none) return {};
  if (o.kind == AudioOutputInfo::Kind::failed) return "nothing plays: " + o.error;
  const std::string open = (o.channels == 1 ? std::string("1 channel") : std::to_string(o.channels) + " channels") +
                           " at " + khz_text(o.rate) + " kHz";
  // `missing` only selects the wording, its name is not shown here. The interface form names the
  // driver that plays in its place.
  if (!o.missing) return open;
  return interface_driver ? "not found, so " + o.name + " plays: " + open
                          : "not found, so the system's default plays: " + open;
}

// Entry n, from 1 on, stands for the pair whose first channel is (n - 1) * 2; draw_audio_page
// turns a pick back into a channel by that rule, so the order matters. No channels leaves "All"
// alone.
std::vector<std::string> channel_entries(uint16_t channels) {
  std::vector<std::string> out{"All"};
  for (uint16_t c = 0; c < channels; c = uint16_t(c + 2)) out.push_back(pair_text(c, channels));
  return out;
}

std::string pair_text(uint16_t first, uint16_t channels) {
  if (first + 1 == channels) return std::to_string(first + 1);
  return std::to_string(first + 1) + "-" + std::to_string(first + 2);
}

std::string channels_note(std::optional<uint16_t> pair, uint16_t channels) {
  if (!pair) return {};
  // Tested before the count, since a pair past the end silences nothing. On a two-channel output
  // the pair 0 covers everything and gets no note.
  if (*pair >= channels) return "not on this device, so every channel plays";
  if (channels >= 3) return "the other channels are silent";
  return {};
}

std::string latency_text(std::optional<double> seconds, bool interface_driver) {
  std::string s;
  // Rounded to the nearest millisecond, so 0.0126 reads 13.
  if (seconds) s = "a key is heard after about " + std::to_string(std::lround(*seconds * 1000.0)) + " ms";
  if (interface_driver) s += s.empty() ? "the driver's own panel sets the buffer" : "; the driver's own panel sets the buffer";
  return s;
}

std::vector<DeviceEntry> device_entries(const std::optional<AudioDeviceList>& list,
                                        const std::optional<std::string>& wanted) {
  std::vector<DeviceEntry> out;
  out.push_back({list && list->default_name ? "System default (" + *list->default_name + ")" : "System default",
                 std::nullopt});
  if (!list) {
    // Until a first listing ends nothing is known to be absent, so the wanted device appears under
    // its plain name.
    if (wanted) out.push_back({*wanted, wanted});
    return out;
  }
  for (const std::string& n : list->names) out.push_back({n, n});
  if (wanted && std::find(list->names.begin(), list->names.end(), *wanted) == list->names.end())
    out.push_back({*wanted + " (not plugged in)", wanted});
  return out;
}

// There is no default entry here, so no drivers and no wanted one give an empty list.
std::vector<DeviceEntry> driver_entries(const std::vector<std::string>& drivers,
                                        const std::optional<std::string>& wanted) {
  std::vector<DeviceEntry> out;
  for (const std::string& n : drivers) out.push_back({n, n});
  if (wanted && std::find(drivers.begin(), drivers.end(), *wanted) == drivers.end())
    out.push_back({*wanted + " (not plugged in)", wanted});
  return out;
}

void take_device_listing(AudioPageState& st) {
  // A wait of zero only polls, so the UI thread does not block on the worker. A deferred future
  // never reports ready and would stay in the state.
  if (!st.listing || st.listing->wait_for(std::chrono::seconds(0)) != std::future_status::ready) return;
  try {
    st.devices = st.listing->get();
  } catch (const std::future_error&) {
    // A worker that ends without a result raises future_error in get(). An earlier list is kept;
    // otherwise an empty one stands in, so the page does not ask again on each frame.
    if (!st.devices) st.devices = AudioDeviceList{};
  }
  st.listing.reset();
}

AudioPageResult draw_audio_page(AudioPageState& st, const AudioPageEnv& env, const ImRect& rect, SettingsRows* rows) {
  AudioPageResult out;
  const deckwork::Theme& t = env.theme;
  st.drawn.clear();
  const float x0 = rect.Min.x;
  audio_label_w = label_column(rect.GetWidth(), 170);
  ImGui::SetCursorScreenPos(rect.Min);
  section_header(t, "Audio", "This computer's sound.");
  ImGui::SetCursorScreenPos(ImVec2(x0, ImGui::GetCursorScreenPos().y + deckwork::scaled(6)));
  float y = ImGui::GetCursorScreenPos().y;

  audio_row("Driver", x0, t, rows);
  {
    std::size_t i = env.interface_driver ? 1 : 0;
    const std::vector<std::string> drivers{kSystemAudio, "Interface driver"};
    beside_label_or_below(segmented_width(drivers), x0, audio_label_bottom);
    if (segmented("audio_driver", i, drivers, t, &st.drawn["driver"])) out.interface_driver = i == 1;
  }
  audio_row_end(x0, y);

  audio_row("Device", x0, t, rows);
  {
    // Collected before the entries are built, so a finished listing shows in this same frame. The
    // request below repeats each frame until the caller has set `listing` or `devices`.
    take_device_listing(st);
    if (!env.interface_driver && !st.devices && !st.listing) out.list_devices = true;
    const std::vector<DeviceEntry> entries = env.interface_driver ? driver_entries(env.interface_drivers, env.wanted_interface)
                                                                  : device_entries(st.devices, env.wanted_device);
    const std::optional<std::string>& wanted = env.interface_driver ? env.wanted_interface : env.wanted_device;
    std::string shown;
    // With no driver wanted no entry can match, so the box names the one that is open. Under the
    // system's audio an empty `wanted` equals the default entry's empty name, and the loop below
    // finds it.
    if (env.interface_driver && !wanted) shown = env.output.kind == AudioOutputInfo::Kind::open ? env.output.name : "none";
    for (const DeviceEntry& e : entries)
      if (shown.empty() && e.name == wanted) shown = e.text;
    // The shown entry is painted over the box, so the frame's paint record has it.
    beside_label_or_below(deckwork::scaled(260), x0, audio_label_bottom);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const ImRect box(at, ImVec2(at.x + deckwork::scaled(260), at.y + ImGui::GetFrameHeight()));
    st.drawn["audio_output"] = box;
    ImGui::SetNextItemWidth(box.GetWidth());
    ImDrawList* page = ImGui::GetWindowDrawList();  // an open list is a window of its own
    const bool open = ImGui::BeginCombo("##audio_output", "");
    deckwork::Painter(page, box.Min, box.Max)
        .text(ImVec2(box.Min.x + ImGui::GetStyle().FramePadding.x, box.GetCenter().y), deckwork::Anchor::LeftCenter,
              shown, deckwork::prop_font(13), t.text);
    if (open) {
      // Each opening asks the devices again.
      if (!st.device_menu_was_open && !env.interface_driver && !st.listing) out.list_devices = true;
      for (const DeviceEntry& e : entries) {
        if (ImGui::Selectable(e.text.c_str(), e.name == wanted)) {
          if (env.interface_driver) {
            if (e.name) out.interface_name = *e.name;
          } else {
            // The outer optional becomes set even when the name inside is empty, which is how
            // picking the system default differs from picking nothing.
            out.output_device = e.name;
          }
        }
        st.drawn["device: " + e.text] = ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
      }
      ImGui::EndCombo();
    }
    // Kept for the next frame, so that only the frame in which the list opens asks for a new
    // listing.
    st.device_menu_was_open = open;
    const std::string status = output_status_text(env.output, env.interface_driver);
    // Beside the box where it fits, else under it, wrapping.
    const bool beside = same_line_if_fits(text_width(status, deckwork::scaled(11)), window_x(box.Min.x));
    if (!status.empty())
      text_sized(status, deckwork::scaled(11), t.text_dim, !beside);
    else ImGui::Dummy(ImVec2(0, 0));  // the row's last item on its own line, not in the open list
  }
  audio_row_end(x0, y);

  audio_row("Output", x0, t, rows);
  {
    const uint16_t ch = env.output.channels;
    // One or two channels leave nothing to choose, but a pair already set keeps the row usable so
    // that All can be picked again.
    const bool enabled = ch > 2 || env.pair.has_value();
    std::vector<std::string> entries = channel_entries(ch);
    std::size_t i = 0;
    if (env.pair) {
      const std::string want = pair_text(*env.pair, std::max<uint16_t>(ch, uint16_t(*env.pair + 2)));
      const auto it = std::find(entries.begin(), entries.end(), want);
      if (it == entries.end()) entries.push_back(want);
      i = size_t(std::find(entries.begin(), entries.end(), want) - entries.begin());
    }
    ImGui::BeginDisabled(!enabled);
    if (segmented("audio_channels", i, entries, t, &st.drawn["channels"])) {
      // All is a set result with nothing inside; assigning std::nullopt here would read as no
      // change.
      if (i == 0) out.pair = std::optional<uint16_t>();
      else out.pair = std::optional<uint16_t>(uint16_t((i - 1) * 2));
    }
    ImGui::EndDisabled();
    const std::string note = channels_note(env.pair, ch);
    if (!note.empty()) {
      ImGui::SameLine();
      text_sized(note, deckwork::scaled(11), t.text_dim);
    }
  }
  audio_row_end(x0, y);

  audio_row("Low latency", x0, t, rows);
  {
    ImGui::BeginDisabled(env.interface_driver);
    const std::string text = latency_text(env.key_latency, env.interface_driver);
    const bool on = switch_row((text.empty() ? std::string() : text) + "##low_latency", env.low_latency, t, {},
                               &st.drawn["low_latency"]);
    ImGui::EndDisabled();
    // The switch returns its state, not a click, so only a difference from the current setting is
    // reported.
    if (on != env.low_latency && !env.interface_driver) out.low_latency = on;
  }
  audio_row_end(x0, y);

  ImGui::SetCursorScreenPos(ImVec2(x0, y + deckwork::scaled(8)));
  section_header(t, "Chip", "The emulated SID's own: never in the song or the export.");
  ImGui::SetCursorScreenPos(ImVec2(x0, ImGui::GetCursorScreenPos().y + deckwork::scaled(6)));
  // The heading has moved the cursor, and audio_row_end measures the row from `y`, so it is read
  // afresh.
  y = ImGui::GetCursorScreenPos().y;
  audio_row("DAC leakage", x0, t, rows);
  {
    // Keeps the index within the three choices: a value above 2 shows as Off.
    std::size_t i = std::min<uint8_t>(env.dac_leakage, 2);
    if (segmented("dac_leakage", i, {"By chip", "On", "Off"}, t, &st.drawn["dac_leakage"]) && i != env.dac_leakage)
      out.dac_leakage = uint8_t(i);
  }
  audio_row_end(x0, y);
  if (rows) rows->close(y);
  return out;
}

}  // namespace pages
