// The metronome popup, the New song rows and the Import tab's frame in a headless toolkit
// context; judged through the song and history in the store, the engine's click and the song a
// choice makes.
#include "small_pages.h"

#include "sidcore/engine/metro.h"
#include "sidcore/fit/tempo.h"
#include "sidcore/store/lib.h"
#include "sidcore/store/lib_testing.h"

#include "deckwork/headless.h"
#include "deckwork/theme.h"

#include <gtest/gtest.h>

namespace pages {
namespace {

const deckwork::Theme& grey() { return deckwork::THEMES[0].theme; }

class SmallPagesTest : public lib_testing::StoreTest {
 protected:
  deckwork::Headless h;
  ImVec2 size{1200, 800};
  std::optional<ImRect> metro_area;
  // The base sets the store up before the song is started in it; draw_metro_options returns
  // nothing when there is no song.
  void SetUp() override {
    StoreTest::SetUp();
    start("song");
  }
  template <class F>
  void frame(F&& body) {
    // Fonts are rebuilt before the frame begins, as ImGui's atlas must not change while a frame is
    // using it.
    if (h.fonts().needs_rebuild()) h.fonts().rebuild();
    h.ui().begin_frame(size, 1.0f, 1.0f / 60.0f);
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(size);
    ImGui::Begin("popup", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
    body();
    ImGui::End();
    h.ui().end_frame();
  }
  void metro_frame() {
    frame([&] { metro_area = draw_metro_options(grey()); });
  }
  // Move, press and release get a frame apiece, so the press falls on an item already hovered and
  // the release is seen separately. The last frame draws the state the click left behind.
  void click(ImVec2 p, const std::function<void()>& f) {
    h.move(p.x, p.y);
    f();
    h.button(true, p.x, p.y);
    f();
    h.button(false, p.x, p.y);
    f();
    f();
  }
};

TEST_F(SmallPagesTest, MetronomeTimeSignatureIsOneStepTheClickNone) {
  std::vector<std::pair<std::string, ImRect>> controls;
  auto f = [&] {
    // draw_metro_options appends to the vector, so without clearing, the lookup below would find
    // the first frame's rectangles.
    controls.clear();
    frame([&] { metro_area = draw_metro_options(grey(), &controls); });
  };
  // Two frames before any rectangle is used, since ImGui fits a table's columns to contents
  // measured in the frame before.
  f();
  f();
  ASSERT_TRUE(metro_area);
  auto rect = [&](std::string_view label) {
    for (auto& [l, r] : controls)
      if (l == label) return r;
    ADD_FAILURE() << label;
    return ImRect();
  };
  // Counted before the first click, so the checks below measure only what this test adds to the
  // history.
  const std::size_t steps = lib::history_labels().first.size();
  // "6/8" is the fifth of seven segments of equal width.
  const ImRect sig = rect("Time signature");
  // 4.5 sevenths is the middle of the segment at index 4: in a control 700 wide that is x = 450,
  // between 400 and 500.
  click(ImVec2(sig.Min.x + sig.GetWidth() * 4.5f / 7, sig.GetCenter().y), f);
  EXPECT_EQ(lib::song_transport_params()->time_sig, (std::array<uint8_t, 2>{6, 8}));
  EXPECT_EQ(lib::history_labels().first.size(), steps + 1);
  EXPECT_EQ(lib::history_labels().first.back(), "song settings");
  // Count-in 0 greys Count-in plays: a click there changes nothing.
  const ImRect cs = rect("Count-in plays");
  // Near the right edge lies "The song", which would set count_song to 1 if the row were enabled.
  click(ImVec2(cs.Max.x - 5, cs.GetCenter().y), f);
  EXPECT_EQ(lib::song_transport_params()->count_song, 0);
  // The volume belongs to the engine: a drag changes the click, no step, the song unchanged.
  const uint8_t level = engine::METRO.click_level.load();
  // The song is copied out so that its parameters can be compared after the drag.
  const Song before = lib::with_song([](const Song* s) { return *s; });
  const ImRect vol = rect("Metronome volume");
  const ImVec2 p = vol.GetCenter();
  h.move(p.x, p.y);
  f();
  h.button(true, p.x, p.y);
  f();
  // The pointer moves while the button is held, with a frame on either side, so that the field
  // sees a drag and not a plain click.
  h.move(p.x + 40, p.y);
  f();
  h.button(false, p.x + 40, p.y);
  f();
  EXPECT_NE(engine::METRO.click_level.load(), level);
  // Still one step more than at the start: the signature's, with none from the volume.
  EXPECT_EQ(lib::history_labels().first.size(), steps + 1);
  EXPECT_TRUE(lib::with_song([&](const Song* s) { return s->params == before.params; }));
  // The click belongs to the engine and not to the fixture's song, so its level is put back for
  // whatever runs next in this process.
  engine::set_click(engine::METRO.click_note.load(), level);
}

TEST(NewSong, TheChoiceAtOpeningMakesTheBlankSongsTempo) {
  NewSongChoice c;
  EXPECT_NEAR(c.bpm, 125.31, 0.01);
  const Song s = song_from_choice(c);
  EXPECT_EQ(s.params.speed, 6);
  EXPECT_EQ(s.params.time_sig, (std::array<uint8_t, 2>{4, 4}));
  EXPECT_EQ(s.params.beat_ticks, 4);
  EXPECT_EQ(s.params.multispeed, 1);
  EXPECT_EQ(new_song_hints(c).calls_needed, 1);
}

TEST(NewSong, SnappingToPlayableBpms) {
  const std::optional<std::vector<double>> list = std::vector<double>{100.0, 110.0, 125.0};
  EXPECT_EQ(snap_bpm(50, list), 100.0);
  EXPECT_EQ(snap_bpm(300, list), 125.0);
  EXPECT_EQ(snap_bpm(105, list), 100.0) << "at equal distance the lower";
  EXPECT_EQ(snap_bpm(106, list), 110.0);
  // With no list the BPM passes through, as it does while multispeed is on.
  EXPECT_EQ(snap_bpm(106, std::nullopt), 106.0);
  NewSongChoice off;
  off.multispeed = false;
  const NewSongHints h = new_song_hints(off);
  ASSERT_TRUE(h.playable);
  EXPECT_FALSE(h.playable->empty());
  // A listed BPM at 1/16 in 4/4 is 6 frames a tick: 3007.47 / 24.
  EXPECT_NE(std::find_if(h.playable->begin(), h.playable->end(),
                         [](double v) { return std::abs(v - tempo::kCallsAMinute / 24) < 0.01; }),
            h.playable->end());
}

TEST(NewSongMarks, EachPlayableBpmAlongTheHandlesTravelNoneCloserThanThreePoints) {
  // 220 wide, a handle radius of 8: the travel runs from 8 to 212.
  const std::vector<float> xs = bpm_mark_xs({30, 30.5, 34, 165, 300}, 220, 8);
  // An ASSERT, since the indexing below would run past the end of a shorter vector. 30.5 falls at
  // about 8.38, too close to the mark at 8, and is dropped; 34 falls at about 11.02, just over 3
  // points away, and stays.
  ASSERT_EQ(xs.size(), 4u);
  EXPECT_FLOAT_EQ(xs[0], 8);
  EXPECT_NEAR(xs[1], 8 + 4.0f / 270 * 204, 1e-4);
  EXPECT_NEAR(xs[2], 8 + 135.0f / 270 * 204, 1e-4);
  EXPECT_FLOAT_EQ(xs[3], 212);
  EXPECT_TRUE(bpm_mark_xs({}, 220, 8).empty());
}

TEST_F(SmallPagesTest, TheImportTabsCloseButton) {
  ImportPageState st;
  app::Requests requests;
  bool closed = false;
  // The close button reports its click in one frame and click draws several, so the results are
  // gathered with |=.
  auto f = [&] { frame([&] { closed |= draw_import_tab_frame(st, grey(), ImRect(ImVec2(0, 0), size), requests); }); };
  f();
  f();
  const ImRect* r = nullptr;
  for (auto& [l, rr] : st.controls)
    if (l == "close") r = &rr;
  ASSERT_TRUE(r);
  EXPECT_FALSE(closed);
  // The centre is worked out before click draws its first frame. That matters because drawing
  // refills st.controls, after which r may no longer point at a live entry.
  click(r->GetCenter(), f);
  EXPECT_TRUE(closed);
}

}  // namespace
}  // namespace pages
