// Numbers typed into the export window's boxes and the Preferences pages' fields of the real App,
// a character a frame as a musician types them: nothing is taken while the text is typed; Enter
// takes it once (one "export settings" step where the song keeps it), kept to the field's range,
// Escape keeps the value. And the Audio page's Percussive button lights the Percussive instruments
// and shows selected while they alone are lit.
#include "app/app_testing.h"

#include "views/pages/export_window.h"

#include "sidcore/store/lib.h"
#include "sidcore/store/lib_instr_edits.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

namespace app {
namespace typed_settings_in_app {

using testing::Driver;
using testing::history;
using testing::type_slowly;

// File > Export... on its Audio page, drawn.
pages::ExportWindow* open_audio_export(Driver& d) {
  d.app().settings.export_kind = 1;
  d.app().files.export_window_requested = true;
  d.frames(3);
  pages::ExportWindow* w = d.app().files.export_window.get();
  if (w) w->target = pages::ExportTarget::Audio;
  d.frames(2);
  return w;
}

std::optional<ImRect> control(const pages::ExportWindow& w, std::string_view label) {
  for (const auto& [l, r] : w.drawn.controls)
    if (l == label) return r;
  return std::nullopt;
}

AudioExport song_audio() { return lib::export_settings()->audio; }

// Each field, typed into: the value it shows (the song's, or the setting), unchanged while the
// text is typed, and what it is once the editing ends.
TEST(AppTypedSettings, EachFieldTakesItsTypedNumberOnceTheEditingEnds) {
  Driver d(std::nullopt, {1920, 1440});
  lib::set_locators(8, 16, 40, true);  // the Length row's laps box shows with the locators on
  pages::ExportWindow* w = open_audio_export(d);
  ASSERT_NE(w, nullptr);
  // Pace "exactly": the BPM row, at the song's BPM rounded.
  const std::optional<ImRect> pace = control(*w, "Pace");
  ASSERT_TRUE(pace);
  ASSERT_TRUE(w->tempo) << "the song's tempo is measured";
  ASSERT_LE(w->tempo->lowest, 110);
  ASSERT_GE(w->tempo->highest, 130) << "the range holds the BPMs typed below";
  d.click_at(ImVec2(pace->Max.x - 10, pace->GetCenter().y));
  d.frames(3);
  ASSERT_TRUE(song_audio().bpm) << "exactly: written into the song";

  struct Case {
    const char* field;  // the export window's control, or "FFT from" on the Editor page
    const char* typed;
    SDL_Keycode end;
    std::function<double()> read;
    double after;
    bool song;  // the song keeps it: one "export settings" step when it changes
  };
  const auto bpm = [] { return double(song_audio().bpm.value_or(0)); };
  const auto tail = [] { return double(song_audio().tail); };
  const auto laps = [] { return double(song_audio().passes); };
  const auto fft_from = [&d] { return double(d.app().settings.fft_floor); };
  const Case cases[] = {
      {"BPM", "120", SDLK_RETURN, bpm, 120, true},             // neither 1 nor 12 on the way
      {"BPM", "127.123", SDLK_RETURN, bpm, 127.123, true},     // its three decimals kept
      {"BPM", "99", SDLK_ESCAPE, bpm, 127.123, true},          // Escape keeps the value
      {"BPM", "5", SDLK_RETURN, bpm, w->tempo->lowest, true},  // kept to the song's range
      {"Tail", "2.5", SDLK_RETURN, tail, 2.5, true},
      {"Tail", "45", SDLK_RETURN, tail, 30, true},
      {"Laps", "12", SDLK_RETURN, laps, 12, true},
      {"Laps", "3", SDLK_ESCAPE, laps, 12, true},
      {"FFT from", "-30", SDLK_RETURN, fft_from, -30, false},  // not -3 on the way (kept to -18)
      {"FFT from", "-9", SDLK_ESCAPE, fft_from, -30, false},
  };
  bool on_editor_page = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " " + c.typed);
    std::optional<ImRect> at;
    if (std::string_view(c.field) == "FFT from") {
      if (!on_editor_page) {
        d.key(SDLK_ESCAPE);  // the export window closes
        d.frames(2);
        ASSERT_EQ(d.app().files.export_window, nullptr);
        testing::open_preferences_section(d, "Editor");
        d.frames(2);
        on_editor_page = true;
      }
      if (d.app().editor_page.drawn.count("fft_from")) at = d.app().editor_page.drawn.at("fft_from");
    } else {
      w = d.app().files.export_window.get();
      ASSERT_NE(w, nullptr) << "the export window stays open";
      at = control(*w, c.field);
    }
    ASSERT_TRUE(at) << "drawn";
    const double before = c.read();
    const std::size_t steps = history().size();
    type_slowly(d, at->GetCenter(), c.typed, c.end, [&] {
      EXPECT_EQ(c.read(), before) << "nothing is taken while the text is typed";
      EXPECT_EQ(history().size(), steps);
    });
    EXPECT_NEAR(c.read(), c.after, 1e-4);
    const bool changed = std::abs(before - c.after) > 1e-4;
    EXPECT_EQ(history().size(), steps + (changed && c.song ? 1 : 0));
    if (changed && c.song) {
      EXPECT_EQ(history().back(), "export settings");
    }
  }
}

// The BPM row's slider is dragged only: a Ctrl+click there opens no text to type into, whose
// every keystroke would be a BPM (the box beside it takes typed numbers).
TEST(AppTypedSettings, TheBpmSliderTakesNoTypedText) {
  Driver d(std::nullopt, {1920, 1440});
  pages::ExportWindow* w = open_audio_export(d);
  ASSERT_NE(w, nullptr);
  const std::optional<ImRect> pace = control(*w, "Pace");
  ASSERT_TRUE(pace);
  d.click_at(ImVec2(pace->Max.x - 10, pace->GetCenter().y));
  d.frames(3);
  const std::optional<ImRect> box = control(*w, "BPM");
  ASSERT_TRUE(box);
  ASSERT_TRUE(song_audio().bpm);
  const std::size_t steps = history().size();
  // The slider's middle, left of the box; the slider keeps its value under a click there.
  const ImVec2 at(box->Min.x - 120, box->GetCenter().y);
  d.frames(30);
  d.push_key_event(true, SDLK_LCTRL, KMOD_LCTRL);
  d.frame();
  d.click_at(at);
  d.push_key_event(false, SDLK_LCTRL);
  d.frame();
  const float clicked = song_audio().bpm.value_or(0);
  d.type("1");
  d.frames(2);
  d.key(SDLK_RETURN);
  d.frames(2);
  EXPECT_EQ(song_audio().bpm.value_or(0), clicked) << "nothing typed reaches the BPM";
  EXPECT_LE(history().size(), steps + 1) << "at most the click's own step";
}

// Whether a filled shape the toolkit drew over the middle of `r` has the colour `c`.
bool filled_with(ImGuiContext* ctx, const ImRect& r, ImU32 c) {
  ImRect in = r;
  in.Expand(1);
  for (ImGuiWindow* win : ctx->Windows) {
    if (!win->WasActive || win->Hidden) continue;
    for (const ImDrawVert& v : win->DrawList->VtxBuffer)
      if (v.col == c && in.Contains(v.pos)) return true;
  }
  return false;
}

// Percussive lights exactly the instruments marked Percussive and shows selected while they are
// what is lit; one more instrument lit, it no longer does.
TEST(AppTypedSettings, PercussiveLightsThePercussiveInstrumentsAndShowsSelectedWhileTheyAloneAreLit) {
  Driver d(std::nullopt, {1920, 1440});
  Song s = lib::default_song();
  while (s.names.size() < 4) s.add_instrument();
  s.instr_drum[1][0] = 1;  // marked Percussive, as the drum view's switch marks them
  s.instr_drum[3][0] = 1;
  lib::new_song(s);
  d.frames(2);
  pages::ExportWindow* w = open_audio_export(d);
  ASSERT_NE(w, nullptr);
  const std::optional<ImRect> button = control(*w, "Percussive");
  ASSERT_TRUE(button);
  ImGui::SetCurrentContext(d.ui().context());
  const ImU32 lit = ImGui::GetColorU32(ImGuiCol_ButtonActive), plain = ImGui::GetColorU32(ImGuiCol_Button);
  ASSERT_NE(lit, plain);
  const ImVec2 away(button->Max.x + 300, button->Max.y + 200);
  const auto selected = [&] {
    d.move(away);  // not hovered: the button shows its own fill
    d.frames(2);
    return filled_with(d.ui().context(), *control(*w, "Percussive"), lit);
  };
  EXPECT_FALSE(selected()) << "nothing lit";
  d.click_at(*button);
  EXPECT_EQ(w->audio.instruments, 0b1010u) << "instruments 1 and 3";
  EXPECT_TRUE(selected());
  std::optional<ImRect> first;
  for (const auto& [l, r] : w->drawn.controls)
    if (l.starts_with("00 ")) first = r;
  ASSERT_TRUE(first) << "instrument 0's pill";
  d.click_at(*first);
  EXPECT_EQ(w->audio.instruments, 0b1011u);
  EXPECT_FALSE(selected()) << "another instrument lit with them";
  d.click_at(*first);
  EXPECT_TRUE(selected()) << "the Percussive ones alone again";
}

}  // namespace typed_settings_in_app
}  // namespace app
