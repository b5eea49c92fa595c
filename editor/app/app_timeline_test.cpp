// The timeline hosted in the real App, driven through the input queue: its context menus, its
// keys, the automation lane event popup, and clip edits the song refuses.
#include "app/app_testing.h"
#include "app/frame_parts.h"
#include "app/hosts/keys_bridge.h"

#include "mapping/texts.h"
#include "views/timeline/clip_list.h"
#include "views/timeline/timeline.h"
#include "views/toolbar/toolbar.h"

#include "sidcore/base/temp_dir.h"
#include "sidcore/engine/live_player.h"
#include "sidcore/render/analysis/take_heard_measure.h"
#include "sidcore/store/lib.h"
#include "ui/keys.h"

#include <gtest/gtest.h>

#include <functional>

namespace app {
namespace {

using testing::Driver;

std::vector<std::string> labels() { return lib::history_labels().first; }
Song song_now() {
  return lib::with_song([](const Song* s) { return *s; });
}
timeline::TimelineState& tl(Driver& d) { return *d.app().timeline; }

ImVec2 lanes_origin(timeline::TimelineState& s) {
  return ImVec2(s.timeline_rect.Min.x + s.lane.header_width, s.timeline_rect.Min.y + s.lane.strip_height + s.lane.ruler_height);
}

ImRect clip_rect(Driver& d, ClipRef r) {
  timeline::TimelineState& s = tl(d);
  for (const auto& c : s.shown_clips)
    if (c.key == r) return s.lane.clip_rect(s.lane.row_offsets(s.lane_rows), lanes_origin(s), c);
  return {};
}

// The screen x of a tick, and the middle of a voice's track row.
float x_of(Driver& d, double tick) { return tl(d).lane.tick_to_x(lanes_origin(tl(d)).x, tick); }
float voice_row_y(Driver& d, std::size_t voice) {
  timeline::TimelineState& s = tl(d);
  const auto off = s.lane.row_offsets(s.lane_rows);
  for (std::size_t i = 0; i < s.rows.size(); ++i)
    if (s.rows[i].kind == 1 && s.rows[i].id == voice) return lanes_origin(s).y + (off[i] + off[i + 1]) / 2;
  return 0;
}

void click(Driver& d, ImVec2 at, uint8_t button = SDL_BUTTON_LEFT) { d.click_at(at, button); }

// A left-button drag from `from` over `via` to `to`, a frame at each place, released at `to`.
void drag_through(Driver& d, ImVec2 from, ImVec2 via, ImVec2 to) {
  d.move(from);
  d.frame();
  d.button(true, from);
  d.frame();
  d.move(via);
  d.frame();
  d.move(to);
  d.frame();
  d.button(false, to);
  d.frames(2);
}

// The entry of the open menu drawn with this label.
std::optional<ImRect> menu_entry(Driver& d, std::string_view label) {
  for (const auto& [l, r] : tl(d).menu_rects)
    if (l == label) return r;
  return std::nullopt;
}
std::vector<std::string> menu_labels(Driver& d) {
  std::vector<std::string> out;
  for (const auto& [l, r] : tl(d).menu_rects) out.push_back(l);
  return out;
}

// A right-click on a clip a quarter of the way in, and the frame after it that shows the menu.
void right_click_clip(Driver& d, ClipRef r, float at = 0.25f) {
  const ImRect c = clip_rect(d, r);
  ASSERT_GT(c.GetWidth(), 4.0f);
  click(d, ImVec2(c.Min.x + c.GetWidth() * at, c.GetCenter().y), SDL_BUTTON_RIGHT);
  d.frame();
}

// Picks an entry by clicking it; false when the menu does not show it.
bool pick(Driver& d, std::string_view label) {
  const auto r = menu_entry(d, label);
  if (!r) return false;
  click(d, r->GetCenter());
  d.frame();
  return true;
}

// The default song with a second clip on voice 1 after the first, one of its notes played late.
void two_clips_on_voice_1(Driver& d) {
  lib::edit_song("Set up", [](Song& s) {
    const ClipInst c = s.arrangement[0][0];
    ASSERT_TRUE(s.place_clip(Song::ClipPlace::placed(0, 0), 0, s.clip_end(c), true));
    std::vector<uint8_t>& steps = s.pool[s.arrangement[0][1].seq];
    ASSERT_GE(steps.size(), 8u);
    steps[4] = 37, steps[5] = 0x04;  // C-3 on step 1, two frames late
    steps[6] = 1;
  });
  d.frames(2);
}

TEST(AppTimelineMenus, OneClipsMenuReadsAsShippedAndItsHintsFollowTheGestures) {
  Driver d;
  d.frames(2);
  two_clips_on_voice_1(d);
  right_click_clip(d, clip_ref(0, 0));
  ASSERT_TRUE(tl(d).clip_menu.has_value());
  EXPECT_EQ(d.app().timeline->picked_clips, (std::vector<uint64_t>{clip_ref(0, 0)})) << "the right-clicked clip alone";
  EXPECT_EQ(menu_labels(d), (std::vector<std::string>{"Open in the clip editor", "Split here", "Merge with the next", "Copy",
                                                      "Copy with what it uses", "Cut", "Paste here", "Delete",
                                                      "Linked copy after it", "Copy after it", "Quantize"}));
  const auto entries = timeline::clip_menu_entries(tl(d));
  ASSERT_TRUE(entries);
  const auto entry = [&](std::string_view label) {
    for (const auto& e : *entries)
      if (e.label == label) return e;
    return timeline::ClipMenuEntry{};
  };
  EXPECT_EQ(entry("Split here").shortcut, "Ctrl+click");
  EXPECT_TRUE(entry("Split here").enabled);
  EXPECT_EQ(entry("Merge with the next").shortcut, "Shift+click, Merge");
  EXPECT_TRUE(entry("Merge with the next").enabled);
  EXPECT_EQ(entry("Linked copy after it").shortcut, "Alt+drag");
  EXPECT_EQ(entry("Copy after it").shortcut, "Alt+Shift+drag");
  EXPECT_FALSE(entry("Paste here").enabled) << "nothing copied yet";
  EXPECT_FALSE(entry("Quantize").enabled) << "the first clip plays on its steps";

  // Rebinding the split gesture changes the hint while the menu is open.
  const auto gestures = keys::mouse_gestures();
  std::size_t split = 0;
  for (std::size_t i = 0; i < gestures.size(); ++i)
    if (gestures[i].id == "tl_split") split = i;
  deckwork::MouseMods shift;
  shift.shift = true;
  keys::set_mouse_binding(split, shift);
  d.frame();
  EXPECT_EQ(timeline::clip_menu_entries(tl(d))->at(1).shortcut, "Shift+click");
  keys::reset_store();

  // Three picked clips on three voices: the counted labels, and no merge.
  d.key(SDLK_ESCAPE);
  d.frame();
  EXPECT_FALSE(tl(d).clip_menu.has_value()) << "Escape closes the menu";
  lib::edit_song("Back", [](Song& s) { s.arrangement[0].resize(1); });
  d.frames(2);
  tl(d).picked_clips = {clip_ref(0, 0), clip_ref(1, 0), clip_ref(2, 0)};
  right_click_clip(d, clip_ref(1, 0));
  EXPECT_EQ(menu_labels(d), (std::vector<std::string>{"Open in the clip editor", "Split here", "Merge the 3 clips",
                                                      "Copy 3 clips", "Copy 3 clips with what they use", "Cut 3 clips",
                                                      "Paste here", "Delete 3 clips", "Linked copies, the 3 after them",
                                                      "Copies, the 3 after them", "Quantize 3 clips"}));
  EXPECT_FALSE(timeline::clip_menu_entries(tl(d))->at(2).enabled) << "clips of three voices do not merge";
}

TEST(AppTimelineMenus, EachClipMenuEntryIsOneLabelledStep) {
  struct Case {
    const char* entry;
    const char* step;
    std::function<void(const Song& before, const Song& after)> check;
  };
  const std::vector<Case> cases{
      {"Split here", "Split clip",
       [](const Song& b, const Song& a) { EXPECT_EQ(a.arrangement[0].size(), b.arrangement[0].size() + 1); }},
      {"Merge with the next", "Merge clips",
       [](const Song& b, const Song& a) { EXPECT_EQ(a.arrangement[0].size(), b.arrangement[0].size() - 1); }},
      {"Delete", "Delete clip",
       [](const Song& b, const Song& a) {
         EXPECT_EQ(a.arrangement[0].size(), b.arrangement[0].size() - 1);
         EXPECT_EQ(a.arrangement[0][0].start, b.arrangement[0][1].start);
       }},
      {"Cut", "Cut clip", [](const Song& b, const Song& a) { EXPECT_EQ(a.arrangement[0].size(), b.arrangement[0].size() - 1); }},
      {"Linked copy after it", "Linked copy of a clip",
       [](const Song& b, const Song& a) {
         ASSERT_EQ(a.arrangement[0].size(), b.arrangement[0].size() + 1);
         EXPECT_EQ(a.arrangement[0].back().seq, b.arrangement[0][0].seq) << "the same pattern";
         EXPECT_EQ(a.arrangement[0].back().start, b.clip_end(b.arrangement[0][0]));
       }},
      {"Copy after it", "Copy clip",
       [](const Song& b, const Song& a) {
         ASSERT_EQ(a.arrangement[0].size(), b.arrangement[0].size() + 1);
         EXPECT_EQ(a.pool.size(), b.pool.size() + 1) << "a pattern of its own";
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    Driver d;
    d.frames(2);
    two_clips_on_voice_1(d);
    const Song before = song_now();
    const std::size_t steps = labels().size();
    right_click_clip(d, clip_ref(0, 0));
    ASSERT_TRUE(pick(d, c.entry));
    ASSERT_EQ(labels().size(), steps + 1);
    EXPECT_EQ(labels().back(), c.step);
    c.check(before, song_now());
    EXPECT_FALSE(tl(d).clip_menu.has_value()) << "picking closes the menu";
  }
}

TEST(AppTimelineMenus, QuantizePutsLateNotesOnTheirStepsAndPasteHereLandsWhereRightClicked) {
  Driver d;
  d.frames(2);
  two_clips_on_voice_1(d);
  right_click_clip(d, clip_ref(0, 1));
  ASSERT_TRUE(pick(d, "Quantize"));
  EXPECT_EQ(labels().back(), "Quantize");
  const Song q = song_now();
  for (std::size_t k = 0; k * 4 < q.pool[q.arrangement[0][1].seq].size(); ++k)
    EXPECT_EQ(q.pool[q.arrangement[0][1].seq][k * 4 + 1] & 0x0E, 0) << "step " << k;

  // Copy the first clip (Ctrl+C), right-click empty room on voice 3, "Paste here".
  tl(d).picked_clips = {clip_ref(0, 0)};
  d.frame();
  d.key(SDLK_c, KMOD_LCTRL);
  ASSERT_FALSE(tl(d).kept_copy_text.empty());
  const uint32_t end3 = q.clip_end(q.arrangement[2][0]);
  const ImVec2 at(x_of(d, end3 + 32), voice_row_y(d, 2));
  click(d, at, SDL_BUTTON_RIGHT);
  d.frame();
  ASSERT_TRUE(tl(d).lane_menu);
  const std::size_t steps = labels().size();
  ASSERT_TRUE(pick(d, "Paste here"));
  ASSERT_EQ(labels().size(), steps + 1);
  EXPECT_EQ(labels().back(), "Paste clip");
  const Song p = song_now();
  ASSERT_EQ(p.arrangement[2].size(), 2u);
  EXPECT_NEAR(double(p.arrangement[2][1].start), double(end3 + 32), 4.0) << "where right-clicked, on the grid";
}

// Clips on one voice may overlap, the one placed last playing: a copy after a clip goes
// straight after it even where a copy already lies, and a new clip is 16 steps whatever it
// reaches. Each new one is placed last, so it is the one heard there, the one the timeline
// shows on top (a click there picks it), and the clip list counts every place.
TEST(AppTimelineMenus, ACopyOrANewClipOnATakenPlaceLandsOnTopAndIsTheOneHeard) {
  Driver d;
  d.frames(2);
  d.app().settings.snap = false;
  d.frame();
  lib::edit_song("Set up", [](Song& s) {
    s.arrangement[0].resize(1);
    s.arrangement[0][0].start = 0;
    s.arrangement[1].resize(1);
    s.arrangement[1][0].start = 24;
  });
  d.frames(2);
  const Song s0 = song_now();
  const uint32_t end = s0.clip_end(s0.arrangement[0][0]);
  ASSERT_GT(end, 0u);

  for (int round = 0; round < 2; ++round) {
    right_click_clip(d, clip_ref(0, 0));
    ASSERT_TRUE(pick(d, "Linked copy after it")) << "round " << round;
    d.frames(2);
  }
  Song song = song_now();
  ASSERT_EQ(song.arrangement[0].size(), 3u);
  for (std::size_t i : {1u, 2u}) {
    EXPECT_EQ(song.arrangement[0][i].start, end) << "copy " << i << ": straight after clip 00";
    EXPECT_EQ(song.arrangement[0][i].seq, s0.arrangement[0][0].seq) << "copy " << i << ": linked";
  }
  const auto spans = song.visible_spans(0);
  ASSERT_EQ(spans.size(), 2u) << "the first copy is covered whole";
  EXPECT_EQ(spans[1].clip, 2u) << "the newest copy plays";
  EXPECT_EQ(spans[1].tick, end);
  d.frame();
  EXPECT_EQ(std::count_if(tl(d).song_clips.begin(), tl(d).song_clips.end(),
                          [](const deckwork::LaneClip& c) { return app::ref_voice(c.key) == 0; }),
            3)
      << "the timeline holds the three";
  const auto rows = timeline::read_clip_list_rows();
  const auto row = std::find_if(rows.begin(), rows.end(), [&](const timeline::ClipListRow& r) {
    return r.pattern == s0.arrangement[0][0].seq;
  });
  ASSERT_NE(row, rows.end());
  EXPECT_EQ(row->places, 3u) << "the clip list counts the three places";
  const ImRect top = clip_rect(d, clip_ref(0, 2));
  ASSERT_GT(top.GetWidth(), 4.0f);
  click(d, top.GetCenter());
  d.frame();
  EXPECT_EQ(tl(d).picked_clips, (std::vector<uint64_t>{clip_ref(0, 2)}))
      << "a click there picks the one heard";

  // A double-click at tick 16 on V2, whose clip starts at 24: a 16-step clip over the first 8
  // ticks of it, which plays again from tick 32.
  const std::size_t steps = labels().size();
  testing::double_click_at(d, ImVec2(x_of(d, 16) + 0.5f, voice_row_y(d, 1)));
  d.frames(2);
  ASSERT_EQ(labels().size(), steps + 1);
  EXPECT_EQ(labels().back(), "New clip");
  song = song_now();
  ASSERT_EQ(song.arrangement[1].size(), 2u);
  const ClipInst& made = song.arrangement[1][1];
  EXPECT_EQ(made.start, 16u);
  EXPECT_EQ(song.clip_end(made), 32u) << "16 steps";
  const auto v2 = song.visible_spans(1);
  ASSERT_EQ(v2.size(), 2u);
  EXPECT_EQ(v2[0], (VisibleSpan{1, 16, 0, 16})) << "the new clip plays whole";
  EXPECT_EQ(v2[1].clip, 0u);
  EXPECT_EQ(v2[1].tick, 32u) << "the earlier clip plays again where the new one ends";
  EXPECT_EQ(v2[1].step, 8u);
}

TEST(AppTimelineMenus, TheClipMenuClosesWhenItsClipGoes) {
  Driver d;
  d.frames(2);
  right_click_clip(d, clip_ref(1, 0));
  ASSERT_TRUE(tl(d).clip_menu.has_value());
  lib::edit_song("Gone", [](Song& s) { s.arrangement[1].clear(); });
  d.frames(2);
  EXPECT_FALSE(tl(d).clip_menu.has_value());
  EXPECT_TRUE(tl(d).menu_rects.empty());
}

TEST(AppTimelineKeys, SelectAllDeleteDuplicateAndTheMovesBetweenClips) {
  Driver d;
  d.frames(2);
  two_clips_on_voice_1(d);
  const Song s0 = song_now();
  // Right from the start of voice 1: the second clip; right again: past the last one.
  tl(d).paste_place = timeline::PastePlace{0, 0};
  d.key(SDLK_RIGHT);
  EXPECT_EQ(d.app().timeline->picked_clips, (std::vector<uint64_t>{clip_ref(0, 1)}));
  EXPECT_EQ(tl(d).paste_place->tick, double(s0.arrangement[0][1].start));
  d.key(SDLK_RIGHT);
  EXPECT_TRUE(d.app().timeline->picked_clips.empty()) << "no clip there: the picks go";
  EXPECT_EQ(tl(d).paste_place->tick, double(s0.clip_end(s0.arrangement[0][1])));
  // Back left and Shift+Down adds voice 2's clip when it plays there.
  d.key(SDLK_LEFT);
  d.key(SDLK_LEFT);
  ASSERT_EQ(d.app().timeline->picked_clips, (std::vector<uint64_t>{clip_ref(0, 0)}));
  d.key(SDLK_DOWN, KMOD_LSHIFT);
  EXPECT_EQ(tl(d).paste_place->voice, 1u);
  if (s0.arrangement[1][0].start == 0) {
    EXPECT_EQ(d.app().timeline->picked_clips, (std::vector<uint64_t>{clip_ref(0, 0), clip_ref(1, 0)}));
  }

  // Ctrl+A picks every clip; Ctrl+D lays plain copies after them, one step.
  d.key(SDLK_a, KMOD_LCTRL);
  EXPECT_EQ(d.app().timeline->picked_clips.size(), 4u);
  std::size_t steps = labels().size();
  d.key(SDLK_d, KMOD_LCTRL);
  ASSERT_EQ(labels().size(), steps + 1);
  EXPECT_EQ(labels().back(), "Copy clips");
  EXPECT_EQ(song_now().arrangement[0].size(), 4u);
  // Delete takes the copies (now picked) off again, one step.
  steps = labels().size();
  d.key(SDLK_DELETE);
  ASSERT_EQ(labels().size(), steps + 1);
  EXPECT_EQ(labels().back(), "Delete clips");
  EXPECT_EQ(song_now().arrangement, s0.arrangement);
}

TEST(AppTimelineKeys, TheArmKeysFlipAVoicesPlayAlong) {
  Driver d;
  d.frames(2);
  const uint8_t before = tl(d).headers.keys_voices;
  d.key(SDLK_2, KMOD_LSHIFT);  // arm V2
  EXPECT_EQ(tl(d).headers.keys_voices, uint8_t(before ^ 2));
  tl(d).focus_voice = 2;
  d.key(SDLK_F4);  // the voice in focus
  EXPECT_EQ(tl(d).headers.keys_voices, uint8_t(before ^ 2 ^ 4));
  EXPECT_EQ(tl(d).headers.play_along_voices, tl(d).headers.keys_voices);
  {
    std::lock_guard<std::mutex> g(live::shared().lock);
    EXPECT_EQ(live::shared().state.play_mask, tl(d).headers.keys_voices) << "the live mask follows";
  }
  // The V3 header is drawn as playing along.
  d.frame();
  for (std::size_t i = 0; i < tl(d).rows.size(); ++i)
    if (tl(d).rows[i].kind == 1 && tl(d).rows[i].id == 2) {
      EXPECT_TRUE(tl(d).lane_rows[i].marked);
    }
}

// L, R, M and S ship on the play-along voices' legato, record-arm, mute and solo, and on note
// keys too: while the key's note section is on it plays its note and nothing else; with the
// section switched off it sets its switch on the play-along voices.
TEST(AppTimelineKeys, TheShippedLRMAndSKeysSetThePlayAlongVoicesOnceTheirNoteSectionIsOff) {
  struct Case {
    SDL_Keycode key;
    uint8_t section;  // the note-key section the key plays in: bit 0 "Oct - 1", bit 1 "Oct"
    const char* does;
  };
  const auto mask = [](const std::array<bool, 3>& on) {
    return uint8_t((on[0] ? 1 : 0) | (on[1] ? 2 : 0) | (on[2] ? 4 : 0));
  };
  for (const Case c : {Case{SDLK_m, 1, "mute"}, Case{SDLK_s, 1, "solo"}, Case{SDLK_l, 2, "legato"},
                       Case{SDLK_r, 2, "record-arm"}}) {
    SCOPED_TRACE(c.does);
    Driver d;
    d.frames(2);
    const timeline::HeaderState& h = tl(d).headers;
    const uint8_t voices = h.play_along_voices;
    ASSERT_NE(voices, 0);
    const auto set = [&] {
      const std::string_view does = c.does;
      if (does == "mute") return mask(h.voice_mute);
      if (does == "solo") return mask(h.voice_solo);
      return does == "legato" ? h.legato_voices : h.record_armed;
    };
    ASSERT_EQ(set(), 0);
    d.key(c.key);
    EXPECT_EQ(set(), 0) << "with every section on the key is a note key";
    keys::set_notes_off(c.section);
    d.frames(1);
    d.key(c.key);
    EXPECT_EQ(set(), voices) << "with its section off the key sets the play-along voices";
    d.key(c.key);
    EXPECT_EQ(set(), 0) << "and again unsets them";
  }
}

TEST(AppTimelineDrag, DraggingOnePickedClipsRightEdgeResizesEveryPickedClipInOneStep) {
  Driver d;
  d.frames(2);
  const Song before = song_now();
  tl(d).picked_clips = {clip_ref(0, 0), clip_ref(1, 0)};
  d.frame();
  const ImRect c = clip_rect(d, clip_ref(0, 0));
  ASSERT_GT(c.GetWidth(), 8.0f);
  const float ppt = tl(d).lane.px_per_tick;
  const ImVec2 a(c.Max.x - 2, c.GetCenter().y), b(a.x + 8 * ppt, a.y);
  const std::size_t steps = labels().size();
  testing::drag_between(d, a, b, SDL_BUTTON_LEFT, 4);
  ASSERT_EQ(labels().size(), steps + 1);
  EXPECT_EQ(labels().back(), "Resize clips");
  const Song after = song_now();
  for (std::size_t v = 0; v < 2; ++v) {
    SCOPED_TRACE(v);
    EXPECT_EQ(after.arrangement[v][0].start, before.arrangement[v][0].start);
    EXPECT_EQ(after.clip_length(after.arrangement[v][0]), before.clip_length(before.arrangement[v][0]) + 8);
  }
  EXPECT_EQ(after.clip_length(after.arrangement[2][0]), before.clip_length(before.arrangement[2][0])) << "not picked";
}

TEST(AppTimelineKeys, FitTwiceGivesTheZoomBackAndFitRowsFillsTheRoom) {
  Driver d;
  d.frames(2);
  timeline::TimelineState& s = tl(d);
  s.lane.px_per_tick = 7, s.lane.scroll_tick = 40;
  d.key(SDLK_f);
  EXPECT_EQ(s.lane.scroll_tick, 0);
  const float fitted = s.lane.px_per_tick;
  const float width = s.timeline_rect.GetWidth() - s.lane.header_width - s.lane.side_width;
  EXPECT_NEAR(fitted, std::clamp(width / float(s.song_ticks), 0.05f, 240.0f), 1e-3);
  d.key(SDLK_f);
  EXPECT_EQ(s.lane.px_per_tick, 7);
  EXPECT_EQ(s.lane.scroll_tick, 40);

  const float h = s.lane.row_height;
  d.key(SDLK_f, KMOD_LSHIFT);
  EXPECT_TRUE(std::isinf(s.lane.row_height));
  d.frame();
  const auto off = s.lane.row_offsets(s.lane_rows);
  EXPECT_TRUE(std::isinf(s.lane.row_height)) << "kept filling across frames";
  d.key(SDLK_f, KMOD_LSHIFT);
  EXPECT_EQ(s.lane.row_height, h);
  (void)off;

  // The corner buttons do the same.
  click(d, s.fit_buttons[0].GetCenter());
  EXPECT_EQ(s.lane.px_per_tick, fitted);
  click(d, s.fit_buttons[0].GetCenter());
  EXPECT_EQ(s.lane.px_per_tick, 7);
  click(d, s.fit_buttons[1].GetCenter());
  EXPECT_TRUE(std::isinf(s.lane.row_height));
}

TEST(AppTimelineDrag, AClipOpenInTheClipEditorMovedToV3IsStillTheOneOpen) {
  Driver d;
  d.frames(2);
  d.app().selection.clip = clip_ref(0, 0);
  const ImRect c = clip_rect(d, clip_ref(0, 0));
  ASSERT_GT(c.GetWidth(), 8.0f);
  const ImVec2 a = c.GetCenter(), b(a.x, voice_row_y(d, 2));
  testing::drag_between(d, a, b, SDL_BUTTON_LEFT, 4);
  EXPECT_EQ(labels().back(), "Move clip");
  const Song after = song_now();
  ASSERT_EQ(after.arrangement[2].size(), 2u);
  EXPECT_EQ(d.app().selection.clip, clip_ref(2, 1)) << "appended to V3's clips";
}

TEST(AppTimelineRefusals, AClipMovedPastThePlayersLastTickIsRefusedWithTheSongsSentence) {
  Driver d;
  d.frames(2);
  lib::edit_song("Far", [](Song& s) { s.arrangement[0][0].start = 64960; });
  timeline::TimelineState& s = tl(d);
  s.lane.scroll_tick = 64900;
  d.frames(2);
  const Song before = song_now();
  const std::size_t steps = labels().size();
  const ImRect c = clip_rect(d, clip_ref(0, 0));
  ASSERT_GT(c.GetWidth(), 4.0f);
  const uint32_t len = before.clip_length(before.arrangement[0][0]);
  ASSERT_GT(64960 + len + 64, 65025u) << "the move runs past the last tick";
  const ImVec2 a = c.GetCenter(), b(a.x + 64 * s.lane.px_per_tick, a.y);
  testing::drag_between(d, a, b, SDL_BUTTON_LEFT, 4);
  EXPECT_EQ(labels().size(), steps) << "no step";
  EXPECT_EQ(song_now().arrangement, before.arrangement);
  ASSERT_TRUE(d.app().status.message());
  EXPECT_EQ(d.app().status.message()->code, StatusCode::A02);
  const std::string& text = d.app().status.message()->text;
  EXPECT_TRUE(text.starts_with("Clip not moved: voice 1's clip")) << text;
  EXPECT_NE(text.find("the longest song the player holds ends at tick 65,025"), std::string::npos) << text;

  // The same place a step earlier is taken.
  lib::edit_song("Near", [](Song& x) { x.arrangement[0][0].start = 0; });
  d.frames(2);
  timeline::drop_clip_drag(s, {clip_ref(0, 0)}, 0, int64_t(65025 - len), timeline::DropMode::move, false);
  EXPECT_EQ(labels().back(), "Move clip");
  EXPECT_EQ(song_now().arrangement[0].back().start, 65025 - len);
}

TEST(AppTimelineMarkers, AddMoveNameAndRemoveAMarkerEachOneStep) {
  Driver d;
  d.frames(2);
  lib::edit_song("None", [](Song& s) { s.markers.clear(); });
  d.frames(2);
  timeline::TimelineState& s = tl(d);
  ASSERT_EQ(s.rows[0].kind, 0) << "the Markers row on top";
  const auto off = s.lane.row_offsets(s.lane_rows);
  const float y = lanes_origin(s).y + (off[0] + off[1]) / 2;
  const auto markers = [] { return song_now().markers; };
  // A double-click on the empty row: a marker there, on the grid.
  testing::double_click_at(d, ImVec2(x_of(d, 32), y));
  ASSERT_EQ(markers().size(), 1u);
  EXPECT_EQ(labels().back(), "Add marker");
  EXPECT_EQ(markers()[0].tick, 32u);
  d.frames(2);
  ASSERT_EQ(s.marker_hits.size(), 1u);

  // Dragged 16 ticks to the right: one step "Move marker".
  const ImVec2 a(x_of(d, 32) + 4, y), b(a.x + 16 * s.lane.px_per_tick, y);
  testing::drag_between(d, a, b, SDL_BUTTON_LEFT, 4);
  EXPECT_EQ(labels().back(), "Move marker");
  ASSERT_EQ(markers().size(), 1u);
  EXPECT_EQ(markers()[0].tick, 48u);

  // A click puts the playhead there.
  d.app().transport.playhead = 0;
  click(d, ImVec2(x_of(d, 48) + 4, y));
  EXPECT_EQ(d.app().transport.playhead, 48.0);

  // A right-click opens the name field; the typed name is kept, trimmed, as one step.
  click(d, ImVec2(x_of(d, 48) + 4, y), SDL_BUTTON_RIGHT);
  d.frame();
  ASSERT_TRUE(s.marker_edit.has_value());
  d.frame();  // the field takes the keyboard
  d.type("  Chorus ");
  d.frame();
  d.key(SDLK_k);  // a letter's key in the field leaves it open (only Escape closes it)
  ASSERT_TRUE(s.marker_edit.has_value()) << "the K key closed the name field";
  d.key(SDLK_RETURN);
  d.frames(2);
  EXPECT_FALSE(s.marker_edit.has_value());
  EXPECT_EQ(labels().back(), "Rename marker");
  EXPECT_EQ(markers()[0].name, "Chorus");

  // Its remove mark takes it off; a double-click on the row right after adds none.
  d.move(ImVec2(x_of(d, 48) + 4, y));
  d.frames(2);
  ASSERT_EQ(s.marker_hits.size(), 1u);
  const ImRect label = s.marker_hits[0].rect;
  const float h = label.GetHeight() - 2;
  const ImVec2 xmark(label.Max.x - h / 2, y);
  d.move(xmark);
  d.frame();
  ASSERT_EQ(s.marker_hover.second, 1) << "over the remove mark";
  click(d, xmark);
  EXPECT_EQ(labels().back(), "Remove marker");
  EXPECT_TRUE(markers().empty());
  const std::size_t steps = labels().size();
  testing::double_click_at(d, ImVec2(x_of(d, 80), y));
  EXPECT_EQ(labels().size(), steps) << "within a second of a remove click";
}

TEST(AppTimelineToolbar, TheSnapAndFollowSwitchesReachTheLane) {
  Driver d;
  d.frames(2);
  ASSERT_NE(d.app().toolbar, nullptr);
  EXPECT_GT(tl(d).lane.snap, 0.0);
  EXPECT_TRUE(timeline_inputs(d.app()).follow_playback);
  // The Scopes switch shows the column; its grip dragged left widens it, kept for editor.txt.
  ASSERT_TRUE(d.app().toolbar->scopes_on);
  EXPECT_GT(tl(d).lane.side_width, 0.0f);
  const float w = d.app().settings.scope_w;
  const ImVec2 g = tl(d).scope_grip.GetCenter();
  d.move(g);
  d.frame();
  d.button(true, g);
  d.frame();
  d.move(ImVec2(g.x - 40, g.y));
  d.frame();
  d.button(false, ImVec2(g.x - 40, g.y));
  d.frames(2);
  EXPECT_EQ(d.app().settings.scope_w, std::min(w + 40, 720.0f));
  d.app().toolbar->scopes_on = false;
  d.frame();
  EXPECT_EQ(tl(d).lane.side_width, 0.0f);
  d.app().settings.snap = false;
  d.app().toolbar->follow_playback = false;
  d.frame();
  EXPECT_EQ(tl(d).lane.snap, 0.0) << "snapping off";
  EXPECT_FALSE(timeline_inputs(d.app()).follow_playback);
}

// The volume the player has written to the chip after `frames` frames of the stored song.
uint8_t chip_volume(int frames) {
  auto image = takeheard::build_image(song_now());
  EXPECT_TRUE(image) << (image ? "" : image.error());
  if (!image) return 255;
  auto player = engine::LivePlayer::for_image(std::make_shared<const pack3::PlayerImage>(std::move(*image)));
  EXPECT_TRUE(player) << (player ? "" : player.error());
  if (!player) return 255;
  for (int f = 0; f < frames; ++f) (*player)->play_frame();
  return uint8_t((*player)->regs()[0x18] & 0x0F);
}

TEST(AppTimelineEventPopup, ADoubleClickedEventIsEditedInOneStepAndTheChipHearsIt) {
  Driver d;
  d.frames(2);
  lib::edit_song("Loud", [](Song& s) {
    std::erase_if(s.automation[3], [](const LaneEvent& e) { return e.tick < 8; });
    s.automation[3].push_back(LaneEvent{0, CMD_VOL, 15, 0});
  });
  d.frames(2);
  ASSERT_EQ(chip_volume(10), 15);
  timeline::TimelineState& s = tl(d);
  // The Global lane's header row shows its events while the lane is closed.
  std::optional<std::size_t> row;
  for (std::size_t i = 0; i < s.rows.size(); ++i)
    if (s.rows[i].kind == 2 && s.rows[i].id == 3) row = i;
  ASSERT_TRUE(row);
  const auto off = s.lane.row_offsets(s.lane_rows);
  const ImVec2 at(x_of(d, 0) + 2, lanes_origin(s).y + (off[*row] + off[*row + 1]) / 2);
  testing::double_click_at(d, at);
  d.frame();
  ASSERT_TRUE(s.event_popup.has_value());
  EXPECT_EQ(*s.event_popup, (timeline::EventPopup{3, CMD_VOL, 0}));
  std::optional<ImRect> field;
  for (const auto& [label, r] : s.event_popup_rects)
    if (label == "volume") field = r;
  ASSERT_TRUE(field) << "the volume field is drawn";

  // Ctrl+click turns the field into text; "3" and Enter set it.
  const std::size_t steps = labels().size();
  d.move(field->GetCenter());
  d.frame();
  d.push_key_event(true, SDLK_LCTRL, KMOD_LCTRL);
  d.frame();
  d.button(true, field->GetCenter());
  d.frame();
  d.button(false, field->GetCenter());
  d.push_key_event(false, SDLK_LCTRL, 0);
  d.frame();
  d.key(SDLK_a, KMOD_LCTRL);
  d.type("3");
  d.frame();
  d.key(SDLK_RETURN);
  d.frames(2);
  ASSERT_EQ(labels().size(), steps + 1) << "one step";
  EXPECT_EQ(labels().back(), "Edit automation lane event");
  const Song after = song_now();
  ASSERT_FALSE(after.automation[3].empty());
  EXPECT_EQ(after.automation[3].back().p1, 3);
  EXPECT_EQ(chip_volume(10), 3) << "the chip plays at the new volume";
  EXPECT_TRUE(s.event_popup.has_value()) << "an edit keeps the popup open";

  // Delete removes the event and closes the popup.
  std::optional<ImRect> del;
  for (const auto& [label, r] : s.event_popup_rects)
    if (label == "Delete") del = r;
  ASSERT_TRUE(del);
  click(d, del->GetCenter());
  d.frame();
  EXPECT_EQ(labels().back(), "Remove automation lane event");
  EXPECT_FALSE(s.event_popup.has_value());
}

TEST(AppTimelineEventPopup, ATakenTickKeepsTheTickAndACompetingMoveChangesNothing) {
  Driver d;
  d.frames(2);
  lib::edit_song("Events", [](Song& s) {
    s.automation = {};
    s.automation[0] = {LaneEvent{8, CMD_CTO, 40, 0}, LaneEvent{12, CMD_MRK, 1, 0}};
    s.automation[3] = {LaneEvent{4, CMD_CTO, 90, 0}};
  });
  d.frames(2);
  timeline::TimelineState& s = tl(d);
  s.event_popup = timeline::EventPopup{0, CMD_CTO, 8};
  d.frame();
  ASSERT_TRUE(s.event_popup.has_value());
  std::size_t steps = labels().size();
  // Onto tick 12, which holds the MRK: L01, the operands still applied, the tick kept.
  timeline::apply_event_outcome(s, {timeline::LaneEventOutcome::apply, 50, 0, 12});
  d.frame();  // the App takes the timeline's refusal into its status line
  ASSERT_EQ(labels().size(), steps + 1);
  EXPECT_EQ(labels().back(), "Edit automation lane event");
  EXPECT_EQ(d.app().status.message()->code, StatusCode::L01);
  EXPECT_EQ(d.app().status.message()->text, "Tick 12 already holds an event on this lane.");
  EXPECT_EQ(song_now().automation[0][0].tick, 8);
  EXPECT_EQ(song_now().automation[0][0].p1, 50);
  EXPECT_EQ(d.app().last_command_values[CMD_CTO], (std::pair<uint8_t, uint8_t>{50, 0}));
  // Onto tick 4, where the Global lane sets the cutoff: C02, nothing changes.
  d.frame();
  steps = labels().size();
  timeline::apply_event_outcome(s, {timeline::LaneEventOutcome::apply, 50, 0, 4});
  d.frame();
  EXPECT_EQ(labels().size(), steps);
  EXPECT_EQ(d.app().status.message()->code, StatusCode::C02);
  EXPECT_TRUE(d.app().status.message()->text.starts_with("No CTO here: ")) << d.app().status.message()->text;
  EXPECT_EQ(song_now().automation[0][0].tick, 8);
  // A free tick: the event moves and the popup follows it.
  timeline::apply_event_outcome(s, {timeline::LaneEventOutcome::apply, 50, 0, 20});
  EXPECT_EQ(song_now().automation[0][0].tick, 20);
  EXPECT_EQ(s.event_popup->tick, 20);
  d.frames(2);
  EXPECT_TRUE(s.event_popup.has_value());
  // Escape closes it; the next one opens next to the pointer again.
  d.key(SDLK_ESCAPE);
  EXPECT_FALSE(s.event_popup.has_value());
  EXPECT_FALSE(s.event_popup_anchor.has_value());
  s.event_popup = timeline::EventPopup{0, CMD_CTO, 20};
  d.frames(2);
  ASSERT_TRUE(s.event_popup.has_value());
  // Undone elsewhere: the popup closes by itself.
  d.key(SDLK_z, KMOD_LCTRL);
  d.frames(2);
  EXPECT_FALSE(s.event_popup.has_value());
}

}  // namespace
}  // namespace app

namespace app {
namespace {

// The ruler's middle at a tick, with snapping off so that the tick is the one pointed at.
ImVec2 ruler_at(Driver& d, double tick) {
  timeline::TimelineState& s = tl(d);
  return ImVec2(x_of(d, tick) + 0.5f, s.timeline_rect.Min.y + s.lane.strip_height + s.lane.ruler_height / 2);
}
void snap_off(Driver& d) {
  d.app().settings.snap = false;
  d.frame();
}

TEST(AppTimelineRulerMenu, EachLocatorEntryTakesTheOthersAlongAndTurnsTheLocatorsOn) {
  Driver d;
  d.frames(2);
  snap_off(d);
  struct Case {
    const char* entry;
    double tick;
    uint32_t start, loop, end;
  };
  for (const Case& c : {Case{"Set locator end point", 40, 0, 8, 40}, Case{"Set locator start point", 40, 40, 40, 40},
                        Case{"Set locator loop point", 4, 0, 4, 16}}) {
    lib::set_locators(0, 8, 16, false);
    lib::set_record_range(std::nullopt);
    lib::record_undo_step("Set up");
    d.frames(2);
    click(d, ruler_at(d, c.tick), SDL_BUTTON_RIGHT);
    d.frame();
    EXPECT_EQ(menu_labels(d), (std::vector<std::string>{"Set locator start point", "Set locator loop point",
                                                        "Set locator end point"}))
        << "no record range: no Clear entry";
    const std::size_t steps = labels().size();
    ASSERT_TRUE(pick(d, c.entry)) << c.entry;
    const lib::Locators l = lib::locators();
    const std::array<uint32_t, 3> got{l.loop_a, l.loop_r, l.loop_b}, want{c.start, c.loop, c.end};
    EXPECT_EQ(got, want) << c.entry;
    EXPECT_TRUE(l.loop_on) << "the locators go on";
    ASSERT_EQ(labels().size(), steps + 1) << c.entry;
    EXPECT_EQ(labels().back(), c.entry);
    EXPECT_FALSE(tl(d).ruler_menu) << "the menu closed";
  }
  // Undo gives the locators as they were before the last entry.
  ASSERT_TRUE(lib::undo());
  d.frame();
  EXPECT_EQ(lib::locators().loop_r, 8u);
  EXPECT_FALSE(lib::locators().loop_on);
}

TEST(AppTimelineRulerMenu, ClearRecordRangeIsThereOnlyWithARangeAndIsOneStep) {
  Driver d;
  d.frames(2);
  snap_off(d);
  lib::set_record_range(std::array<uint32_t, 2>{4, 12});
  lib::record_undo_step("Set up");
  d.frames(2);
  click(d, ruler_at(d, 20), SDL_BUTTON_RIGHT);
  d.frame();
  ASSERT_EQ(menu_labels(d).size(), 4u);
  EXPECT_EQ(menu_labels(d).back(), "Clear record range");
  const std::size_t steps = labels().size();
  ASSERT_TRUE(pick(d, "Clear record range"));
  EXPECT_FALSE(lib::record_range().has_value());
  ASSERT_EQ(labels().size(), steps + 1);
  EXPECT_EQ(labels().back(), "Clear record range");
  ASSERT_TRUE(lib::undo());
  EXPECT_EQ(lib::record_range(), (std::optional<std::array<uint32_t, 2>>{{4, 12}})) << "undo brings the range back";
  const std::size_t after_undo = labels().size();
  // Escape closes the menu with nothing changed.
  click(d, ruler_at(d, 20), SDL_BUTTON_RIGHT);
  d.frame();
  ASSERT_TRUE(tl(d).ruler_menu);
  const auto before = lib::locators();
  d.key(SDLK_ESCAPE);
  d.frames(2);
  EXPECT_FALSE(tl(d).ruler_menu);
  EXPECT_EQ(lib::locators().loop_b, before.loop_b);
  EXPECT_EQ(labels().size(), after_undo) << "Escape records nothing";
  EXPECT_TRUE(lib::record_range().has_value());
}

// A ruler drag writes the song on every frame it moves, yet the whole drag is one labelled step,
// recorded when the button is let go; undo gives what stood before the drag.
TEST(AppTimelineRuler, ARulerDragOverSeveralFramesIsOneStepOnRelease) {
  Driver d;
  d.frames(2);
  snap_off(d);
  lib::set_locators(0, 8, 16, true);
  lib::record_undo_step("Set up");
  d.frames(2);
  const timeline::TimelineState& s = tl(d);
  const float upper = s.timeline_rect.Min.y + s.lane.strip_height + s.lane.ruler_height / 4;
  const auto drag = [&](double from, std::initializer_list<double> through, bool shift) {
    if (shift) d.push_key_event(true, SDLK_LSHIFT, KMOD_LSHIFT);
    d.move(ImVec2(ruler_at(d, from).x, upper));
    d.frame();
    d.button(true, ImVec2(ruler_at(d, from).x, upper));
    d.frame();
    for (double t : through) {
      d.move(ImVec2(ruler_at(d, t).x, upper));
      d.frames(2);
    }
    const std::size_t during = labels().size();
    d.button(false, ImVec2(ruler_at(d, *(through.end() - 1)).x, upper));
    d.frames(2);
    if (shift) d.push_key_event(false, SDLK_LSHIFT, 0);
    d.frames(1);
    return during;
  };
  // The end locator dragged from 16 over 24 and 32 to 40.
  std::size_t steps = labels().size();
  std::size_t during = drag(16, {24, 32, 40}, false);
  EXPECT_EQ(lib::locators().loop_b, 40u);
  EXPECT_EQ(during, steps) << "nothing recorded while the button is down";
  ASSERT_EQ(labels().size(), steps + 1) << "one step for the whole drag";
  EXPECT_EQ(labels().back(), "Set loop range");
  // Shift+drag spans a record range from 48 over 56 and 64 to 72.
  steps = labels().size();
  during = drag(48, {56, 64, 72}, true);
  ASSERT_TRUE(lib::record_range());
  EXPECT_EQ(*lib::record_range(), (std::array<uint32_t, 2>{48, 72}));
  EXPECT_EQ(during, steps) << "nothing recorded while the button is down";
  ASSERT_EQ(labels().size(), steps + 1) << "one step for the whole drag";
  EXPECT_EQ(labels().back(), "Set record range");
  // One undo each gives the song as it stood before each drag.
  ASSERT_TRUE(lib::undo());
  d.frame();
  EXPECT_FALSE(lib::record_range().has_value());
  EXPECT_EQ(lib::locators().loop_b, 40u);
  ASSERT_TRUE(lib::undo());
  d.frame();
  EXPECT_EQ(lib::locators().loop_b, 16u);
}

TEST(AppTimelineScopes, TheMaximiseButtonPutsTheVoicesScopeOverTheWorkAreaWithoutMutingIt) {
  Driver d;
  d.frames(2);
  ASSERT_TRUE(d.app().toolbar->scopes_on);
  const ImRect b = tl(d).scope_max_buttons[1];
  ASSERT_GT(b.GetWidth(), 4.0f) << "V2's box has its maximise button";
  const std::size_t steps = labels().size();
  click(d, b.GetCenter());
  d.frames(2);
  EXPECT_EQ(d.app().tabs.layout.max, std::optional<uint8_t>(1)) << "V2's scope maximised";
  EXPECT_EQ(tl(d).lane.side_width, 0.0f) << "the column inside the timeline has no width while one is maximised";
  EXPECT_FALSE(tl(d).headers.voice_mute[1]) << "the button is no click on the box";
  EXPECT_EQ(lib::voice_mutes(), 0);
  EXPECT_EQ(labels().size(), steps) << "no edit";
  // Restored by the App: the column comes back.
  d.app().tabs.layout.max.reset();
  d.frames(2);
  EXPECT_GT(tl(d).lane.side_width, 0.0f);
  // A click on the box away from the button still mutes the voice.
  const ImRect b2 = tl(d).scope_max_buttons[1];
  click(d, ImVec2(b2.Max.x + 30, b2.Max.y + 2));
  d.frames(2);
  EXPECT_FALSE(d.app().tabs.layout.max.has_value());
  EXPECT_TRUE(tl(d).headers.voice_mute[1]);
}

// The row of a parameter track and its top and height on the screen.
struct TrackRow {
  std::size_t row = 0;
  float top = 0, height = 0;
};
std::optional<TrackRow> track_row(Driver& d, std::size_t lane, uint8_t kind) {
  timeline::TimelineState& s = tl(d);
  const auto off = s.lane.row_offsets(s.lane_rows);
  for (std::size_t i = 0; i < s.rows.size(); ++i)
    if (s.rows[i] == timeline::TimelineRow{3, kind, lane})
      return TrackRow{i, lanes_origin(s).y + off[i], off[i + 1] - off[i]};
  return std::nullopt;
}
// A value track's p1 for a pointer at screen y: round(min + (max - min) * clamp(1 - f, 0, 1)).
int value_at(const TrackRow& r, float y, int lo, int hi) {
  const float f = (y - r.top) / r.height;
  return int(std::lround(lo + (hi - lo) * std::clamp(1.0f - f, 0.0f, 1.0f)));
}

TEST(AppTimelineValueTracks, ADraggedEventFollowsThePointersHeightAndADoubleClickAddsAtIt) {
  Driver d;
  d.frames(2);
  snap_off(d);
  lib::edit_song("Cutoff", [](Song& s) {
    s.automation = {};
    s.automation[0] = {LaneEvent{8, CMD_CTO, 255, 0}};
  });
  tl(d).headers.lane_open[0] = true;
  tl(d).seen_generation = UINT32_MAX;
  d.frames(2);
  const auto r = track_row(d, 0, CMD_CTO);
  ASSERT_TRUE(r) << "V1's lane shows a CTO track";
  ASSERT_GT(r->height, 16.0f);
  // Pressed on the event's handle at the top, dragged to tick 12 a quarter of the way down.
  const ImVec2 from(x_of(d, 8) + 0.5f, r->top + 4);
  const ImVec2 to(x_of(d, 12) + 0.5f, std::floor(r->top + r->height * 0.25f));
  const std::size_t steps = labels().size();
  drag_through(d, from, ImVec2(from.x + 3, to.y), to);
  ASSERT_EQ(labels().size(), steps + 1) << "one step";
  EXPECT_EQ(labels().back(), "Move automation lane event");
  auto lane = song_now().automation[0];
  ASSERT_EQ(lane.size(), 1u);
  EXPECT_EQ(lane[0].tick, 12u);
  EXPECT_EQ(int(lane[0].p1), value_at(*r, to.y, 0, 255));
  EXPECT_LT(lane[0].p1, 255) << "the value went down with the pointer";

  // A double-click on empty track three quarters of the way down adds a CTO of that height.
  const ImVec2 at(x_of(d, 30) + 0.5f, std::floor(r->top + r->height * 0.75f));
  testing::double_click_at(d, at);
  d.frames(2);
  EXPECT_EQ(labels().back(), "Add automation lane event");
  lane = song_now().automation[0];
  ASSERT_EQ(lane.size(), 2u);
  EXPECT_EQ(lane[1].tick, 30u);
  EXPECT_EQ(int(lane[1].p1), value_at(*r, at.y, 0, 255));
  EXPECT_EQ(lane[1].p2, 0);
  EXPECT_FALSE(tl(d).event_popup) << "no event there: nothing to open";
}

}  // namespace
}  // namespace app

namespace app {
namespace {

std::optional<std::size_t> voice_track(Driver& d, std::size_t v) {
  timeline::TimelineState& s = tl(d);
  for (std::size_t i = 0; i < s.rows.size(); ++i)
    if (s.rows[i].kind == 1 && s.rows[i].id == v) return i;
  return std::nullopt;
}

TEST(AppTimelineHeaders, TheChipsShowTheToolbarsInstrAndOctDimmedWhereAVoiceHasNoneOfItsOwn) {
  Driver d;
  d.frames(2);
  // Enough instruments for the toolbar to keep Instr 0A.
  lib::edit_song("Names", [](Song& song) {
    if (song.names.size() < 12) song.names.resize(12, "x");
  });
  d.frames(2);
  d.app().transport.entry_instrument = 10;
  d.app().transport.entry_octave = 5;
  tl(d).headers.voice_instr[1] = 3;
  d.frames(2);
  struct Case {
    std::size_t voice;
    std::string instr;
    uint8_t instr_dim;
  };
  for (const Case& c : {Case{0, "0A", 1}, Case{1, "03", 0}, Case{2, "0A", 1}}) {
    const auto row = voice_track(d, c.voice);
    ASSERT_TRUE(row);
    const auto& chips = tl(d).lane_rows[*row].chips;
    ASSERT_GE(chips.size(), 2u);
    EXPECT_EQ(chips[0].text, c.instr) << "V" << c.voice + 1;
    EXPECT_EQ(chips[0].colour, c.instr_dim) << "V" << c.voice + 1;
    EXPECT_EQ(chips[1].text, "o5") << "the toolbar's Oct";
    EXPECT_EQ(chips[1].colour, 1) << "dimmed: the toolbar's";
  }
  // The meter and the filter mark are live fields: the registers as last written.
  const auto regs = lib::sid_registers_now();
  const auto row = voice_track(d, 0);
  ASSERT_TRUE(row);
  EXPECT_EQ(tl(d).lane_rows[*row].filtered, (regs[23] & 1) != 0);
  EXPECT_EQ(tl(d).lane_rows[*row].filter_mode, regs[24] >> 4 & 7);
}

TEST(AppTimelineHeaders, FoldingALaneClosesItsAddTrackList) {
  Driver d;
  d.frames(2);
  timeline::TimelineState& s = tl(d);
  std::optional<std::size_t> global;
  for (std::size_t i = 0; i < s.rows.size(); ++i)
    if (s.rows[i].kind == 2 && s.rows[i].id == 3) global = i;
  ASSERT_TRUE(global);
  s.headers.lane_open[3] = true;
  s.track_picker_lane = 3;
  deckwork::ClipLaneEvent e;
  e.kind = deckwork::ClipLaneEventKind::FoldClick;
  e.row = *global;
  timeline::apply_timeline_events(s, timeline_inputs(d.app()), {e});
  EXPECT_FALSE(s.headers.lane_open[3]);
  EXPECT_FALSE(s.track_picker_lane.has_value());
  d.frames(2);
  EXPECT_FALSE(s.track_picker_lane.has_value());
}

// Escape closes the add-track list alone, and it stays closed; the tab in front stays.
TEST(AppTimelineHeaders, EscapeClosesTheAddTrackListAndNotTheTab) {
  Driver d;
  d.frames(2);
  d.app().open_tab(kTabSettings);
  tl(d).track_picker_lane = 3;
  d.frames(2);
  ASSERT_TRUE(ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId)) << "the list is open";
  d.key(SDLK_ESCAPE);
  d.frames(3);
  EXPECT_FALSE(tl(d).track_picker_lane.has_value());
  EXPECT_FALSE(ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId)) << "and does not open again";
  EXPECT_EQ(d.app().tabs.left_tab, kTabSettings) << "the tab in front stays";
}

TEST(AppTimelineHeaders, TheMetersPeakHoldsTheLoudestLevelAndTheFilterMarkReadsTheRegisters) {
  timeline::TimelineState s;
  s.rows = {{1, 0, 0}, {1, 0, 1}, {1, 0, 2}};
  s.lane_rows.resize(3);
  std::array<uint8_t, 25> regs{};
  regs[23] = 0x05, regs[24] = 0x1F;  // V1 and V3 through a low-pass filter
  timeline::live_header_fields(s, {0.8f, 0.2f, 0}, regs);
  timeline::live_header_fields(s, {0.1f, 0.3f, std::numeric_limits<float>::quiet_NaN()}, regs);
  EXPECT_FLOAT_EQ(s.lane_rows[0].level, 0.1f);
  EXPECT_GT(s.lane_rows[0].peak, 0.5f) << "the peak holds above the level";
  EXPECT_LT(s.lane_rows[0].peak, 0.8f) << "and falls back";
  EXPECT_FLOAT_EQ(s.lane_rows[1].peak, 0.3f) << "a louder level lifts the peak";
  EXPECT_EQ(s.lane_rows[2].level, 0.0f) << "no reading: no level";
  EXPECT_EQ((std::array<bool, 3>{s.lane_rows[0].filtered, s.lane_rows[1].filtered, s.lane_rows[2].filtered}),
            (std::array<bool, 3>{true, false, true}));
  EXPECT_EQ(s.lane_rows[0].filter_mode, 1) << "low-pass";
}

}  // namespace
}  // namespace app

namespace app {
namespace {

TEST(AppTimelineScopes, TheModeSwitchShowsOverTheBoxesAndGoesAfterThePointerLeaves) {
  Driver d;
  d.frames(2);
  timeline::TimelineState& s = tl(d);
  ASSERT_GE(s.scope_box_rects.size(), 1u);
  const ImRect box = s.scope_box_rects[0];
  d.move(ImVec2(box.GetCenter().x, box.Max.y - 3));
  d.frames(2);
  ASSERT_GT(s.scope_switch_rect.GetWidth(), 0.0f) << "shown while the pointer is over a box";
  EXPECT_LE(s.scope_switch_rect.Max.x, box.Max.x) << "anchored inside the column's right edge";
  // Moving onto the switch, which may stick out of the box, keeps it up.
  const uint8_t before = s.scope_mode;
  d.move(s.scope_switch_rect.GetCenter());
  d.frame();
  EXPECT_GT(s.scope_switch_rect.GetWidth(), 0.0f) << "over the switch itself it stays";
  // Away from the column: gone once 0.3 s have passed, without more input.
  d.move(ImVec2(s.timeline_rect.Min.x + s.lane.header_width + 20, s.timeline_rect.Max.y - 10));
  d.frame();
  d.frames(40);
  EXPECT_EQ(s.scope_switch_rect.GetWidth(), 0.0f) << "hidden";
  EXPECT_EQ(s.scope_mode, before) << "nothing picked";
}

}  // namespace
}  // namespace app

namespace app {
namespace {

// The mute keys, the maximised scope and the voice headers share one mute state.
TEST(AppTimelineMutes, TheMuteKeysAndTheHeadersShowOneState) {
  testing::Driver d;
  d.frames(2);
  ASSERT_NE(d.app().timeline, nullptr);
  run_action(d.app(), keys::kind::VoicesMute, 0, 0);  // the play-along voice, V1
  ASSERT_TRUE(d.app().timeline->headers.voice_mute[0]);
  d.frames(2);
  EXPECT_TRUE(d.app().timeline->headers.voice_mute[0]) << "the header shows the key's mute";
  EXPECT_EQ(timeline::voice_mute_mask(d.app().timeline->headers), 1u);
  run_action(d.app(), keys::kind::VoicesMute, 0, 0);
  EXPECT_FALSE(d.app().timeline->headers.voice_mute[0]);
  d.frames(2);
  EXPECT_FALSE(d.app().timeline->headers.voice_mute[0]) << "and its unmute";
  EXPECT_EQ(timeline::voice_mute_mask(d.app().timeline->headers), 0u);
}

}  // namespace
}  // namespace app

namespace app {
namespace {

// Every clip drawn on its own voice's row, and a click at its middle there picks it.
void expect_clips_on_their_voices(Driver& d, const char* when) {
  timeline::TimelineState& s = tl(d);
  ASSERT_FALSE(s.shown_clips.empty()) << when;
  for (const deckwork::LaneClip& c : s.shown_clips) {
    const std::size_t voice = app::ref_voice(c.key);
    ASSERT_LT(c.row, s.rows.size()) << when;
    EXPECT_TRUE(s.rows[c.row].kind == 1 && s.rows[c.row].id == voice)
        << when << ": V" << voice + 1 << "'s clip at tick " << c.start << " is drawn on row " << c.row
        << " (kind " << int(s.rows[c.row].kind) << ")";
  }
  const deckwork::LaneClip c = s.shown_clips.front();
  click(d, ImVec2(x_of(d, c.start + c.length / 2), voice_row_y(d, app::ref_voice(c.key))));
  d.frames(2);
  EXPECT_EQ(s.picked_clips, (std::vector<ClipRef>{c.key})) << when << ": the clip is hit where it is drawn";
  s.picked_clips.clear();
  d.frame();
}

// A double-click on a closed lane's Auto row opens the lane into its tracks. The row has no kind
// of its own, so nothing is added there; on one of the row's event blocks the event's popup
// opens as well.
TEST(AppTimelineLaneTracks, ADoubleClickOnAClosedLanesRowOpensIt) {
  struct Case {
    const char* what;
    std::size_t lane;
    double tick;  // where the double-click lands
    std::optional<timeline::EventPopup> popup;
  };
  for (const Case& c : {Case{"V1's row away from its event", 0, 40, std::nullopt},
                        Case{"V1's row on its ADS block", 0, 8.5, timeline::EventPopup{0, CMD_ADS, 8}},
                        Case{"the empty Global row", 3, 20, std::nullopt}}) {
    SCOPED_TRACE(c.what);
    Driver d;
    d.frames(2);
    snap_off(d);
    lib::edit_song("Envelope", [](Song& s) {
      s.automation = {};
      s.automation[0] = {LaneEvent{8, CMD_ADS, 0x12, 0x34}};
    });
    d.frames(2);
    timeline::TimelineState& s = tl(d);
    ASSERT_FALSE(s.headers.lane_open[c.lane]);
    const auto off = s.lane.row_offsets(s.lane_rows);
    std::optional<float> y;
    for (std::size_t i = 0; i < s.rows.size(); ++i)
      if (s.rows[i] == timeline::TimelineRow{2, 0, c.lane}) y = lanes_origin(s).y + (off[i] + off[i + 1]) / 2;
    ASSERT_TRUE(y) << "the lane's Auto row";
    const Song before = song_now();
    const std::size_t steps = labels().size();

    testing::double_click_at(d, ImVec2(x_of(d, c.tick), *y));
    d.frames(2);
    EXPECT_TRUE(s.headers.lane_open[c.lane]) << "the lane opened";
    EXPECT_EQ(track_row(d, 0, CMD_ADS).has_value(), c.lane == 0) << "V1 open shows its ADS track";
    EXPECT_EQ(s.event_popup, c.popup);
    EXPECT_EQ(labels().size(), steps) << "no edit";
    EXPECT_EQ(song_now().automation, before.automation);
  }
}

TEST(AppTimelineLaneTracks, TheClipsMoveDownWithTheirVoicesWhenTheGlobalLaneOpensOrGainsATrack) {
  Driver d;
  d.frames(2);
  snap_off(d);
  lib::edit_song("Tempo", [](Song& s) {
    s.automation = {};
    s.automation[3] = {LaneEvent{8, CMD_TMP, 6, 0}};
  });
  d.frames(2);
  timeline::TimelineState& s = tl(d);
  std::optional<std::size_t> global;
  for (std::size_t i = 0; i < s.rows.size(); ++i)
    if (s.rows[i] == timeline::TimelineRow{2, 0, 3}) global = i;
  ASSERT_TRUE(global);
  expect_clips_on_their_voices(d, "closed");
  const std::size_t steps = labels().size();

  // The fold opens the lane onto its TMP track, with no song edit between.
  deckwork::ClipLaneEvent fold;
  fold.kind = deckwork::ClipLaneEventKind::FoldClick;
  fold.row = *global;
  timeline::apply_timeline_events(s, timeline_inputs(d.app()), {fold});
  d.frames(2);
  ASSERT_TRUE(track_row(d, 3, CMD_TMP)) << "the open lane shows its TMP track";
  expect_clips_on_their_voices(d, "opened on a TMP track");

  // A track picked from the "+" list moves the voices down once more.
  timeline::add_lane_track(s, 3, CMD_FLT);
  d.frames(2);
  ASSERT_TRUE(track_row(d, 3, CMD_FLT));
  expect_clips_on_their_voices(d, "given an FLT track");

  // Closed again: back on the first rows.
  timeline::apply_timeline_events(s, timeline_inputs(d.app()), {fold});
  d.frames(2);
  expect_clips_on_their_voices(d, "closed again");
  EXPECT_EQ(labels().size(), steps) << "opening and closing a lane is no edit";
}

TEST(AppTimelineLaneTracks, ABlockTracksEventsCarryTheTextOfWhatTheySet) {
  Driver d(std::nullopt, {1920, 1440});
  d.frames(2);
  lib::edit_song("Filter", [](Song& s) {
    s.automation = {};
    s.automation[3] = {LaneEvent{16, CMD_FLT, 0xF3, 1}, LaneEvent{40, CMD_SWG, 0x12, 0x20}};
  });
  tl(d).headers.lane_open[3] = true;
  d.frames(2);
  for (const auto& [kind, p1, p2, tick] : {std::tuple{CMD_FLT, uint8_t(0xF3), uint8_t(1), 16.0},
                                           std::tuple{CMD_SWG, uint8_t(0x12), uint8_t(0x20), 40.0}}) {
    const auto r = track_row(d, 3, kind);
    ASSERT_TRUE(r) << command_mnemonic(kind);
    // "rF 011 LP", "+2,2": what the event sets, at its block's left edge near the track's top.
    const std::string text = command_value_text(kind, p1, p2);
    const deckwork::PaintRecord* t = d.find(text);
    ASSERT_TRUE(t) << command_mnemonic(kind) << ": \"" << text << "\" is drawn";
    EXPECT_NEAR(t->a.x, x_of(d, tick) + 3, 1.5f) << command_mnemonic(kind);
    EXPECT_GE(t->a.y, r->top) << command_mnemonic(kind);
    EXPECT_LT(t->a.y, r->top + r->height) << command_mnemonic(kind);
  }
}

TEST(AppTimelineEventPopup, TheTempoPopupsFieldsAreWideEnoughToReadAndDrag) {
  Driver d(std::nullopt, {1920, 1440});
  d.frames(2);
  lib::edit_song("Events", [](Song& s) {
    s.automation = {};
    s.automation[3] = {LaneEvent{24, CMD_TMP, 8, 0}, LaneEvent{48, CMD_VOL, 12, 0}};
  });
  d.frames(2);
  timeline::TimelineState& s = tl(d);
  struct Case {
    uint8_t kind;
    uint16_t tick;
    const char* field;
  };
  for (const Case& c : {Case{CMD_TMP, 24, "frames/tick"}, Case{CMD_VOL, 48, "volume"}}) {
    // Opened as a double-click opens it: next to the pointer.
    d.move(ImVec2(600, 300));
    d.frame();
    s.event_popup = timeline::EventPopup{3, c.kind, c.tick};
    s.event_popup_anchor.reset();
    d.frames(3);
    ASSERT_TRUE(s.event_popup.has_value());
    for (const char* label : {"tick", c.field}) {
      std::optional<ImRect> r;
      for (const auto& [l, rect] : s.event_popup_rects)
        if (l == label) r = rect;
      ASSERT_TRUE(r) << label;
      // Room for five digits and a drag: well over 40 pixels.
      EXPECT_GE(r->GetWidth(), 40.0f) << command_mnemonic(c.kind) << " " << label;
    }
    // A drag on the tick field moves the event: the field is usable.
    std::optional<ImRect> tick;
    for (const auto& [l, rect] : s.event_popup_rects)
      if (l == "tick") tick = rect;
    ASSERT_TRUE(tick);
    const std::size_t steps = labels().size();
    const ImVec2 at = tick->GetCenter();
    d.move(at);
    d.frame();
    d.button(true, at);
    d.frame();
    for (int i = 1; i <= 4; ++i) {
      d.move(ImVec2(at.x + 4.0f * float(i), at.y));
      d.frame();
    }
    d.button(false, ImVec2(at.x + 16, at.y), SDL_BUTTON_LEFT);
    d.frames(2);
    EXPECT_GT(labels().size(), steps) << command_mnemonic(c.kind) << ": the dragged tick is an edit";
    EXPECT_EQ(labels().back(), "Edit automation lane event");
    d.key(SDLK_ESCAPE);
    d.frame();
  }
}

}  // namespace
}  // namespace app

namespace app {
namespace {

// A track's rectangle as last drawn (the rows as the room shrank them).
ImRect drawn_track(Driver& d, std::size_t lane, uint8_t kind) {
  timeline::TimelineState& s = tl(d);
  const auto off = timeline::drawn_row_offsets(s);
  const ImVec2 o = lanes_origin(s);
  for (std::size_t i = 0; i < s.rows.size(); ++i)
    if (s.rows[i] == timeline::TimelineRow{3, kind, lane})
      return ImRect(ImVec2(o.x, o.y + off[i]),
                    ImVec2(s.timeline_rect.Max.x - s.lane.side_width, o.y + off[i + 1]));
  return {};
}

// The ring drawn round a handle at (x, y), if any.
const deckwork::PaintRecord* ring_at(Driver& d, float x, float y) {
  for (const deckwork::PaintRecord& p : d.log().items)
    if (p.kind == deckwork::PaintRecord::Kind::CircleStroke && std::abs(p.a.x - (x - 6)) < 0.01f &&
        std::abs(p.a.y - (y - 6)) < 0.01f && std::abs(p.b.x - (x + 6)) < 0.01f)
      return &p;
  return nullptr;
}

TEST(AppTimelineValueTracks, ATmpHandleIsHoveredAndDraggedUpAtItsDrawnHeight) {
  Driver d;
  d.frames(2);
  snap_off(d);
  lib::edit_song("Tempo", [](Song& s) {
    s.automation = {};
    s.automation[3] = {LaneEvent{8, CMD_TMP, 3, 0}, LaneEvent{24, CMD_TMP, 6, 0}};
  });
  timeline::TimelineState& s = tl(d);
  s.headers.lane_open[3] = true;
  s.lane.px_per_tick = 8;
  s.seen_generation = UINT32_MAX;
  d.frames(2);
  const ImRect r = drawn_track(d, 3, CMD_TMP);
  ASSERT_GT(r.GetHeight(), 24.0f) << "the global lane shows a TMP track";
  // TMP 6 of 1..15 sits 5/14 of the way up the band from B - 4 to T + 4.
  const float x24 = x_of(d, 24), y6 = (r.Max.y - 4) - 5.0f / 14 * (r.GetHeight() - 8);
  ASSERT_LT(x24 + 10, r.Max.x);

  // Hovered a few points off the handle: ringed in TMP's colour; far below it, not.
  const ImVec2 grab(std::floor(x24) + 3, std::floor(y6) + 3);
  d.move(grab);
  d.frames(2);
  const deckwork::PaintRecord* ring = ring_at(d, x24, y6);
  ASSERT_TRUE(ring) << "the handle under the pointer is ringed";
  EXPECT_EQ(ring->colour, timeline::lane_kind_colour(CMD_TMP));
  d.move(ImVec2(grab.x, std::floor(r.Max.y) - 2));
  d.frames(2);
  EXPECT_FALSE(ring_at(d, x24, y6)) << "straight below the handle, out of its reach";

  // Pressed there and dragged up to a tenth of the way down the track: one step, the value at
  // that height, the tick kept.
  const ImVec2 to(grab.x, std::floor(r.Min.y + r.GetHeight() * 0.1f));
  const std::size_t steps = labels().size();
  drag_through(d, grab, ImVec2(grab.x, (grab.y + to.y) / 2), to);
  ASSERT_EQ(labels().size(), steps + 1) << "one step";
  EXPECT_EQ(labels().back(), "Move automation lane event");
  const int want = int(std::lround(1 + 14 * std::clamp(1.0f - (to.y - r.Min.y) / r.GetHeight(), 0.0f, 1.0f)));
  auto lane = song_now().automation[3];
  ASSERT_EQ(lane.size(), 2u);
  EXPECT_EQ(lane[1].tick, 24u);
  EXPECT_EQ(int(lane[1].p1), want);
  EXPECT_GT(lane[1].p1, 6) << "up is a larger value";
  EXPECT_EQ(lane[0].p1, 3) << "the other event stays";
  ASSERT_TRUE(lib::undo());
  d.frame();
  EXPECT_EQ(song_now().automation[3][1].p1, 6) << "one undo gives the value back";

  // A click on the track halfway between the two events hits neither: the picks go, no edit.
  s.picked_lane_events = {{3, 8}};
  const std::size_t before = labels().size();
  click(d, ImVec2(std::floor(x_of(d, 16)), std::floor(r.GetCenter().y)));
  d.frame();
  EXPECT_TRUE(s.picked_lane_events.empty());
  EXPECT_EQ(labels().size(), before);
  EXPECT_FALSE(s.event_popup);
}

TEST(AppTimelineKeys, TheFirstFitAfterAnotherSongIsOpenedFitsThatSong) {
  namespace fs = std::filesystem;
  const fs::path dir = morvane_testing::make_temp_dir("morvane-fit-");
  ASSERT_FALSE(dir.empty());
  Song longer = lib::default_song();
  ASSERT_TRUE(longer.new_clip(0, 240, 16));
  const fs::path a = dir / "short.morvane", b = dir / "long.morvane";
  std::ofstream(a, std::ios::binary) << lib::song_json(lib::default_song(), std::nullopt, std::nullopt);
  std::ofstream(b, std::ios::binary) << lib::song_json(longer, std::nullopt, std::nullopt);
  Driver d;
  d.frames(2);
  ASSERT_TRUE(d.open_song_file(a));
  d.frames(2);
  timeline::TimelineState& s = tl(d);
  s.lane.px_per_tick = 7, s.lane.scroll_tick = 40;
  d.key(SDLK_f);
  ASSERT_EQ(s.lane.scroll_tick, 0) << "the first song fitted";
  const float fitted_first = s.lane.px_per_tick;
  const float width = s.timeline_rect.GetWidth() - s.lane.header_width - s.lane.side_width;
  ASSERT_TRUE(d.open_song_file(b));
  d.frames(2);
  ASSERT_EQ(s.song_ticks, 256) << "the second song runs to its clip's end";
  d.key(SDLK_f);
  EXPECT_EQ(s.lane.scroll_tick, 0);
  EXPECT_NEAR(s.lane.px_per_tick, std::clamp(width / 256.0f, 0.05f, 240.0f), 1e-3)
      << "fitted to the new song";
  d.key(SDLK_f);
  EXPECT_EQ(s.lane.px_per_tick, fitted_first) << "again: back to the view as the new song found it";
  std::error_code ec;
  fs::remove_all(dir, ec);
}

}  // namespace
}  // namespace app
