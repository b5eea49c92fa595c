// The Preferences window (its header, the column of its four sections Editor, Audio, MIDI and
// Keys, and the page of the one on show) and the Shortcuts popup of the ten page keys, drawn
// after the middle panel.
#include "app/frame_parts.h"
#include "app/hosts/audio_devices.h"
#include "app/hosts/help_host.h"
#include "app/art/icons.h"
#include "app/hosts/keys_bridge.h"
#include "app/hosts/live_host.h"
#include "app/hosts/midi_host.h"
#include "app/windows/popups.h"
#include "app/hosts/prefs_host.h"

#include "app/hosts/editor_prefs.h"
#include "live/live_state.h"
#include "mapping/texts.h"
#include "sidcore/engine/control.h"
#include "sidcore/store/lib.h"
#include "sidcore/store/lib_engine.h"

#include "ui/env_flags.h"
#include "ui/keys.h"

#include "views/help/help_window.h"
#include "views/pages/caps_page.h"
#include "views/pages/keys_page.h"
#include "views/pages/shortcuts_page.h"
#include "views/timeline/timeline.h"

#include "deckwork/interact.h"
#include "deckwork/kit.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <utility>

namespace app {

using deckwork::Anchor;
using deckwork::Painter;

namespace {

constexpr std::array<const char*, 4> kSections{"Editor", "Audio", "MIDI", "Keys"};

// The section column down the window's left side, one row a section; the one on show is drawn
// selected. Gives the one clicked.
std::optional<uint8_t> section_column(uint8_t current, const ImRect& column, const deckwork::Theme& t) {
  const deckwork::FontId font = deckwork::prop_font(13);
  std::optional<uint8_t> picked;
  const float h = std::round(deckwork::scaled(26));
  float y = column.Min.y;
  for (uint8_t i = 0; i < kSections.size(); ++i) {
    const ImRect r(ImVec2(column.Min.x, y), ImVec2(column.Max.x, y + h));
    const deckwork::Response resp = deckwork::interact(ImGui::GetID(kSections[i]), r, deckwork::Sense::Click);
    const Painter p = Painter::window(r.Min, r.Max);
    const bool on = i == current;
    if (on || resp.hovered)
      p.rect_filled(r.Min, r.Max, deckwork::Rounding::all(3), on ? t.accent : t.widget_hover);
    p.text(ImVec2(r.Min.x + deckwork::scaled(10), r.GetCenter().y), Anchor::LeftCenter, kSections[i], font,
           on ? t.text_strong : t.text);
    if (resp.clicked) picked = i;
    y = r.Max.y + deckwork::scaled(2);
  }
  return picked;
}

// The header across the window's top: the title at its left, the Help switch from its middle
// to 14 before the close button, the close button at its right. Whether the close button was
// clicked.
bool prefs_header(App& a, const ImRect& header, const deckwork::Theme& t) {
  const Painter p = Painter::window(header.Min, header.Max);
  p.text(ImVec2(header.Min.x, header.GetCenter().y), Anchor::LeftCenter, "Preferences", deckwork::prop_font(14), t.text);
  const std::string hover = "Close Preferences (" + key_or_no_key(keys::kind::Close) + ")";
  // The close button sits 32 in from the area's right edge; the area ends 12 right of the header.
  const ImRect area(header.Min, ImVec2(header.Max.x + deckwork::scaled(12), header.Max.y));
  ImRect drawn;
  const bool clicked = pages::tab_close_button("prefs_close", hover.c_str(), t, area, &drawn);
  a.windows.prefs_close_at = drawn.GetCenter();
  const ImRect help(ImVec2(header.GetCenter().x, header.Min.y), ImVec2(drawn.Min.x - deckwork::scaled(14), header.Max.y));
  ImRect help_drawn;
  if (pages::help_switch(help, a.settings.settings_help, t, &help_drawn)) a.settings.settings_help = !a.settings.settings_help;
  a.windows.prefs_help_at = help_drawn.GetCenter();
  return clicked;
}

void draw_keys_section(App& a, const ImRect& rect, const deckwork::Theme& t) {
  const keys::MidiBindingsView midi = midi_bindings_view(a);
  pages::KeysPageEnv env{a.listen, a.status, a.requests, t, &midi, a.settings.settings_help, {}};
  // A row's menu holds its action's Learn MIDI and Forget MIDI.
  env.midi_menu_items = [&a](keys::Action action) {
    const keys::LearnEntry entry{action, ""};
    if (learn_midi_menu_item(a, std::span(&entry, 1))) ImGui::CloseCurrentPopup();
  };
  const pages::KeysPageResult r = pages::draw_input_page(a.keys_page, env, rect);
  if (r.help_column && r.help_column->GetWidth() > 1 && r.help_column->GetHeight() > 1) {
    ImGui::SetCursorScreenPos(r.help_column->Min);
    ImGui::BeginChild("keys_help", r.help_column->GetSize(), false);
    settings_help_column(a, pages::HelpColumn{help::pages()[help::kKeysPage].file_name, std::nullopt, false}, t);
    ImGui::EndChild();
  }
  // A note-key section switched: the held keys follow (the computer keys are up while the
  // Keys page has the keyboard).
  if (r.section_switched) follow_held_keys(a);
}

// The Editor page on the App's view settings and the process-wide theme, text size and zoom.
void draw_editor_section(App& a, const ImRect& rect, const deckwork::Theme& t, pages::SettingsRows& rows) {
  ViewSettings& s = a.settings;
  pages::EditorPageValues v{.theme = a.editor_txt.prefs.theme, .text_scale = deckwork::ui_scale(), .zoom = a.editor_txt.prefs.zoom,
                            .clock_bars = s.clock_bars, .hex_data = s.hex_data, .fft_tilt = s.fft_tilt,
                            .fft_smooth = s.fft_smooth, .fft_from = s.fft_floor, .fft_to = s.fft_top,
                            .arp_window = s.arp_window, .arp_names = s.arp_names,
                            .voice_colours = s.voice_colours};
  const float zoom_before = v.zoom;
  // With the debug flag, the play-along's timings, read under its lock.
  std::optional<pages::EditorDebugTimings> timings;
  if (debug()) {
    live::Shared& sh = live::shared();
    std::lock_guard<std::mutex> g(sh.lock);
    timings = pages::EditorDebugTimings{sh.state.note_waits, sh.state.chord_spreads};
  }
  const pages::EditorPageResult r =
      pages::draw_editor_page(a.editor_page, t, v, rect, &rows, timings ? &*timings : nullptr);
  if (!r.changed) return;
  a.editor_txt.set_theme(v.theme);
  deckwork::set_ui_scale(v.text_scale);
  a.editor_txt.set_zoom(v.zoom);
  s.clock_bars = v.clock_bars;
  s.hex_data = v.hex_data;
  set_hex_data(v.hex_data);
  s.fft_tilt = v.fft_tilt;
  s.fft_smooth = v.fft_smooth;
  s.fft_floor = v.fft_from;
  s.fft_top = v.fft_to;
  s.arp_window = v.arp_window;
  s.arp_names = v.arp_names;
  s.voice_colours = v.voice_colours;
  // The theme, the text size and the zoom are preference lines, written at once; the view lines
  // follow by the window state's rule, a second after they stop changing.
  if (r.save_now || v.zoom != zoom_before) (void)save_editor_prefs(a.editor_txt);
}

// Whether a menu or list of the toolkit is on screen (one of the window's drop-downs or row menus).
bool toolkit_popup_shown() {
  for (const ImGuiPopupData& p : GImGui->OpenPopupStack)
    if (p.Window && p.Window->WasActive && !(p.Window->Flags & ImGuiWindowFlags_Modal)) return true;
  return false;
}

// The window's own keys among the frame's: Escape closes an open menu or list first, else the
// window (not while a field is typed into or the Keys page listens); the Preferences key closes
// it too. Whether the window closed.
bool prefs_keys_close(App& a) {
  deckwork::FrameInput& in = deckwork::kit().input;
  const auto esc = std::find_if(in.presses.begin(), in.presses.end(), [](const deckwork::KeyPress& k) {
    return k.key == SDLK_ESCAPE && !k.repeat;
  });
  if (esc != in.presses.end()) {
    if (toolkit_popup_shown()) {
      in.presses.erase(esc);
      ImGui::ClosePopupsExceptModals();
    } else if (prefs_escape_closes(a)) {
      return true;
    }
  }
  if (a.text_focus || a.listen.listening() ||
      !keys::action_triggered(in, keys::Action{keys::kind::Preferences, 0}, false))
    return false;
  a.windows.prefs_page = 255;
  return true;
}

}  // namespace

void windows_take_keys(App& a) {
  if (a.files.file_window) return;  // it takes them itself as the files' part of the frame starts
  if (a.files.export_window)
    a.export_keys = take_frame_keys(a);
  else if (a.windows.prefs_page <= 3 && !a.listen.listening())
    a.prefs_keys = take_frame_keys(a);
}

KeptInput take_frame_keys(App& a) {
  deckwork::FrameInput& in = deckwork::kit().input;
  KeptInput kept;
  KeptInput& forwarded = a.forwarded_input;
  kept.presses.insert(kept.presses.end(), in.presses.begin(), in.presses.end());
  kept.presses.insert(kept.presses.end(), forwarded.presses.begin(), forwarded.presses.end());
  kept.text += in.text + forwarded.text;
  kept.clipboard.insert(kept.clipboard.end(), in.clipboard.begin(), in.clipboard.end());
  kept.clipboard.insert(kept.clipboard.end(), forwarded.clipboard.begin(), forwarded.clipboard.end());
  drop_frame_keys();
  forwarded = {};
  return kept;
}

bool hand_kept_keys(std::optional<KeptInput> kept) {
  if (!kept) return false;
  deckwork::FrameInput& in = deckwork::kit().input;
  in.presses.insert(in.presses.end(), kept->presses.begin(), kept->presses.end());
  in.text += kept->text;
  in.clipboard.insert(in.clipboard.end(), kept->clipboard.begin(), kept->clipboard.end());
  return true;
}

void drop_frame_keys() {
  deckwork::FrameInput& in = deckwork::kit().input;
  in.presses.clear();
  in.text.clear();
  in.clipboard.clear();
}

void window_zoom_step(App& a) {
  float& z = deckwork::kit().zoom;
  if (a.zoom_sent && std::abs(z - *a.zoom_sent) >= 0.001f) {
    a.editor_txt.set_zoom(z);
    z = a.editor_txt.prefs.zoom;
    (void)save_editor_prefs(a.editor_txt);
  } else if (!a.zoom_sent || std::abs(z - a.editor_txt.prefs.zoom) >= 0.001f) {
    z = a.editor_txt.prefs.zoom;
  }
  a.zoom_sent = z;
}

void ui_scale_step(App& a) {
  const float now = deckwork::ui_scale();
  if (!a.timeline || now == a.ui_scale_seen || !(now > 0) || !(a.ui_scale_seen > 0)) return;
  const float k = now / a.ui_scale_seen;
  a.ui_scale_seen = now;
  timeline::TimelineState& s = *a.timeline;
  s.lane.ruler_height = deckwork::scaled(22);
  if (std::isfinite(s.lane.row_height)) s.lane.row_height *= k;
  if (s.saved_row_height && std::isfinite(*s.saved_row_height)) *s.saved_row_height *= k;
  timeline::timeline_tracks(s);
}

namespace {

pages::AudioOutputInfo audio_output_info() {
  const engine::OpenOutput o = lib::open_output().first;
  pages::AudioOutputInfo info;
  info.kind = o.kind == engine::OpenOutput::Kind::open     ? pages::AudioOutputInfo::Kind::open
              : o.kind == engine::OpenOutput::Kind::failed ? pages::AudioOutputInfo::Kind::failed
                                                           : pages::AudioOutputInfo::Kind::none;
  info.name = o.name;
  info.missing = o.missing;
  info.rate = o.rate;
  info.channels = o.channels;
  info.error = o.error;
  return info;
}

// The Audio page on the engine's output settings; each change goes to the engine at once and
// editor.txt is written right after it (the DAC leakage is not kept).
void draw_audio_section(App& a, const ImRect& rect, const deckwork::Theme& t, pages::SettingsRows& rows) {
  // The key latency is read from the engine at most twice a second; the value read stands between.
  pages::AudioPageState& st = a.audio_page;
  if (!st.latency_read_at || a.frame_time - *st.latency_read_at >= 0.5 || a.frame_time < *st.latency_read_at) {
    st.key_latency = lib::output_latency();
    st.latency_read_at = a.frame_time;
  }
  pages::AudioPageEnv env{.theme = t, .interface_driver = lib::interface_driver_on(), .pair = {},
                          .low_latency = lib::low_latency(), .key_latency = st.key_latency,
                          .dac_leakage = lib::dac_leakage(), .output = audio_output_info(),
                          .wanted_device = lib::output_device(), .wanted_interface = lib::interface_name(),
                          .interface_drivers = lib::driver_list()};
  if (auto pair = lib::output_pair(); pair && *pair < 0xFFFF) env.pair = *pair;
  const pages::AudioPageResult r = pages::draw_audio_page(a.audio_page, env, rect, &rows);
  bool save = false;
  if (r.interface_driver) {
    lib::set_interface_driver(*r.interface_driver ? 1 : 0);
    save = true;
  }
  if (r.pair) {
    lib::set_output_pair(r.pair->has_value(), r.pair->value_or(0));
    save = true;
  }
  if (r.low_latency) {
    lib::set_low_latency(*r.low_latency);
    save = true;
  }
  if (r.dac_leakage) lib::set_dac_leakage(*r.dac_leakage);
  if (r.list_devices) st.listing = list_audio_devices();
  if (r.output_device) {
    lib::set_output_device(*r.output_device);
    save = true;
  }
  if (r.interface_name) {
    lib::set_interface_name(*r.interface_name);
    save = true;
  }
  if (save) (void)save_editor_prefs(a.editor_txt);
}

}  // namespace

void settings_help_column(App& a, const pages::HelpColumn& c, const deckwork::Theme& t) {
  if (!a.settings_help_cache) {
    a.settings_help_cache = std::make_unique<help::ViewerCache>();
    help::register_link_hooks(*a.settings_help_cache);
  }
  std::string_view markdown;
  for (const help::HelpPage& p : help::pages())
    if (p.file_name == c.manual_page) markdown = p.markdown;
  help::SettingsHelp in{markdown, c.mark, c.scroll_to_mark};
  std::optional<std::string> link;
  help::draw_settings_help(t, in, *a.settings_help_cache, link);
  if (link) (void)open_help_link(a, *link);
}

namespace {

// An open Preferences window is kept inside the main window: moved back in when the window
// shrinks under it, and made as small as it opens at (centred on that axis) where it is larger
// than the window; it grows back to its size when there is room again. Its size is the one it
// opened at or the user gave it, kept in the window's own storage.
void keep_prefs_inside(const ImGuiViewport& vp) {
  ImGuiWindow* w = ImGui::FindWindowByName("Preferences");
  if (!w || !w->WasActive) return;  // opening: placed as it opens
  ImGuiStorage& kept = w->StateStorage;
  const ImGuiID want_x = ImHashStr("prefs_want_x"), want_y = ImHashStr("prefs_want_y");
  const ImGuiID set_x = ImHashStr("prefs_set_x"), set_y = ImHashStr("prefs_set_y");
  // A size other than the one last given here is the user's (or the opening's): it is the wanted one.
  // (The toolkit keeps sizes in whole points.)
  if (std::abs(w->Size.x - kept.GetFloat(set_x, -10)) > 1 ||
      std::abs(w->Size.y - kept.GetFloat(set_y, -10)) > 1) {
    kept.SetFloat(want_x, w->Size.x);
    kept.SetFloat(want_y, w->Size.y);
  }
  const ImVec2 want(kept.GetFloat(want_x), kept.GetFloat(want_y));
  ImVec2 pos = w->Pos, size = w->Size;
  bool moved = false, resized = false;
  for (int k = 0; k < 2; ++k) {
    float& p = k == 0 ? pos.x : pos.y;
    float& z = k == 0 ? size.x : size.y;
    const float lo = k == 0 ? vp.Pos.x : vp.Pos.y, room = k == 0 ? vp.Size.x : vp.Size.y;
    const float wanted = k == 0 ? want.x : want.y;
    const float target = wanted <= room ? wanted : std::max(std::floor(room - 60), 1.0f);
    if (std::abs(target - z) > 1) {
      z = target;
      p = lo + (room - z) / 2;
      resized = moved = true;
    } else if (p < lo || p + z > lo + room) {
      p = std::clamp(p, lo, std::max(lo, lo + room - z));
      moved = true;
    }
  }
  if (moved) ImGui::SetNextWindowPos(pos, ImGuiCond_Always);
  if (resized) ImGui::SetNextWindowSize(size, ImGuiCond_Always);
  kept.SetFloat(set_x, size.x);
  kept.SetFloat(set_y, size.y);
}

}  // namespace

void draw_preferences(App& a, const deckwork::Theme& t) {
  // The keys kept aside at the frame's start are this window's, and no one's after it. (In the
  // frame that opens it, or while the file window or the Export window has them, there are none.)
  std::optional<KeptInput> kept = std::exchange(a.prefs_keys, std::nullopt);
  if (a.windows.prefs_page > 3) return;
  const bool own_keys = hand_kept_keys(std::move(kept));
  if (own_keys && prefs_keys_close(a)) {
    drop_frame_keys();
    return;
  }
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  const ImVec2 size(std::min(vp->Size.x - 60, 1500.0f), std::min(vp->Size.y - 60, 1000.0f));
  ImGui::SetNextWindowPos(ImVec2(vp->Pos.x + vp->Size.x / 2, vp->Pos.y + vp->Size.y / 2), ImGuiCond_Appearing,
                          ImVec2(0.5f, 0.5f));
  ImGui::SetNextWindowSize(size, ImGuiCond_Appearing);
  keep_prefs_inside(*vp);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, ImGui::ColorConvertU32ToFloat4(t.panel.to_imgui()));
  ImGui::Begin("Preferences", nullptr,
               ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings |
                   ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
  ImGui::PopStyleColor();
  const ImVec2 lo = ImGui::GetCursorScreenPos();
  const ImVec2 hi(ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x,
                  ImGui::GetWindowPos().y + ImGui::GetWindowContentRegionMax().y);
  const float header_h = deckwork::scaled(24);
  const bool open = !prefs_header(a, ImRect(lo, ImVec2(hi.x, lo.y + header_h)), t);
  const float top = lo.y + header_h;
  // The column is 120 wide; in a narrow window at large text it gives way to a fifth of the
  // window, but no less than its longest name needs.
  float names_w = 0;
  for (const char* name : kSections)
    names_w = std::max(names_w, deckwork::measure_text(name, deckwork::prop_font(13)).x);
  const float column_w = std::min(deckwork::scaled(120),
                                  std::max(names_w + deckwork::scaled(20), std::floor((hi.x - lo.x) * 0.2f)));
  const ImRect column(ImVec2(lo.x, top), ImVec2(lo.x + column_w, hi.y));
  if (auto picked = section_column(a.windows.prefs_page, column, t)) a.windows.prefs_page = *picked;
  {
    const float sx = std::round(column.Max.x + deckwork::scaled(8));
    ImGui::GetWindowDrawList()->AddRectFilled(ImVec2(sx, top), ImVec2(sx + deckwork::scaled(1), hi.y), t.border.to_imgui());
  }
  const ImRect body(ImVec2(column.Max.x + deckwork::scaled(16), top), hi);
  // The page in a child window of its own, so that a page laid out from its window's left edge
  // starts right of the column.
  ImGui::SetCursorScreenPos(body.Min);
  ImGui::BeginChild("prefs_section_page", body.GetSize(), false,
                    ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
  const ImRect page(body.Min, ImVec2(body.Min.x + ImGui::GetContentRegionAvail().x, body.Min.y + ImGui::GetContentRegionAvail().y));
  if (a.windows.prefs_page == 3) {
    draw_keys_section(a, page, t);
  } else {
    // Editor, Audio and MIDI in the settings page frame: with the Help switch on, the manual's
    // section of the row under the pointer beside the page.
    const uint8_t section = a.windows.prefs_page;
    pages::SettingsEnv env{t, a.settings.settings_help, ImGui::GetTime(),
                           [&a, &t](const pages::HelpColumn& c) { settings_help_column(a, c, t); }, {}};
    env.open_manual = [&a](std::string_view page) {
      open_help_request(a, HelpRequest{std::string(page), {}});
    };
    env.body = [&a, &t, section](pages::SettingsRows& rows) {
      const ImVec2 at = ImGui::GetCursorScreenPos();
      const ImVec2 room = ImGui::GetContentRegionAvail();
      const ImRect body_rect(at, ImVec2(at.x + room.x, at.y + room.y));
      if (section == 2) draw_midi_section(a, body_rect, t, &rows);
      else if (section == 1) draw_audio_section(a, body_rect, t, rows);
      else draw_editor_section(a, body_rect, t, rows);
    };
    const pages::SettingsPage kind = section == 2   ? pages::SettingsPage::Midi
                                     : section == 1 ? pages::SettingsPage::Audio
                                                    : pages::SettingsPage::Editor;
    pages::draw_settings_page(section == 2 ? a.editor_page.midi_frame : a.editor_page.frame, env, page, kind);
  }
  ImGui::EndChild();
  ImGui::End();
  a.windows.last_prefs_page = a.windows.prefs_page;
  if (!open) a.windows.prefs_page = 255;
  if (own_keys) drop_frame_keys();
}

bool prefs_escape_closes(App& a) {
  if (a.windows.prefs_page > 3 || a.text_focus || a.listen.listening()) return false;
  a.windows.prefs_page = 255;
  return true;
}

void draw_shortcuts_popup(App& a, const deckwork::Theme& t) {
  if (!a.windows.shortcuts_page) {
    if (auto ended = pages::end_rename(a.shortcuts)) {
      pages::ShortcutsPageResult r;
      r.rename = std::move(ended);
      apply_shortcuts_result(a, r);
    }
    return;
  }
  pages::ShortcutsPageEnv env{.titles = {}, .names = a.tabs.page_names, .theme = t, .current_page = a.tabs.current_page,
                              .pencil = a.icons.size() > 27 ? &a.icons[27] : nullptr};
  for (size_t i = 0; i < 10; ++i)
    if (a.tabs.pages[i]) env.titles[i] = page_title(*a.tabs.pages[i]);
  {
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    const ImRect screen(vp->WorkPos, ImVec2(vp->WorkPos.x + vp->WorkSize.x, vp->WorkPos.y + vp->WorkSize.y));
    ImGui::SetNextWindowPos(place_popup(*a.windows.shortcuts_page, screen), ImGuiCond_Appearing);  // kept on screen
    // Once its size is known, the whole popup stays inside the window: moved in from an edge it
    // passes, and no larger than the window, its rows scrolling where they are taller.
    const float margin = 4;
    ImGui::SetNextWindowSizeConstraints(ImVec2(0, 0),
                                        ImVec2(std::max(screen.GetWidth() - 2 * margin, 1.0f),
                                               std::max(screen.GetHeight() - 2 * margin, 1.0f)));
    if (const ImGuiWindow* w = ImGui::FindWindowByName("Shortcuts"); w && w->WasActive) {
      const ImVec2 size(std::min(w->Size.x, screen.GetWidth() - 2 * margin),
                        std::min(w->Size.y, screen.GetHeight() - 2 * margin));
      const ImVec2 in(std::clamp(w->Pos.x, screen.Min.x + margin,
                                 std::max(screen.Min.x + margin, screen.Max.x - margin - size.x)),
                      std::clamp(w->Pos.y, screen.Min.y + margin,
                                 std::max(screen.Min.y + margin, screen.Max.y - margin - size.y)));
      if (in.x != w->Pos.x || in.y != w->Pos.y) ImGui::SetNextWindowPos(in, ImGuiCond_Always);
    }
  }
  ImGui::PushStyleColor(ImGuiCol_WindowBg, ImGui::ColorConvertU32ToFloat4(t.panel.to_imgui()));
  ImGui::Begin("Shortcuts", nullptr,
               ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings);
  ImGui::PopStyleColor();
  ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
  const pages::ShortcutsPageResult r = pages::shortcuts_page(a.shortcuts, env);
  const bool hovered = ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows | ImGuiHoveredFlags_AllowWhenBlockedByActiveItem);
  const bool appearing = ImGui::IsWindowAppearing();
  ImGui::End();
  apply_shortcuts_result(a, r);
  // A press outside it or Escape closes it (a rename in progress is kept).
  const ImGuiIO& io = ImGui::GetIO();
  bool esc = false;
  for (const deckwork::KeyPress& k : deckwork::kit().input.presses) esc |= k.key == SDLK_ESCAPE && !k.repeat;
  if (((io.MouseClicked[0] || io.MouseClicked[1]) && !hovered && !appearing) || (esc && !a.shortcuts.rename))
    a.windows.shortcuts_page.reset();
}

void apply_shortcuts_result(App& a, const pages::ShortcutsPageResult& r) {
  if (r.store && *r.store < 10) {
    // The screen goes into the Back/Forward entry (and the unkeyed view when no key is on
    // screen), then onto key k, which becomes the key on screen.
    const uint8_t k = *r.store;
    const ViewState shown = a.capture_view();
    const bool entry = a.tabs.view_history_pos < a.tabs.view_history.size();
    if (entry) a.tabs.view_history[a.tabs.view_history_pos].second = shown;
    if (a.tabs.current_page == 10) a.tabs.start_view = shown;
    a.tabs.pages[k] = a.capture_view();
    a.tabs.current_page = k;
    if (entry) a.tabs.view_history[a.tabs.view_history_pos] = {k, *a.tabs.pages[k]};
  }
  if (r.empty && *r.empty < 10) {
    a.tabs.pages[*r.empty].reset();
    a.tabs.page_names[*r.empty].clear();
    if (a.tabs.current_page == *r.empty) a.tabs.current_page = 10;
  }
  // An empty key keeps the trimmed text; a stored page named its own title has no name of its own.
  if (r.rename && r.rename->first < 10) {
    const std::optional<ViewState>& page = a.tabs.pages[r.rename->first];
    a.tabs.page_names[r.rename->first] = pages::renamed_page_name(r.rename->second, page ? page_title(*page) : std::string());
  }
}

}  // namespace app
