// The timeline's test rig: the real store with its image backend and the default song, a
// headless toolkit frame that draws the timeline and carries out its events, the audio callback
// called with buffers, and finders of clips and header buttons at their painted places.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "deckwork/headless.h"
#include "deckwork/testing/draw_probe.h"
#include "sidcore/engine/callback.h"
#include "sidcore/store/image_backend.h"
#include "sidcore/store/lib.h"
#include "sidcore/store/lib_engine.h"
#include "sidcore/store/republish.h"
#include "views/timeline/timeline.h"

namespace timeline_testing {

struct Rig {
  deckwork::Headless h;
  timeline::TimelineState s;
  timeline::TimelineInputs in;  // what the App would hand the timeline each frame
  app::Status status;           // the App's status line: the refusals taken into it
  std::vector<deckwork::ClipLaneEvent> events;
  ImRect area{ImVec2(8, 8), ImVec2(792, 592)};
  std::unique_ptr<engine::PlaybackState> playback;
  std::vector<float> buf = std::vector<float>(512 * 2);

  Rig() {
    deckwork::testing::exact_shapes(h);
    lib::reset_store();
    lib::reset_engine_side();
    lib::install_image_backend();
    lib::mark_ui_thread();
    lib::start_with_default_song();
    s.lane.px_per_tick = 4;
    s.lane.row_height = 60;
  }
  ~Rig() {
    playback.reset();
    lib::set_voice_mutes(0);
    lib::set_image_backend(nullptr);
    lib::reset_engine_side();
    lib::reset_store();
    lib::PUBLISHED.pending_image.put(std::nullopt);
    lib::drain_retired_images();
    engine::CALLBACK_REQUESTS.restart = 0;
  }
  // The default song with one note in each voice's clip: C-4 on step 0, released on step 8.
  void with_notes() {
    Song song = lib::with_song([](const Song* x) { return *x; });
    for (std::size_t p = 0; p < 3; ++p) {
      song.pool[p][0] = 49;
      song.pool[p][8 * 4] = PatternStep::NOTE_OFF;
    }
    lib::new_song(song);
  }
  const deckwork::Theme& theme() const { return deckwork::THEMES[0].theme; }
  std::vector<deckwork::ClipLaneEvent> frame() {
    h.frame([&] {
      timeline::refresh(s);
      events = timeline::draw_timeline(s, in, area, false, theme());
      timeline::apply_timeline_events(s, in, events);
    });
    return events;
  }
  // The status line after the timeline's work, as the App shows it.
  const app::Status& status_line() {
    if (auto r = std::exchange(s.refusal, std::nullopt)) status.set(r->code, std::move(r->text));
    return status;
  }
  // The lanes' top-left corner and the rows' offsets, as the clip lane lays them out.
  ImVec2 lanes() const {
    return ImVec2(area.Min.x + s.lane.header_width, area.Min.y + s.lane.strip_height + s.lane.ruler_height);
  }
  // The vertical middle of a drawn row, as the clip lane lays the rows out.
  float row_mid(const timeline::TimelineRow& want) const {
    const auto off = timeline::drawn_row_offsets(s);
    for (std::size_t i = 0; i < s.rows.size() && i + 1 < off.size(); ++i)
      if (s.rows[i] == want) return lanes().y + (off[i] + off[i + 1]) / 2;
    ADD_FAILURE() << "no such row";
    return 0.0f;
  }
  // A shown clip's block, on the rows as last drawn.
  ImRect clip_rect(uint64_t key) const {
    for (const auto& c : s.shown_clips)
      if (c.key == key) return s.lane.clip_rect(timeline::drawn_row_offsets(s), lanes(), c);
    return deckwork::absent_rect();
  }
  void mods(uint16_t m, bool down) {
    if (m & KMOD_LALT) h.key(down, SDLK_LALT, SDL_SCANCODE_LALT, down ? m : 0);
    if (m & KMOD_LSHIFT) h.key(down, SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, down ? m : 0);
    if (m & KMOD_LCTRL) h.key(down, SDLK_LCTRL, SDL_SCANCODE_LCTRL, down ? m : 0);
  }
  void click(ImVec2 p, uint16_t m = 0) {
    if (m) mods(m, true);
    h.move(p.x, p.y);
    frame();
    h.button(true, p.x, p.y);
    frame();
    h.button(false, p.x, p.y);
    frame();
    if (m) mods(m, false), frame();
  }
  // Press at a, move to b over a few frames, release there.
  void drag(ImVec2 a, ImVec2 b, uint16_t m = 0) {
    if (m) mods(m, true);
    h.move(a.x, a.y);
    frame();
    h.button(true, a.x, a.y);
    frame();
    for (int k = 1; k <= 4; ++k) {
      h.move(a.x + (b.x - a.x) * float(k) / 4, a.y + (b.y - a.y) * float(k) / 4);
      frame();
    }
    h.button(false, b.x, b.y);
    frame();
    if (m) mods(m, false), frame();
  }
  // The header button of a voice's track, as last drawn (scrolled, at the drawn row height): 'M',
  // 'S', 'R' or 'L'; none while the track is out of view or its header shows no buttons.
  std::optional<ImRect> button(std::size_t voice, char which) const {
    for (std::size_t i = 0; i < s.rows.size() && i < s.lane_rows.size(); ++i)
      if (s.rows[i].kind == 1 && s.rows[i].id == voice) {
        const auto L = timeline::drawn_voice_header(s, voice);
        if (!L || !L->buttons_fit || s.lane_rows[i].controls_hidden || s.lane_rows[i].banner)
          return std::nullopt;
        return which == 'M'   ? L->m_button
               : which == 'S' ? L->s_button
               : which == 'R' ? L->r_button
                              : L->l_button;
      }
    return std::nullopt;
  }

  // The audio callback, called by hand: the engine's own clock, one buffer at a time.
  void open_callback() {
    auto st = engine::make_playback_state(48'000, 2, 2);
    ASSERT_TRUE(st) << st.error();
    playback = std::move(*st);
    engine::CALLBACK_REQUESTS.restart = 1;
    buffer();
  }
  void buffer(int n = 1) {
    for (int i = 0; i < n; ++i)
      engine::stream_callback(*playback, engine::SampleFormat::f32, buf.data(), buf.size(), false, 0);
  }
};

inline std::string project_text() {
  return lib::with_song([](const Song* song) { return song ? lib::song_json(*song, std::nullopt, std::nullopt) : ""; });
}

inline std::vector<std::string> labels() { return lib::history_labels().first; }

}  // namespace timeline_testing
