// Takes on the real App: V1 armed, Record on, the song playing; note keys pressed on known
// steps land after Stop as clips named "Take" on V1, as the one undo step "Record", and with
// take logs on as one JSON file in the config folder's takes folder.
#include "app/app_take_testing.h"
#include "app/app_testing.h"
#include "app/midi_port_testing.h"
#include "app/hosts/header_host.h"
#include "app/hosts/midi_host.h"
#include "app/parts/take_part.h"
#include "app/windows/about_window.h"

#include "views/timeline/timeline.h"

#include "sidcore/engine/control.h"
#include "sidcore/store/image_backend.h"
#include "sidcore/store/lib.h"
#include "sidcore/store/lib_engine.h"

#include "ui/keys.h"

#include "mapping/clip_ref.h"
#include "app/app_midi_jack_testing.h"
#include "midi/jack_midi_testing.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>

namespace app {
namespace {

using testing::Driver;
using testing::TempConfig;

// The notes of V1's clips named "Take", by absolute step: the note byte (96 a release).
std::map<uint32_t, uint8_t> take_notes_on_v1() {
  return lib::with_song([](const Song* s) {
    std::map<uint32_t, uint8_t> out;
    for (const ClipInst& c : s->arrangement[0]) {
      if (c.name != "Take") continue;
      for (uint32_t k = 0; k < s->pattern_step_count(c.seq); ++k)
        if (const auto st = s->pattern_step(c.seq, k); st && st->note) out[c.start + k] = st->note;
    }
    return out;
  });
}

// Z (C) held from about step `from` to `to` of the heard playhead.
void play_z(Driver& d, double from, double to) {
  ASSERT_TRUE(d.frames_until([&] { return d.app().transport.playhead >= from; }));
  d.push_key_event(true, SDLK_z);
  d.frame();
  ASSERT_TRUE(d.frames_until([&] { return d.app().transport.playhead >= to; }));
  d.push_key_event(false, SDLK_z);
  d.frame();
}

TEST(Takes, KeysPlayedOnTheArmedVoiceLandWhereTheyWereHeardAsOneRecordStepWithItsLog) {
  TempConfig cfg;
  Driver d(cfg.dir());
  d.frames(3);
  midi_state(d.app()).settings.take_logs = true;
  const std::size_t steps_before = testing::history().size();
  ASSERT_TRUE(take_notes_on_v1().empty());
  testing::start_take_on_v1(d);
  // Z (C) from about step 4 to step 9, X (D) from about 12 to 14.
  auto reach = [&](double step) {
    return d.frames_until([&] { return d.app().transport.playhead >= step; });
  };
  struct Key {
    SDL_Keycode key;
    double down, up;
  };
  const std::vector<Key> played = {{SDLK_z, 4, 9}, {SDLK_x, 12, 14}};
  std::vector<std::pair<double, double>> heard;  // the playhead at each press and release
  for (const Key& k : played) {
    ASSERT_TRUE(reach(k.down));
    const double on = d.app().transport.playhead;
    d.push_key_event(true, k.key);
    d.frame();
    ASSERT_TRUE(reach(k.up));
    const double off = d.app().transport.playhead;
    d.push_key_event(false, k.key);
    d.frame();
    heard.push_back({on, off});
  }
  ASSERT_TRUE(reach(17));
  testing::stop_take_on_v1(d);

  // The notes: a C and a D at the octave the keys play (1 + 12 (O - 1) + n), each ended by a
  // release; every event within a step of where the playhead was heard when its key moved.
  const uint8_t octave = d.app().transport.entry_octave;
  const uint8_t c = uint8_t(1 + 12 * (octave - 1)), dn = uint8_t(c + 2);
  const std::map<uint32_t, uint8_t> notes = take_notes_on_v1();
  ASSERT_EQ(notes.size(), 4u) << "two notes and their releases";
  const std::vector<std::pair<uint32_t, uint8_t>> in_order(notes.begin(), notes.end());
  EXPECT_EQ(in_order[0].second, c);
  EXPECT_EQ(in_order[1].second, 96);
  EXPECT_EQ(in_order[2].second, dn);
  EXPECT_EQ(in_order[3].second, 96);
  const std::vector<double> at = {heard[0].first, heard[0].second, heard[1].first, heard[1].second};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_GE(double(in_order[i].first), std::floor(at[i]) - 1) << "event " << i;
    EXPECT_LE(double(in_order[i].first), std::ceil(at[i]) + 1) << "event " << i;
  }
  // One undo step "Record"; undoing it takes the whole take away.
  const auto labels = testing::history();
  ASSERT_EQ(labels.size(), steps_before + 1);
  EXPECT_EQ(labels.back(), "Record");
  // The new clips are the timeline's picks, the one recorded last first, and the timeline has the keys.
  ASSERT_TRUE(d.app().timeline);
  const std::vector<ClipRef> picks = d.app().timeline->picked_clips;
  ASSERT_FALSE(picks.empty());
  const Song now = testing::song_now();
  uint32_t latest = 0;
  for (const ClipInst& c : now.arrangement[0])
    if (c.name == "Take") latest = std::max(latest, c.start);
  for (const ClipRef r : picks) {
    ASSERT_EQ(ref_voice(r), 0u);
    ASSERT_LT(ref_index(r), now.arrangement[0].size());
    EXPECT_EQ(now.arrangement[0][ref_index(r)].name, "Take");
  }
  EXPECT_EQ(now.arrangement[0][ref_index(picks[0])].start, latest);
  EXPECT_EQ(d.app().tabs.focus_region, 0);
  ASSERT_TRUE(lib::undo());
  EXPECT_TRUE(take_notes_on_v1().empty());

  // The log: one file, written whole and moved into place, one compact line with sorted keys.
  const auto logs = testing::take_logs(cfg.dir());
  ASSERT_EQ(logs.size(), 1u);
  EXPECT_EQ(logs[0].extension(), ".json");
  EXPECT_EQ(logs[0].filename().string().rfind("take-", 0), 0u);
  const std::string text = testing::file_text(logs[0]);
  const nlohmann::json j = nlohmann::json::parse(text);
  EXPECT_EQ(j.dump(), text);
  EXPECT_EQ(j["format"], "Morvane take log");
  EXPECT_EQ(j["voices"], 1);
  ASSERT_EQ(j["stretches"].size(), 1u) << text;
  const auto& v1 = j["stretches"][0]["notes"][0];
  ASSERT_EQ(v1.size(), 4u);
  EXPECT_EQ(v1[0][2], c);
  EXPECT_EQ(v1[2][2], dn);
  EXPECT_TRUE(j["stretches"][0]["kept"]);
  EXPECT_NE(d.find(logs[0].filename().string() + " is in the take logs folder"), nullptr) << "the status line names it";
}

TEST(Takes, ATakeWithNothingPlayedLandsNothingAndWritesNoLog) {
  TempConfig cfg;
  Driver d(cfg.dir());
  d.frames(3);
  midi_state(d.app()).settings.take_logs = true;
  const std::size_t steps_before = testing::history().size();
  testing::start_take_on_v1(d);
  d.frames_until([&] { return d.app().transport.playhead >= 4; });
  testing::stop_take_on_v1(d);
  EXPECT_EQ(testing::history().size(), steps_before);
  EXPECT_TRUE(take_notes_on_v1().empty());
  EXPECT_TRUE(testing::take_logs(cfg.dir()).empty());
}

// The MIDI page's "Show take logs" shows the takes folder in the system's file manager, making it
// first when no take has been logged yet.
TEST(Takes, ShowTakeLogsOpensTheTakesFolderOfTheConfigFolder) {
  TempConfig cfg;
  std::filesystem::create_directories(cfg.dir() / "my songs");
  const std::filesystem::path dir = cfg.dir() / "my songs";
  Driver d(dir);
  d.frames(3);
  std::vector<std::string> opened;
  const UrlOpener before = url_opener();
  url_opener() = [&opened](const std::string& url) { opened.push_back(url); };
  d.app().windows.prefs_page = 2;
  d.frames(2);
  EXPECT_TRUE(d.click("Show take logs"));
  d.frames(2);
  url_opener() = before;
  d.app().windows.prefs_page = 255;
  d.frames(2);
  ASSERT_EQ(opened.size(), 1u);
  std::string want = "file://" + (dir / "takes").string();
  want.replace(want.find("my songs"), 8, "my%20songs");
  EXPECT_EQ(opened[0], want);
  EXPECT_TRUE(std::filesystem::is_directory(dir / "takes"));
}

TEST(Takes, ATakeTheSongHasNoRoomForIsNotKept) {
  Driver d;
  d.frames(3);
  // Fill the song's patterns to the last one.
  lib::edit_song("Fill", [](Song& s) {
    while (s.pattern_count() < MAX_PATTERNS) (void)s.add_clip(2, 0, std::vector<uint8_t>(4, 0), std::vector<uint8_t>(3, 0), 0, "Kept");
  });
  d.frames_until_image_taken();
  const std::size_t steps_before = testing::history().size();
  testing::start_take_on_v1(d);
  play_z(d, 3, 6);
  testing::stop_take_on_v1(d);
  EXPECT_EQ(testing::history().size(), steps_before) << "no Record step";
  ASSERT_TRUE(d.app().transport.take_message);
  EXPECT_EQ(*d.app().transport.take_message, "Take not kept: it needs 1 clips and the song has room for 0");
  d.frame();
  EXPECT_NE(d.find(*d.app().transport.take_message), nullptr) << "the toolbar shows it";
  ASSERT_TRUE(lib::undo());  // the fill
}

// Looping between the locators: each lap with notes lands its own clips over the window; with
// One take a later full lap replaces the earlier, and a lap cut short with nothing played adds
// nothing.
TEST(Takes, LoopLapsLandEachLapOrTheLastFullOneWithOneTake) {
  for (const uint8_t one_take : {0, 1}) {
    SCOPED_TRACE(one_take ? "One take" : "New take each lap");
    Driver d;
    d.frames(3);
    const lib::Locators before = lib::locators();
    lib::edit_song("Laps", [&](Song& s) { s.params.loop_take = one_take; });
    lib::set_locators(0, 0, 16, true);
    d.frames_until_image_taken();
    const std::size_t steps_before = testing::history().size();
    testing::start_take_on_v1(d);
    // Laps counted by the heard playhead going back.
    testing::LapWatch laps(d);
    ASSERT_TRUE(laps.reach(0, 2));
    d.push_key_event(true, SDLK_z), d.frame();
    ASSERT_TRUE(laps.reach(0, 6));
    d.push_key_event(false, SDLK_z), d.frame();
    ASSERT_TRUE(laps.reach(1, 5));
    d.push_key_event(true, SDLK_x), d.frame();
    ASSERT_TRUE(laps.reach(1, 9));
    d.push_key_event(false, SDLK_x), d.frame();
    ASSERT_TRUE(laps.reach(2, 6));
    ASSERT_EQ(laps.lap(), 2) << "stopped in the third lap";
    testing::stop_take_on_v1(d);
    const Song now = testing::song_now();
    std::vector<std::map<uint32_t, uint8_t>> takes;
    for (const ClipInst& c : now.arrangement[0]) {
      if (c.name != "Take") continue;
      EXPECT_EQ(c.start, 0u) << "each lap's clip spans the window";
      EXPECT_EQ(now.pattern_step_count(c.seq), 16u);
      std::map<uint32_t, uint8_t> notes;
      for (uint32_t k = 0; k < now.pattern_step_count(c.seq); ++k)
        if (const auto st = now.pattern_step(c.seq, k); st && st->note && st->note != 96) notes[k] = st->note;
      takes.push_back(notes);
    }
    const uint8_t c = uint8_t(1 + 12 * (d.app().transport.entry_octave - 1));
    ASSERT_EQ(takes.size(), one_take ? 1u : 2u);
    auto note_near = [](const std::map<uint32_t, uint8_t>& notes, uint8_t note, uint32_t step) {
      return notes.size() == 1 && notes.begin()->second == note && notes.begin()->first + 1 >= step &&
             notes.begin()->first <= step + 1;
    };
    if (one_take) {
      EXPECT_TRUE(note_near(takes[0], uint8_t(c + 2), 5)) << "the second lap replaced the first";
    } else {
      EXPECT_TRUE(note_near(takes[0], c, 2));
      EXPECT_TRUE(note_near(takes[1], uint8_t(c + 2), 5));
    }
    EXPECT_EQ(testing::history().size(), steps_before + 1) << "the whole take is one step";
    EXPECT_EQ(testing::history().back(), "Record");
    ASSERT_TRUE(lib::undo());
    ASSERT_TRUE(lib::undo());  // the loop setting
    lib::set_locators(before.loop_a, before.loop_r, before.loop_b, before.loop_on);
  }
}

// With New take each lap the take log's `plays` of a lap holds the earlier laps' clips as the
// lap saw the song: on a V1 with no clips of its own, the first lap's shows nothing and each later
// one the window the first lap's clip spans.
TEST(Takes, EachLapsLoggedPlaysHoldTheEarlierLapsClips) {
  TempConfig cfg;
  Driver d(cfg.dir());
  d.frames(3);
  midi_state(d.app()).settings.take_logs = true;
  const lib::Locators before = lib::locators();
  lib::edit_song("No V1", [](Song& s) {
    s.arrangement[0].clear();
    s.params.loop_take = 0;
  });
  lib::set_locators(0, 0, 16, true);
  d.frames_until_image_taken();
  testing::start_take_on_v1(d);
  testing::LapWatch watch(d);
  ASSERT_TRUE(watch.reach(0, 2));
  d.push_key_event(true, SDLK_z), d.frame();
  ASSERT_TRUE(watch.reach(0, 6));
  d.push_key_event(false, SDLK_z), d.frame();
  ASSERT_TRUE(watch.reach(1, 4));
  ASSERT_EQ(watch.lap(), 1);
  testing::stop_take_on_v1(d);
  const auto logs = testing::take_logs(cfg.dir());
  ASSERT_EQ(logs.size(), 1u);
  const nlohmann::json j = nlohmann::json::parse(testing::file_text(logs[0]));
  const auto& laps = j["stretches"];
  ASSERT_EQ(laps.size(), 2u) << j.dump();
  EXPECT_TRUE(laps[0]["kept"]);
  EXPECT_EQ(laps[0]["plays"][0], nlohmann::json::array()) << "V1 has no clips of its own";
  EXPECT_EQ(laps[1]["plays"][0], nlohmann::json::array({nlohmann::json::array({0, 16})})) << "the first lap's clip";
  EXPECT_EQ(laps[1]["plays"][1], laps[0]["plays"][1]) << "V2 as it was";
  ASSERT_TRUE(lib::undo());  // the take
  ASSERT_TRUE(lib::undo());  // V1's clips
  lib::set_locators(before.loop_a, before.loop_r, before.loop_b, before.loop_on);
}

// A key held down as the count-in ends sounds on into the take: its note is on the take's
// first step.
TEST(Takes, AKeyHeldThroughTheCountInIsOnTheTakesFirstStep) {
  Driver d;
  d.frames(3);
  lib::edit_song("Count-in", [](Song& s) { s.params.count_in = 1; });
  d.frames_until_image_taken();
  run_action(d.app(), keys::kind::RecArm, 0, 0);
  run_action(d.app(), keys::kind::Record, 0, 0);
  d.frames(2);
  lib::seek(0);
  run_action(d.app(), keys::kind::Play, 0, 0);
  ASSERT_TRUE(lib::count_in_running()) << "the song waits for its count-in";
  d.push_key_event(true, SDLK_z);
  d.frame();
  EXPECT_EQ(take_voices(d.app()), 0) << "no take during the count-in";
  ASSERT_TRUE(d.frames_until([&] { return take_voices(d.app()) == 1; })) << "the take begins after it";
  ASSERT_TRUE(d.frames_until([&] { return d.app().transport.playhead >= 5; }));
  d.push_key_event(false, SDLK_z);
  d.frame();
  ASSERT_TRUE(d.frames_until([&] { return d.app().transport.playhead >= 8; }));
  testing::stop_take_on_v1(d);
  const std::map<uint32_t, uint8_t> notes = take_notes_on_v1();
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_EQ(notes.begin()->first, 0u) << "the held note from the first step";
  EXPECT_EQ(notes.begin()->second, uint8_t(1 + 12 * (d.app().transport.entry_octave - 1)));
  EXPECT_EQ(std::prev(notes.end())->second, 96);
  ASSERT_TRUE(lib::undo());  // the take
  ASSERT_TRUE(lib::undo());  // the count-in
}

// The song playing with V1 armed, Z is held down from about step 3, and Record goes on at about
// step 6: the key sounds on into the take, and its note lands on the step heard when the take
// began (not where the key went down, which no take heard), its release where it was let go.
TEST(Takes, AKeyHeldWhenRecordGoesOnIsInTheTakeFromItsFirstPosition) {
  Driver d;
  d.frames(3);
  run_action(d.app(), keys::kind::RecArm, 0, 0);
  d.frames(2);
  ASSERT_EQ(headers(d.app()).record_armed, 1);
  lib::seek(0);
  run_action(d.app(), keys::kind::Play, 0, 0);
  ASSERT_TRUE(d.frames_until([&] { return d.app().transport.playhead < 2; })) << "the playhead is back at the start";
  ASSERT_TRUE(d.frames_until([&] { return d.app().transport.playhead >= 3; }));
  d.push_key_event(true, SDLK_z);
  d.frame();
  ASSERT_TRUE(d.frames_until([&] { return d.app().transport.playhead >= 6; }));
  EXPECT_EQ(take_voices(d.app()), 0) << "no take without Record";
  run_action(d.app(), keys::kind::Record, 0, 0);
  ASSERT_TRUE(d.frames_until([&] { return take_voices(d.app()) == 1; })) << "Record on begins a take";
  const double begun = d.app().transport.take->start_heard;
  EXPECT_GE(begun, 5.5);
  ASSERT_TRUE(d.frames_until([&] { return d.app().transport.take && d.app().transport.take->start.has_value(); }))
      << "the engine tells where the take's pass began";
  EXPECT_LE(double(d.app().transport.take->start->step), begun) << "the run it plays in began at or before it";
  ASSERT_TRUE(d.frames_until([&] { return d.app().transport.playhead >= 10; }));
  const double released = d.app().transport.playhead;
  d.push_key_event(false, SDLK_z);
  d.frame();
  ASSERT_TRUE(d.frames_until([&] { return d.app().transport.playhead >= 13; }));
  testing::stop_take_on_v1(d);
  const std::map<uint32_t, uint8_t> notes = take_notes_on_v1();
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_EQ(notes.begin()->second, uint8_t(1 + 12 * (d.app().transport.entry_octave - 1)));
  EXPECT_GE(double(notes.begin()->first), std::floor(begun));
  EXPECT_LE(double(notes.begin()->first), std::ceil(begun)) << "the held note from where the take began (" << begun << ")";
  EXPECT_EQ(std::prev(notes.end())->second, 96);
  EXPECT_GE(double(std::prev(notes.end())->first), std::floor(released) - 1);
  EXPECT_LE(double(std::prev(notes.end())->first), std::ceil(released) + 1);
  ASSERT_TRUE(lib::undo());  // the take
}

// On an Arp voice in a song whose Arpeggio lane is off, the take keeps each chord's first note
// and the status line says why.
TEST(Takes, AnArpVoicesTakeInASongWithoutTheArpeggioLaneSaysItKeptFirstNotes) {
  Driver d;
  d.frames(3);
  lib::edit_song("Lane off", [](Song& s) { s.params.arp_lane = 1; });
  d.frames_until_image_taken();
  run_action(d.app(), keys::kind::Arp, 0, 0);
  d.frames(2);
  ASSERT_EQ(headers(d.app()).arp_voices, 1);
  testing::start_take_on_v1(d);
  play_z(d, 3, 6);
  d.frames_until([&] { return d.app().transport.playhead >= 8; });
  testing::stop_take_on_v1(d);
  const std::map<uint32_t, uint8_t> notes = take_notes_on_v1();
  ASSERT_FALSE(notes.empty());
  EXPECT_EQ(notes.begin()->second, uint8_t(1 + 12 * (d.app().transport.entry_octave - 1)));
  const auto& msg = d.app().status.message();
  ASSERT_TRUE(msg);
  EXPECT_EQ(msg->code, StatusCode::M01);
  EXPECT_EQ(msg->text, "the take kept the first note of each Arp chord: this song's Arpeggio lane is off, so an ARP would play nothing");
  run_action(d.app(), keys::kind::Arp, 0, 0);
  d.frames(2);
  ASSERT_TRUE(lib::undo());  // the take
  ASSERT_TRUE(lib::undo());  // the lane
}

// The clip steps of V1's takes by absolute step: (note, flags, command kind, p1).
std::map<uint32_t, std::array<uint8_t, 4>> take_steps_on_v1() {
  return lib::with_song([](const Song* s) {
    std::map<uint32_t, std::array<uint8_t, 4>> out;
    for (const ClipInst& c : s->arrangement[0]) {
      if (c.name != "Take") continue;
      for (uint32_t k = 0; k < s->pattern_step_count(c.seq); ++k) {
        const auto st = s->pattern_step(c.seq, k);
        const auto cmd = s->pattern_command(c.seq, k);
        if (st && st->note) out[c.start + k] = {st->note, st->flags, cmd ? cmd->kind : uint8_t(0), cmd ? cmd->p1 : uint8_t(0)};
      }
    }
    return out;
  });
}

// An Arp voice in a song that plays its Arpeggio lane: a chord struck at once lands as its
// lowest note with an ARP of the song's arpeggio for the chord, named by the chord, and the
// take's log lists the chord.
TEST(Takes, AnArpVoicesChordLandsAsItsLowestNoteWithAnArpOfTheChord) {
  TempConfig cfg;
  Driver d(cfg.dir());
  d.frames(3);
  midi_state(d.app()).settings.take_logs = true;
  lib::edit_song("Lane on", [](Song& s) { s.params.arp_lane = 2; });
  d.frames_until_image_taken();
  run_action(d.app(), keys::kind::Arp, 0, 0);
  d.frames(2);
  ASSERT_EQ(headers(d.app()).arp_voices, 1);
  const std::size_t lanes_before = testing::song_now().lanes.size();
  testing::start_take_on_v1(d);
  ASSERT_TRUE(d.frames_until([&] { return d.app().transport.playhead >= 3; }));
  // Z, C and B (C, E, G) go down together.
  for (const SDL_Keycode k : {SDLK_z, SDLK_c, SDLK_b}) d.push_key_event(true, k);
  d.frame();
  ASSERT_TRUE(d.frames_until([&] { return d.app().transport.playhead >= 7; }));
  for (const SDL_Keycode k : {SDLK_z, SDLK_c, SDLK_b}) d.push_key_event(false, k);
  d.frame();
  ASSERT_TRUE(d.frames_until([&] { return d.app().transport.playhead >= 10; }));
  testing::stop_take_on_v1(d);

  const uint8_t c = uint8_t(1 + 12 * (d.app().transport.entry_octave - 1));
  const auto steps = take_steps_on_v1();
  ASSERT_EQ(steps.size(), 2u) << "the chord's note and its release";
  const auto [note, flags, kind, arp] = steps.begin()->second;
  EXPECT_EQ(note, c) << "the chord's lowest note";
  EXPECT_EQ(kind, 16) << "an ARP on it";
  EXPECT_EQ(std::prev(steps.end())->second[0], 96);
  const Song now = testing::song_now();
  ASSERT_EQ(now.lanes.size(), lanes_before + 1) << "one arpeggio added";
  EXPECT_EQ(arp, lanes_before);
  ASSERT_TRUE(now.arpeggio(arp));
  EXPECT_EQ(now.arpeggio(arp)->steps, (std::vector<uint8_t>{0, 4, 7}));
  EXPECT_EQ(now.lanes[arp].name, "maj") << "Name recorded arps is on";
  EXPECT_EQ(testing::history().back(), "Record");
  const auto& msg = d.app().status.message();
  EXPECT_FALSE(msg && msg->code == StatusCode::M01) << "the song plays its Arpeggio lane";
  const auto logs = testing::take_logs(cfg.dir());
  ASSERT_EQ(logs.size(), 1u);
  const nlohmann::json j = nlohmann::json::parse(testing::file_text(logs[0]));
  ASSERT_EQ(j["chords"].size(), 1u) << j.dump();
  EXPECT_EQ(j["chords"][0]["cells"], nlohmann::json::array({0, 4, 7}));
  EXPECT_EQ(j["chords"][0]["speed"], headers(d.app()).arp_speed[0]);
  EXPECT_EQ(j["stretches"][0]["notes"][0][0][5], 1) << "the note stands for chord 1";

  run_action(d.app(), keys::kind::Arp, 0, 0);
  d.frames(2);
  ASSERT_TRUE(lib::undo());  // the take
  EXPECT_EQ(testing::song_now().lanes.size(), lanes_before) << "undo takes the arpeggio away with it";
  ASSERT_TRUE(lib::undo());  // the lane
}

// With the song's Quantize off (note_delay 1) each note lands on the step it was heard in, as
// many frames late as it was heard (while the player allows that delay; past it the nearer
// step); with Quantize on no note carries a delay.
TEST(Takes, WithQuantizeOffNotesKeepTheFramesTheyWereHeardLate) {
  for (const uint8_t note_delay : {1, 0}) {
    SCOPED_TRACE(note_delay ? "Quantize off" : "Quantize on");
    TempConfig cfg;
    Driver d(cfg.dir());
    d.frames(3);
    midi_state(d.app()).settings.take_logs = true;
    lib::edit_song("Quantize", [&](Song& s) { s.params.note_delay = note_delay; });
    d.frames_until_image_taken();
    const Params params = testing::song_now().params;
    const uint8_t longest = lib::NOTE_DELAY_LIMIT.load();
    testing::start_take_on_v1(d);
    for (const double at : {2.5, 5.3, 8.6}) {
      ASSERT_TRUE(d.frames_until([&] { return d.app().transport.playhead >= at; }));
      d.push_key_event(true, SDLK_z), d.frame();
      ASSERT_TRUE(d.frames_until([&] { return d.app().transport.playhead >= at + 1.2; }));
      d.push_key_event(false, SDLK_z), d.frame();
    }
    ASSERT_TRUE(d.frames_until([&] { return d.app().transport.playhead >= 12; }));
    testing::stop_take_on_v1(d);
    const auto logs = testing::take_logs(cfg.dir());
    ASSERT_EQ(logs.size(), 1u);
    const nlohmann::json j = nlohmann::json::parse(testing::file_text(logs[0]));
    const auto& lap = j["stretches"][0];
    const uint8_t calls = std::max<uint8_t>(params.multispeed_mode == 1 ? 1 : params.multispeed, 1);
    if (note_delay) EXPECT_EQ(lap["room"], nlohmann::json::array({longest, calls}));
    else EXPECT_EQ(lap["room"], nullptr);
    const auto steps = take_steps_on_v1();
    int struck = 0;
    for (const auto& n : lap["notes"][0]) {
      if (n[2] == 96) continue;
      ++struck;
      const double pos = n[0].get<double>();
      const unsigned late = n[1].get<unsigned>() * calls;
      uint32_t step = uint32_t(std::lround(pos));
      unsigned delay = 0;
      if (note_delay) {
        step = uint32_t(std::floor(pos)), delay = late;
        if (late > longest) {
          if (pos - std::floor(pos) >= 0.5) step += 1, delay = 0;
          else delay = longest;
        }
      }
      ASSERT_TRUE(steps.count(step)) << "a note heard at " << pos;
      EXPECT_EQ(steps.at(step)[0], n[2].get<int>());
      EXPECT_EQ((steps.at(step)[1] >> 1) & 7, std::min(delay, 7u)) << "heard at " << pos << " frame " << n[1];
    }
    EXPECT_EQ(struck, 3);
    ASSERT_TRUE(lib::undo());  // the take
    ASSERT_TRUE(lib::undo());  // the setting
  }
}

// A record range is the take's window: its clip spans the range, not just what was played.
TEST(Takes, ATakeInsideTheRecordRangeSpansTheRange) {
  Driver d;
  d.frames(3);
  lib::set_record_range(std::array<uint32_t, 2>{8, 24});
  ASSERT_TRUE(lib::record_range());
  testing::start_take_on_v1(d);
  play_z(d, 10, 12);
  ASSERT_TRUE(d.frames_until([&] { return d.app().transport.playhead >= 14; }));
  testing::stop_take_on_v1(d);
  lib::set_record_range(std::nullopt);
  const Song now = testing::song_now();
  std::vector<std::pair<uint32_t, uint32_t>> clips;
  for (const ClipInst& c : now.arrangement[0])
    if (c.name == "Take") clips.push_back({c.start, now.pattern_step_count(c.seq)});
  EXPECT_EQ(clips, (std::vector<std::pair<uint32_t, uint32_t>>{{8, 16}}));
  const auto notes = take_notes_on_v1();
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_NEAR(double(notes.begin()->first), 10, 1.5);
  ASSERT_TRUE(lib::undo());
}

// Pausing the song ends Record, whether Space or Stop pauses it: the take lands once, the Record
// button is dark and the engine records nothing, and Space plays on with no second take.
TEST(Takes, PausingTurnsRecordOffSoTheNextPlayRecordsNoSecondTake) {
  struct Case {
    const char* how;
    std::function<void(Driver&)> pause;
  };
  const Case cases[] = {
      {"Space", [](Driver& d) { d.key(SDLK_SPACE); }},
      {"Stop", [](Driver& d) { run_action(d.app(), keys::kind::Stop, 0, 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    Driver d;
    d.frames(3);
    const std::size_t steps_before = testing::history().size();
    testing::start_take_on_v1(d);
    play_z(d, 2, 5);
    ASSERT_TRUE(d.frames_until([&] { return d.app().transport.playhead >= 7; }));
    c.pause(d);
    ASSERT_TRUE(d.frames_until([&] { return take_voices(d.app()) == 0; })) << "the pause ended the take";
    d.frames(2);
    ASSERT_EQ(lib::transport_state(), lib::PlayState::paused);
    EXPECT_FALSE(d.app().transport.record) << "the Record button is dark";
    EXPECT_EQ(lib::CONTROL.record_on.load(), 0) << "the engine is not recording";
    ASSERT_EQ(testing::history().size(), steps_before + 1);
    EXPECT_EQ(testing::history().back(), "Record");
    const std::map<uint32_t, uint8_t> landed = take_notes_on_v1();
    ASSERT_EQ(landed.size(), 2u) << "Z and its release";

    // Space plays on from the pause; X played now is in no take.
    d.key(SDLK_SPACE);
    ASSERT_EQ(lib::transport_state(), lib::PlayState::playing);
    bool took = false;
    const double from = d.app().transport.playhead;
    auto reach = [&](double step) {
      return d.frames_until([&] {
        took = took || take_voices(d.app()) != 0;
        return d.app().transport.playhead >= step;
      });
    };
    ASSERT_TRUE(reach(from + 2));
    d.push_key_event(true, SDLK_x), d.frame();
    ASSERT_TRUE(reach(from + 4));
    d.push_key_event(false, SDLK_x), d.frame();
    ASSERT_TRUE(reach(from + 6));
    d.key(SDLK_SPACE);
    d.frames(3);
    EXPECT_FALSE(took) << "a second take ran";
    EXPECT_EQ(testing::history().size(), steps_before + 1) << "no second Record step";
    EXPECT_EQ(take_notes_on_v1(), landed);
    run_action(d.app(), keys::kind::RecArm, 0, 0);
    lib::stop();
    d.frames(2);
    ASSERT_TRUE(lib::undo());
  }
}

// With no record range and Loop off, the take's clips are cut on the grid of the clips the other
// voices play over the whole take, from where it began: V2 and V3 play four clips of 8 steps
// before the first note and two of 24 from step 16, so the most of them are 8 long and the take
// is cut at step 24.
TEST(Takes, ATakeIsCutOnTheOtherVoicesClipsFromWhereItBeganNotFromItsFirstNote) {
  Driver d;
  d.frames(3);
  const lib::Locators before = lib::locators();
  lib::set_locators(before.loop_a, before.loop_r, before.loop_b, false);
  lib::edit_song("Grid", [](Song& s) {
    for (auto& voice : s.arrangement) voice.clear();
    for (const std::size_t v : {1, 2})
      for (const auto& [start, len] : {std::pair<uint32_t, uint32_t>{0, 8}, {8, 8}, {16, 24}}) {
        std::vector<uint8_t> steps(std::size_t(len) * STEP_BYTES, 0);
        steps[0] = 30;  // a note on each clip's first step
        ASSERT_TRUE(s.add_clip(v, start, steps, std::vector<uint8_t>(std::size_t(len) * 3, 0), 0, ""));
      }
  });
  d.frames_until_image_taken();
  testing::start_take_on_v1(d);
  play_z(d, 18, 21);
  const auto x_at = [&](bool down) { d.push_key_event(down, SDLK_x), d.frame(); };
  ASSERT_TRUE(d.frames_until([&] { return d.app().transport.playhead >= 26; }));
  x_at(true);
  ASSERT_TRUE(d.frames_until([&] { return d.app().transport.playhead >= 28; }));
  x_at(false);
  ASSERT_TRUE(d.frames_until([&] { return d.app().transport.playhead >= 30; }));
  testing::stop_take_on_v1(d);
  const Song now = testing::song_now();
  std::vector<std::pair<uint32_t, uint32_t>> clips;  // (start, end)
  for (const ClipInst& c : now.arrangement[0])
    if (c.name == "Take") clips.push_back({c.start, c.start + now.pattern_step_count(c.seq)});
  std::sort(clips.begin(), clips.end());
  ASSERT_EQ(clips.size(), 2u) << "cut once, at step 24";
  EXPECT_NEAR(double(clips[0].first), 18, 1.5) << "the first clip starts at the first note";
  EXPECT_EQ(clips[0].second, 24u);
  EXPECT_EQ(clips[1].first, 24u);
  EXPECT_NEAR(double(clips[1].second), 29, 1.5) << "the last ends after the last release";
  ASSERT_TRUE(lib::undo());  // the take
  ASSERT_TRUE(lib::undo());  // the clips
  lib::set_locators(before.loop_a, before.loop_r, before.loop_b, before.loop_on);
}

// A MIDI keyboard's note bent with its pitch wheel, through the App's own port callback: the
// take clip's note carries BND points up to the two semitones the wheel reached (bend range 2)
// and back, the wheel as played stays with its pattern, and the take log keeps the bend line.
// The song's Layered pitch is off and every instrument has a vibrato: the status line says
// which instrument's vibrato the bends stop (B04).
TEST(Takes, APitchWheelBendingAMidiNoteLandsAsBendPointsOnTheTakeClip) {
  TempConfig cfg;
  Driver d(cfg.dir());
  testing::TestMidiPorts ports(d.app(), {"Bend Keys"});
  d.frames(3);
  ASSERT_TRUE(ports.is_open("Bend Keys")) << "the App opened the port";
  midi_state(d.app()).settings.take_logs = true;
  ASSERT_EQ(midi_state(d.app()).settings.bend_range, 2);
  lib::edit_song("Test vibratos", [](Song& s) {
    s.params.pitch_layer = 0;
    for (auto& v : s.instr_vibrato) v = {0x10, 0x20, 0};
  });
  const std::size_t steps_before = testing::history().size();
  testing::start_take_on_v1(d);
  // Each move waits for the song as heard (the clock the take places events by) to have gone on
  // from the previous one: a frame late under load would otherwise bring the wheel onto the
  // note's own step.
  auto heard = [] { return lib::heard_tick(std::chrono::steady_clock::now()).tick; };
  auto reach = [&](double step) { return d.frames_until([&] { return heard() >= step; }); };
  ASSERT_LT(heard(), 4.0) << "the take begins at the song's start";
  ASSERT_TRUE(reach(4));
  ASSERT_TRUE(ports.send("Bend Keys", {0x90, 60, 100}));
  const double on = heard();
  ASSERT_TRUE(reach(on + 2));
  ASSERT_TRUE(ports.send("Bend Keys", {0xE0, 0x7F, 0x7F}));  // the wheel at its top: +8191
  const double up = heard();
  ASSERT_TRUE(reach(up + 4));
  ASSERT_TRUE(ports.send("Bend Keys", {0xE0, 0x00, 0x40}));  // back at rest
  const double down = heard();
  ASSERT_TRUE(reach(down + 3));
  ASSERT_TRUE(ports.send("Bend Keys", {0x80, 60, 0}));
  ASSERT_TRUE(reach(heard() + 3));
  testing::stop_take_on_v1(d);

  ASSERT_EQ(testing::history().size(), steps_before + 1);
  EXPECT_EQ(testing::history().back(), "Record");
  struct Landed {
    uint32_t start = 0;
    uint8_t instrument = 0;            // the note's
    std::map<uint32_t, double> bends;  // absolute step -> semitones
    std::vector<std::pair<double, float>> wheel;
  };
  const std::optional<Landed> landed = lib::with_song([](const Song* s) -> std::optional<Landed> {
    for (const ClipInst& c : s->arrangement[0]) {
      if (c.name != "Take") continue;
      Landed l{c.start, 0, {}, {}};
      for (uint32_t k = 0; k < s->pattern_step_count(c.seq); ++k) {
        if (const auto st = s->pattern_step(c.seq, k); st && st->note >= 1 && st->note <= 95) l.instrument = st->instr;
        if (const auto cmd = s->pattern_command(c.seq, k); cmd && cmd->kind == CMD_BND)
          l.bends[c.start + k] = double(int16_t(uint16_t(cmd->p1 << 8 | cmd->p2))) / 256.0;
      }
      if (c.seq < s->wheels.size() && s->wheels[c.seq]) l.wheel = s->wheels[c.seq]->points;
      return l;
    }
    return std::nullopt;
  });
  ASSERT_TRUE(landed) << "a take clip landed on V1";
  ASSERT_FALSE(landed->bends.empty()) << "the note carries bend points";
  const auto logs = testing::take_logs(cfg.dir());
  ASSERT_EQ(logs.size(), 1u);
  const nlohmann::json j = nlohmann::json::parse(testing::file_text(logs[0]));
  // 8191 / 8192 of two semitones, within the 10 cents the points are fitted to, reached near
  // where the wheel went up; the last point is back at rest. (A failure shows the take's lap as
  // logged: where its note and bends were placed.)
  double top = -100;
  uint32_t top_at = 0;
  for (const auto& [k, v] : landed->bends)
    if (v > top) top = v, top_at = k;
  EXPECT_NEAR(top, 2.0, 0.1) << "the clip starts at " << landed->start << "; the lap: " << j["stretches"][0].dump();
  EXPECT_GE(double(top_at), up - 1.5);
  EXPECT_LE(double(top_at), down + 1.5);
  EXPECT_NEAR(std::prev(landed->bends.end())->second, 0.0, 0.1);
  EXPECT_GT(std::prev(landed->bends.end())->first, top_at);
  // The wheel kept with the pattern (steps from the clip's start) for fitting again.
  ASSERT_FALSE(landed->wheel.empty());
  EXPECT_TRUE(std::any_of(landed->wheel.begin(), landed->wheel.end(), [](const auto& p) { return p.second > 1.99f; }));
  // The log's bend line of V1 has the top and the rest.
  const auto& wheel = j["stretches"][0]["wheel"][0];
  ASSERT_GE(wheel.size(), 2u) << j.dump();
  EXPECT_NEAR(wheel[wheel.size() - 2][1].get<double>(), 1.9998, 0.001);
  EXPECT_EQ(wheel.back()[1].get<double>(), 0.0);
  EXPECT_TRUE(j["stretches"][0]["wheel"][1].empty()) << "V2 was not armed";
  const auto& status = d.app().status.message();
  ASSERT_TRUE(status);
  EXPECT_EQ(status->code, StatusCode::B04);
  char hex[3];
  std::snprintf(hex, sizeof hex, "%02X", landed->instrument);
  EXPECT_EQ(status->text, std::string("with Layered pitch off, each bend line in the take stops instrument ") + hex +
                              "'s vibrato while it runs");
  ASSERT_TRUE(lib::undo());
  ASSERT_TRUE(lib::undo());
}

// Through a real MIDI port: a JACK dummy server of the test's own and a client whose output
// Morvane's input listens to. Skipped, saying why, only where jackd cannot start.
class AppMidiTakes : public testing::JackMidiAppTest {};

TEST_F(AppMidiTakes, NotesFromAMidiKeyboardLandOnTheArmedVoiceAsATake) {
  TempConfig cfg;
  midi_testing::MidiSender keys("takekeys");
  ASSERT_TRUE(keys.ok());
  Driver d(cfg.dir());
  ASSERT_TRUE(d.frames_until([&] {
    return d.app().midi && std::any_of(d.app().midi->open.begin(), d.app().midi->open.end(),
                                       [](const MidiState::Open& o) { return *o.name == "takekeys:out"; });
  })) << "the port was not opened";
  midi_state(d.app()).settings.take_logs = true;
  const std::size_t steps_before = testing::history().size();
  testing::start_take_on_v1(d);
  auto reach = [&](double step) { return d.frames_until([&] { return d.app().transport.playhead >= step; }); };
  ASSERT_TRUE(reach(4));
  const double on = d.app().transport.playhead;
  keys.send({0x90, 60, 100});
  ASSERT_TRUE(reach(8));
  const double off = d.app().transport.playhead;
  keys.send({0x80, 60, 0});
  ASSERT_TRUE(reach(11));
  testing::stop_take_on_v1(d);
  // The key sounds max(key + 12 O, 60) - 59 on the voice; it lands near where it was heard.
  const uint8_t note = uint8_t(std::max(60 + 12 * d.app().transport.entry_octave, 60) - 59);
  const std::map<uint32_t, uint8_t> notes = take_notes_on_v1();
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_EQ(notes.begin()->second, note);
  EXPECT_NEAR(double(notes.begin()->first), on, 1.5);
  EXPECT_EQ(std::prev(notes.end())->second, 96);
  EXPECT_NEAR(double(std::prev(notes.end())->first), off, 1.5);
  ASSERT_EQ(testing::history().size(), steps_before + 1);
  EXPECT_EQ(testing::history().back(), "Record");
  // The log keeps the port and its two messages as they came, in arrival order.
  const auto logs = testing::take_logs(cfg.dir());
  ASSERT_EQ(logs.size(), 1u);
  const nlohmann::json j = nlohmann::json::parse(testing::file_text(logs[0]));
  EXPECT_EQ(j["ports"], nlohmann::json::array({"takekeys:out"}));
  const auto& midi = j["stretches"][0]["midi"];
  ASSERT_EQ(midi.size(), 2u) << j.dump();
  EXPECT_EQ(midi[0][0], "on");
  EXPECT_EQ(midi[0][4], 0) << "the first port";
  EXPECT_EQ(midi[0][5], 0) << "channel 1";
  EXPECT_EQ(midi[0][6], 60);
  EXPECT_EQ(midi[1][0], "off");
  EXPECT_LT(midi[0][1].get<uint64_t>(), midi[1][1].get<uint64_t>());
  EXPECT_NEAR(midi[0][2].get<double>(), on, 1.0) << "heard where the playhead was";
  ASSERT_TRUE(lib::undo());
}

}  // namespace
}  // namespace app
