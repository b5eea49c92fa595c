// The real App through the input queue: the transport buttons pressed where they are painted,
// the piano-keys bar lit by a held note key, and the output box under the timeline.
#include "app/app_testing.h"
#include "app/frame_parts.h"
#include "app/hosts/editor_prefs.h"
#include "app/hosts/keys_bridge.h"
#include "app/transport_testing.h"

#include "views/timeline/timeline.h"

#include "live/live_state.h"
#include "live/note_keys.h"

#include "ui/actions.h"
#include "ui/keys.h"

#include "sidcore/engine/callback.h"
#include "sidcore/engine/control.h"
#include "sidcore/engine/engine_readouts.h"
#include "sidcore/store/lib.h"
#include "sidcore/store/lib_engine.h"
#include "sidcore/store/view_readouts.h"

#include "deckwork/theme.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

namespace app {
namespace {

using testing::button_with_tip;
using testing::Driver;
using testing::press;

// A key of the test's own bound to the action (Stop and Loop ship without one).
struct BoundKey {
  keys::BindingList before = keys::bindings();
  BoundKey(uint8_t kind, uint8_t key) {
    keys::BindingList l = before;
    l.push_back({keys::Action{kind, 0}, keys::KeyChord{key, 0}});
    keys::set_bindings(l);
  }
  ~BoundKey() { keys::set_bindings(before); }
};

struct EngineState {
  lib::PlayState transport;
  bool loop;
  bool operator==(const EngineState&) const = default;
};
EngineState engine_state() { return {lib::transport_state(), lib::loop_on()}; }

void settle(Driver& d) { d.frames_for(250); }

TEST(TransportButtons, PlayStopAndLoopAtTheirPaintedPlacesDoWhatTheirKeysDo) {
  Driver d;
  d.frames(2);
  const auto play = button_with_tip(d, "Play (");
  const auto stop = button_with_tip(d, "Stop: pauses the song");
  const auto loop = button_with_tip(d, "Loop. Off, playback stops");
  ASSERT_TRUE(play && stop && loop) << "the transport row's Play, Stop and Loop buttons are painted";
  const BoundKey stop_key(keys::kind::Stop, keys::key::F13), loop_key(keys::kind::Loop, keys::key::F14);
  const bool loop_at_start = lib::loop_on();

  // Each step twice: by the button, then from the same start by the key.
  struct Step {
    const char* name;
    ImRect button;
    SDL_Keycode key;
  };
  const std::vector<Step> steps = {{"Play", *play, SDLK_SPACE}, {"Stop", *stop, SDLK_F13},
                                   {"Play again", *play, SDLK_SPACE}, {"Pause", *play, SDLK_SPACE},
                                   {"Loop", *loop, SDLK_F14}, {"Loop off", *loop, SDLK_F14}};
  for (const Step& s : steps) {
    const EngineState start = engine_state();
    press(d, s.button);
    settle(d);
    const EngineState by_button = engine_state();
    // Back to where the step began: the transport and the loop as they were.
    if (by_button.loop != start.loop) lib::set_loop_on(start.loop);
    if (by_button.transport != start.transport) {
      if (start.transport == lib::PlayState::playing) lib::start_playback();
      else if (start.transport == lib::PlayState::paused) {
        lib::start_playback();
        settle(d);
        lib::pause();
      } else lib::stop();
      settle(d);
    }
    ASSERT_EQ(engine_state(), start) << s.name;
    d.key(s.key);
    settle(d);
    EXPECT_EQ(engine_state(), by_button) << s.name << ": the button and its key agree";
  }
  EXPECT_EQ(lib::loop_on(), loop_at_start);
  lib::stop();
}

TEST(TransportButtons, LoopOnWrapsTheHeardPositionBackBetweenTheLocators) {
  Driver d;
  d.frame();
  const auto play = button_with_tip(d, "Play (");
  const auto loop = button_with_tip(d, "Loop. Off, playback stops");
  ASSERT_TRUE(play && loop);
  lib::set_locators(0, 0, 16, true);  // the locators at 0 and 16, switched on
  if (lib::loop_on()) lib::set_loop_on(false);
  press(d, *loop);
  ASSERT_TRUE(lib::loop_on());
  press(d, *play);
  ASSERT_EQ(lib::transport_state(), lib::PlayState::playing);
  // The heard position (the App's playhead, from the engine's audible clock) for 10 s.
  int wraps = 0;
  double last = d.app().transport.playhead, highest = 0;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < end && wraps < 2) {
    d.frame();
    std::this_thread::sleep_for(std::chrono::milliseconds(8));
    const double now = d.app().transport.playhead;
    highest = std::max(highest, now);
    if (now + 4 < last) ++wraps;
    last = now;
  }
  EXPECT_GE(wraps, 2) << "the heard position wraps back at the locator end (highest " << highest << ")";
  EXPECT_LE(highest, 17) << "and never runs far past it";
  lib::stop();
  lib::set_loop_on(false);
}

// ---- The piano-keys bar

// The keys' area of the bar: found by its "bend" label (70 points below the bar's top).
std::optional<ImRect> piano_keys_area(const Driver& d) {
  const deckwork::PaintRecord* bend = d.find("bend");
  if (!bend) return std::nullopt;
  const float y0 = bend->a.y - 70;
  return ImRect(66, y0 + 6, 1600 - 8, y0 + 68);
}

// The rectangle of note n (1 = C-0) on the keys: 55 white keys, black keys 0.6 wide and high.
ImRect key_rect(int n, const ImRect& k) {
  static constexpr int white[12] = {0, 0, 1, 1, 2, 3, 3, 4, 4, 5, 5, 6};
  const int pc = (n - 1) % 12, oct = (n - 1) / 12;
  const bool black = pc == 1 || pc == 3 || pc == 6 || pc == 8 || pc == 10;
  const float w = k.GetWidth() / 55, i = float(oct * 7 + white[pc]);
  if (!black) return ImRect(k.Min.x + w * i, k.Min.y, k.Min.x + w * (i + 1), k.Max.y);
  const float c = k.Min.x + w * (i + 1);
  return ImRect(c - 0.3f * w, k.Min.y, c + 0.3f * w, k.Min.y + 0.6f * k.GetHeight());
}

// The fills drawn over the key's rectangle in the voice's colour (opaque or faded).
int lights_on(const Driver& d, const ImRect& key, deckwork::Color32 voice, bool opaque_only) {
  int n = 0;
  for (const deckwork::PaintRecord* r : d.log().of(deckwork::PaintRecord::Kind::Fill)) {
    if (std::abs(r->a.x - key.Min.x) > 0.5f || std::abs(r->b.x - key.Max.x) > 0.5f ||
        std::abs(r->a.y - key.Min.y) > 0.5f || std::abs(r->b.y - key.Max.y) > 0.5f)
      continue;
    if (r->colour == voice) ++n;
    else if (!opaque_only && r->colour.a < 255 && r->colour.a >= 60) ++n;
  }
  return n;
}

TEST(PianoBar, AHeldNoteKeyLightsItsKeyAndTheReleaseLetsItGo) {
  Driver d;
  d.frame();
  EXPECT_EQ(d.find("bend"), nullptr) << "no piano while the instrument editor is closed";
  d.app().open_tab(kTabInstrument);
  d.frames(2);
  const auto keys_area = piano_keys_area(d);
  ASSERT_TRUE(keys_area) << "the instrument editor open: the piano-keys bar along the foot";
  EXPECT_NE(d.find("mod"), nullptr);
  EXPECT_NE(d.find("C4"), nullptr);
  EXPECT_NE(d.find("your keys: octave " + std::to_string(d.app().transport.entry_octave) + " (Oct, " +
                   key_or_no_key(keys::kind::OctDown) + "/" + key_or_no_key(keys::kind::OctUp) + ")"),
            nullptr);
  // Z's note key at the entry octave: note 1 + 12 (Oct - 1) + k.
  const auto k = keys::note_of_key(keys::KeyChord{keys::key::Z, 0});
  ASSERT_TRUE(k);
  const int note = 1 + 12 * (d.app().transport.entry_octave - 1) + *k;
  const ImRect key = key_rect(note, *keys_area);
  const deckwork::Color32 c = d.app().settings.voice_colours[0];
  const deckwork::Color32 voice = deckwork::Color32::rgb(c.r, c.g, c.b);
  EXPECT_EQ(lights_on(d, key, voice, false), 0);
  d.push_key_event(true, SDLK_z);
  // A loaded machine may take seconds to bring the engine's clock round.
  const bool lit = d.frames_until([&] { return lights_on(d, key, voice, true) > 0; }, 20000);
  EXPECT_TRUE(lit) << "the held Z lights note " << note << " in voice 1's colour";
  // No other key lights while one note sounds on one voice.
  int others = 0;
  for (int n = 1; n <= 94; ++n)
    if (n != note) others += lights_on(d, key_rect(n, *keys_area), voice, false);
  EXPECT_EQ(others, 0);
  d.push_key_event(false, SDLK_z);
  const bool dark = d.frames_until([&] { return lights_on(d, key, voice, false) == 0; }, 20000);
  EXPECT_TRUE(dark) << "released, the key goes dark once its voice falls silent";
}

TEST(PianoBar, TheMouseOnTheKeysHoldsOneNoteAndTheBendSpringsBack) {
  Driver d;
  d.app().open_tab(kTabInstrument);
  d.frames(2);
  const auto keys_area = piano_keys_area(d);
  ASSERT_TRUE(keys_area);
  auto mouse_notes = [] {
    std::lock_guard<std::mutex> g(live::shared().lock);
    std::vector<int> out;
    for (const live::HeldKey& h : live::shared().state.held)
      if (h.source == 2) out.push_back(h.a);
    return out;
  };
  // C-4 (49) then a drag to D-4 (51): one mouse note at a time. The lower part of C#-4's
  // column is C-4's white key; its upper part the black key (50).
  const ImRect c4 = key_rect(49, *keys_area), d4 = key_rect(51, *keys_area), cs4 = key_rect(50, *keys_area);
  const ImVec2 at_c(c4.GetCenter().x, c4.Max.y - 4), at_d(d4.GetCenter().x, d4.Max.y - 4);
  d.move(at_c);
  d.frame();
  d.button(true, at_c);
  d.frames(2);
  EXPECT_EQ(mouse_notes(), std::vector<int>{49});
  d.move(ImVec2(cs4.GetCenter().x, cs4.Min.y + 3));
  d.frames(2);
  EXPECT_EQ(mouse_notes(), std::vector<int>{50}) << "the black key's upper part";
  d.move(at_d);
  d.frames(2);
  EXPECT_EQ(mouse_notes(), std::vector<int>{51});
  d.button(false, at_d);
  d.frames(2);
  EXPECT_EQ(mouse_notes(), std::vector<int>{});

  // The bend strip: its top is 8191, its foot -8191; let go, the bend is 0 at once.
  const deckwork::PaintRecord* label = d.find("bend");
  ASSERT_NE(label, nullptr);
  const float y0 = label->a.y - 70;
  const ImRect strip(8, y0 + 6, 30, y0 + 68);
  auto bend = [] {
    std::lock_guard<std::mutex> g(live::shared().lock);
    return live::shared().state.bend;
  };
  struct Case {
    float y;
    int16_t want;
  };
  for (const Case& c : {Case{strip.Min.y, 8191}, Case{strip.Max.y - 0.01f, -8191}}) {
    const ImVec2 at(strip.GetCenter().x, c.y);
    d.move(at);
    d.frame();
    d.button(true, at);
    d.frames(2);
    EXPECT_NEAR(bend(), c.want, 300) << "pressed at y " << c.y;
    EXPECT_EQ(bend() > 0, c.want > 0);
    d.button(false, at);
    d.frame();
    EXPECT_EQ(bend(), 0) << "released: the bend springs back";
  }
}

// At every text size the "bend" and "mod" labels stand apart under their strips, inside the
// window and left of the keys; at 100 % each is centred under its strip.
TEST(PianoBar, TheStripLabelsStandApartAtEveryTextSize) {
  for (const float scale : {1.0f, 1.5f, 2.0f}) {
    SCOPED_TRACE("text " + std::to_string(scale));
    Driver d;
    d.app().open_tab(kTabInstrument);
    d.frame();
    deckwork::set_ui_scale(scale);
    d.frames(3);
    const deckwork::PaintRecord* bend = d.find("bend");
    const deckwork::PaintRecord* mod = d.find("mod");
    ASSERT_TRUE(bend && mod);
    EXPECT_GE(bend->a.x, 0.0f) << "inside the window";
    EXPECT_LE(bend->b.x + 4, mod->a.x) << "apart";
    EXPECT_LE(mod->b.x, 66.0f) << "left of the keys";
    EXPECT_NEAR(bend->a.y, mod->a.y, 0.5f) << "on one line";
    EXPECT_GT(bend->b.y - bend->a.y, 8.0f) << "readable";
    if (scale == 1.0f) {
      EXPECT_NEAR((bend->a.x + bend->b.x) / 2, 19.0f, 0.5f) << "centred under the bend strip";
      EXPECT_NEAR((mod->a.x + mod->b.x) / 2, 47.0f, 0.5f) << "centred under the mod strip";
    }
    install_shared_prefs(EditorPrefs{});
  }
}

// ---- The maximised voice scope

TEST(MaximisedScope, AClickTogglesTheVoicesMuteTheButtonRestoresAndThePianoTakesPrecedence) {
  Driver d;
  d.app().tabs.layout.max = uint8_t(1);
  d.frame();
  std::optional<ImRect> restore;
  for (const deckwork::PaintRecord* r : d.log().of(deckwork::PaintRecord::Kind::Fill))
    if (std::abs(r->b.x - r->a.x - 28) < 0.5f && std::abs(r->b.y - r->a.y - 28) < 0.5f && r->a.x == 4 && r->a.y > 500)
      restore = ImRect(r->a, r->b);
  ASSERT_TRUE(restore) << "the restore button at the scope's top left";
  const ImVec2 on_scope(600, restore->Max.y + 20);
  // Voice 1 soloed: voice 2's mute flips, but it stays silenced while the solo lasts.
  d.app().timeline->headers.voice_solo = {true, false, false};
  for (bool want : {true, false}) {
    d.move(on_scope);
    d.frame();
    d.button(true, on_scope);
    d.frame();
    d.button(false, on_scope);
    d.frames(2);
    EXPECT_EQ(d.app().timeline->headers.voice_mute[1], want);
    EXPECT_EQ(lib::voice_mutes() & 2, 2) << "silenced while voice 1 is soloed";
  }
  d.app().timeline->headers.voice_solo = {false, false, false};
  // The instrument editor open: the piano keys; closed: the scope again.
  d.app().open_tab(kTabInstrument);
  d.frames(2);
  EXPECT_NE(d.find("bend"), nullptr);
  d.app().tabs.left_tab = kNoTab;
  d.frames(2);
  EXPECT_EQ(d.find("bend"), nullptr);
  EXPECT_EQ(d.app().tabs.layout.max, std::optional<uint8_t>(1));
  const ImVec2 r = restore->GetCenter();
  d.move(r);
  d.frame();
  d.button(true, r);
  d.frame();
  d.button(false, r);
  d.frames(2);
  EXPECT_FALSE(d.app().tabs.layout.max) << "restored into the column";
}

// The restore button is drawn lit (the accent frame of a button that is on); a right click
// leaves the scope maximised; a press begun on the scope that ends over the button restores.
TEST(MaximisedScope, TheRestoreButtonIsLitAndAPrimaryPressEndingOverItRestores) {
  Driver d;
  d.app().tabs.layout.max = uint8_t(1);
  d.frame();
  const deckwork::Theme& t = deckwork::THEMES[0].theme;
  std::optional<ImRect> restore;
  bool lit = false;
  for (const deckwork::PaintRecord& r : d.log().items)
    if (std::abs(r.b.x - r.a.x - 28) < 0.5f && std::abs(r.b.y - r.a.y - 28) < 0.5f && r.a.x == 4 && r.a.y > 500) {
      restore = ImRect(r.a, r.b);
      lit |= r.kind == deckwork::PaintRecord::Kind::Stroke && r.colour == t.accent;
    }
  ASSERT_TRUE(restore) << "the restore button at the scope's top left";
  EXPECT_TRUE(lit) << "drawn lit";
  const ImVec2 at = restore->GetCenter();
  d.move(at);
  d.frame();
  d.button(true, at, SDL_BUTTON_RIGHT);
  d.frame();
  d.button(false, at, SDL_BUTTON_RIGHT);
  d.frames(2);
  EXPECT_EQ(d.app().tabs.layout.max, std::optional<uint8_t>(1)) << "a right click is not a use";
  const bool muted = d.app().timeline->headers.voice_mute[1];
  const ImVec2 on_scope(600, restore->Max.y + 20);
  d.move(on_scope);
  d.frame();
  d.button(true, on_scope);
  d.frame();
  d.move(at);
  d.frame();
  d.button(false, at);
  d.frames(2);
  EXPECT_FALSE(d.app().tabs.layout.max) << "restored into the column";
  EXPECT_EQ(d.app().timeline->headers.voice_mute[1], muted) << "the press on the scope was no click of it";
}

// ---- The output box

TEST(LensLabels, WhiteSpaceRunsBecomeOneSpaceAndTheEndsAreTrimmed) {
  Driver d;
  App& a = d.app();
  const ImRect r(ImVec2(1, 2), ImVec2(3, 4));
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Click: the spectrum.", "Click: the spectrum."},
      {"  two\t\tspaces \n and\rmore  ", "two spaces and more"},
      {" \t\n ", ""},
      {"", ""},
  };
  for (const auto& [in, want] : cases) {
    a.windows.lens_labels.clear();
    a.add_lens_label(r, in);
    ASSERT_EQ(a.windows.lens_labels.size(), 1u);
    EXPECT_EQ(a.windows.lens_labels[0].text, want) << "[" << in << "]";
    EXPECT_FALSE(a.windows.lens_labels[0].card);
  }
  a.add_lens_label(r, std::string("owned  text"), std::string("card"));
  EXPECT_EQ(a.windows.lens_labels.back().text, "owned text");
  EXPECT_EQ(a.windows.lens_labels.back().card, std::optional<std::string>("card"));
}

TEST(LensLabels, TheOutputBoxRegistersItsHoverTextWhileTheLensIsOn) {
  Driver d;
  d.app().settings.output_view = 2;
  d.frame();
  auto box_labels = [&] {
    std::vector<std::string> out;
    for (const LensLabel& l : d.app().windows.lens_labels)
      if (l.rect.Min.x == d.app().output_box.rect.Min.x && l.rect.Max.y == d.app().output_box.rect.Max.y)
        out.push_back(l.text);
    return out;
  };
  EXPECT_EQ(box_labels(), std::vector<std::string>{});
  d.app().windows.lens_on = true;
  d.frames(2);
  EXPECT_EQ(box_labels(), std::vector<std::string>{"Click: a spectrum per voice."});
  d.frame();
  EXPECT_EQ(box_labels().size(), 1u) << "refilled every frame";
  d.app().windows.lens_on = false;
  d.app().settings.output_view = 0;
  d.frame();
}

// The wave's strokes: vertical lines inside the box that are not its grid (top to bottom).
int wave_strokes(const Driver& d, const ImRect& box) {
  int n = 0;
  for (const deckwork::PaintRecord* r : d.log().of(deckwork::PaintRecord::Kind::Line)) {
    if (r->a.x != r->b.x || r->a.x < box.Min.x || r->a.x > box.Max.x) continue;
    if (r->a.y < box.Min.y || r->b.y > box.Max.y + 0.5f || r->a.y > box.Max.y) continue;
    const bool grid = std::min(r->a.y, r->b.y) == box.Min.y && std::max(r->a.y, r->b.y) == box.Max.y;
    if (!grid && std::abs(r->a.y - r->b.y) > 1.5f) ++n;
  }
  return n;
}

TEST(OutputBox, TheWaveShowsTheOutputWhileANotePlaysAndIsFlatInSilence) {
  Driver d;
  d.frames_for(300);
  const ImRect box = d.app().output_box.rect;
  ASSERT_GT(box.GetHeight(), 30) << "the output box stands along the foot";
  // It ends where the status bar begins (the bar's fill runs across the window at the foot).
  std::optional<float> bar_top;
  for (const deckwork::PaintRecord* r : d.log().of(deckwork::PaintRecord::Kind::Fill))
    if (r->a.x == 0 && r->b.x == 1600 && r->b.y == 1000 && r->a.y > 900) bar_top = r->a.y;
  ASSERT_TRUE(bar_top);
  EXPECT_EQ(box.Max.y, *bar_top) << "the box does not run into the status bar";
  EXPECT_EQ(box.GetHeight(), d.app().settings.wave_h);
  EXPECT_EQ(d.app().settings.output_view, 0);
  // A loaded machine may take seconds to bring the engine's clock round.
  const auto flat = [&] { return wave_strokes(d, box) == 0; };
  EXPECT_TRUE(d.frames_until(flat, 20000)) << "silence: a flat line";
  d.push_key_event(true, SDLK_z);
  EXPECT_TRUE(d.frames_until([&] { return wave_strokes(d, box) > 10; }, 20000)) << "a note held: the wave shows it";
  d.push_key_event(false, SDLK_z);
  EXPECT_TRUE(d.frames_until(flat, 20000)) << "released and rung out: flat again";
}

TEST(OutputBox, ClicksStepThroughTheLayoutsAndTheHoverNamesTheNext) {
  Driver d;
  d.host().own_windows = true;  // the detached spectrum gets a window of its own
  d.frame();
  d.app().settings.output_view = 0;
  d.app().windows.spectrum_window = false;
  d.frame();
  const ImRect box = d.app().output_box.rect;
  // Low in the box, away from the detach button at its top right.
  const ImVec2 at(box.Min.x + 40, box.Max.y - 10);
  struct Step {
    uint8_t mode;
    const char* hover;
    const char* drawn;  // a text the layout draws, or none
  };
  const std::vector<Step> steps = {{1, "Click: each bar split by voice.", nullptr},
                                   {2, "Click: a spectrum per voice.", nullptr},
                                   {3, "Click: the FFT analyzer.", nullptr},
                                   {4, "Click: back to the wave.", "1k"},
                                   {0, "Click: the spectrum.", nullptr}};
  d.move(at);
  d.frames(2);
  EXPECT_NE(d.find("Click: the spectrum."), nullptr);
  for (const Step& s : steps) {
    d.button(true, at);
    d.frame();
    d.button(false, at);
    d.frames(2);
    EXPECT_EQ(d.app().settings.output_view, s.mode);
    EXPECT_NE(d.find(s.hover), nullptr) << "mode " << int(s.mode);
    if (s.drawn) {
      EXPECT_NE(d.find(s.drawn), nullptr) << "mode " << int(s.mode);
    }
    EXPECT_EQ(d.find("detach") != nullptr, s.mode != 0) << "the detach button while a spectrum shows";
  }
  // FFT: the level lines of the default range in the box (-84 to -12 dB).
  d.app().settings.output_view = 4;
  d.frames(2);
  EXPECT_NE(d.find("10k"), nullptr);
  // Detached while "boxes" shows: the box goes back to the wave, the window takes "boxes".
  d.app().settings.output_view = 3;
  d.frames(2);
  const deckwork::PaintRecord* detach = d.find("detach");
  ASSERT_NE(detach, nullptr);
  const ImVec2 on((detach->a.x + detach->b.x) / 2, (detach->a.y + detach->b.y) / 2);
  d.move(on);
  d.frame();
  EXPECT_NE(d.find("The spectrum in a window of its own."), nullptr);
  d.button(true, on);
  d.frame();
  d.button(false, on);
  d.frames(2);
  EXPECT_TRUE(d.app().windows.spectrum_window);
  EXPECT_EQ(d.app().settings.output_view, 0);
  EXPECT_EQ(d.app().settings.spectrum_view, 3);
  EXPECT_NE(d.host().window("Morvane - Spectrum"), nullptr) << "the spectrum's own window is drawn";
  // While detached, a spectrum in the box draws no detach button.
  d.app().settings.output_view = 1;
  d.move(at);
  d.frames(2);
  EXPECT_EQ(d.find("detach"), nullptr);
  d.app().windows.spectrum_window = false;
  d.app().settings.output_view = 0;
  d.frame();
}

}  // namespace
}  // namespace app
