// The voices the keys play, in the real App: one set, lit on the voice headers, that the arm keys
// (Shift+1 to Shift+3), the arm click and R all change; the notes a held key plays come out on
// the chip's voice the headers light, and the keys never lose their last voice.
#include "app/app_testing.h"
#include "app/hosts/keys_bridge.h"

#include "views/timeline/timeline.h"

#include "live/live_state.h"

#include "sidcore/engine/engine_readouts.h"
#include "sidcore/store/lib_engine.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace app::played_voices_test {
namespace {

using app::testing::Driver;

timeline::TimelineState& tl(Driver& d) { return *d.app().timeline; }

std::optional<std::size_t> voice_row(Driver& d, std::size_t v) {
  for (std::size_t i = 0; i < tl(d).rows.size(); ++i)
    if (tl(d).rows[i].kind == 1 && tl(d).rows[i].id == v) return i;
  return std::nullopt;
}

// The headers as drawn: per voice 'P' where it is lit as playing along, 'R' where its R is on,
// '-' for neither ("P- PR --": V1 plays, V2 plays and is record-armed).
std::string headers_shown(Driver& d) {
  std::string out;
  for (std::size_t v = 0; v < 3; ++v) {
    const auto row = voice_row(d, v);
    if (!row) return "no row for V" + std::to_string(v + 1);
    const deckwork::LaneRow& r = tl(d).lane_rows[*row];
    if (v) out += ' ';
    out += r.marked ? 'P' : '-';
    out += r.r_on ? 'R' : '-';
  }
  return out;
}

// A point on a voice's header clear of its buttons: below the caption, at the header's left.
ImVec2 header_free_spot(Driver& d, std::size_t v) {
  timeline::TimelineState& s = tl(d);
  const auto off = s.lane.row_offsets(s.lane_rows);
  const std::size_t row = *voice_row(d, v);
  const float top = s.timeline_rect.Min.y + s.lane.strip_height + s.lane.ruler_height;
  return ImVec2(s.timeline_rect.Min.x + 6, top + off[row + 1] - 4);
}

bool gated(std::size_t v) { return (lib::sid_registers_now()[7 * v + 4] & 1) != 0; }
uint8_t voice_note(std::size_t v) { return uint8_t(lib::voice_notes() >> (8 * v)); }

// Z held (C at the entry octave): the chip's voice that gates and sounds the note, or none; then
// let go and the voice left to fall silent.
std::optional<std::size_t> voice_z_plays(Driver& d) {
  const uint8_t c = uint8_t(1 + 12 * (d.app().transport.entry_octave - 1));
  d.push_key_event(true, SDLK_z);
  const bool one = d.frames_until([] { return gated(0) || gated(1) || gated(2); }, 5000);
  d.frames(3);
  std::optional<std::size_t> out;
  for (std::size_t v = 0; v < 3 && one; ++v)
    if (gated(v)) {
      EXPECT_FALSE(out) << "one key sounds on one voice";
      EXPECT_EQ(voice_note(v), c) << "V" << v + 1 << " plays the C";
      out = v;
    }
  d.push_key_event(false, SDLK_z);
  d.frames_until([] { return !gated(0) && !gated(1) && !gated(2); }, 5000);
  d.frames_for(100);
  return out;
}

void arm_key(Driver& d, SDL_Keycode k) {
  d.key(k, KMOD_LSHIFT);
  d.frames(2);
}

TEST(AppPlayedVoices, TheArmKeysChangeTheSetTheHeadersLightWhileAVoiceIsRecordArmed) {
  Driver d;
  d.frames(3);
  ASSERT_EQ(headers_shown(d), "P- -- --") << "a new song plays the keys on V1";
  run_action(d.app(), keys::kind::RecArm, 1, 0);
  d.frames(2);
  ASSERT_EQ(headers_shown(d), "-- PR --") << "R on V2 takes the keys";
  ASSERT_EQ(voice_z_plays(d), std::optional<std::size_t>(1));

  // Shift+1 while V2's R is on: V1 joins the played voices, on the headers, and its R goes on
  // with it (the voices played are the R voices while any R is on).
  arm_key(d, SDLK_1);
  EXPECT_EQ(headers_shown(d), "PR PR --");
  EXPECT_EQ(lib::CONTROL.record_voices.load(), 3) << "the engine records V1 and V2";
  EXPECT_EQ(voice_z_plays(d), std::optional<std::size_t>(0)) << "one key: the first of the lit voices";
  // Shift+3, then Shift+1 and Shift+2 again: V3 alone is lit, and a key plays there.
  arm_key(d, SDLK_3);
  arm_key(d, SDLK_1);
  arm_key(d, SDLK_2);
  EXPECT_EQ(headers_shown(d), "-- -- PR");
  EXPECT_EQ(voice_z_plays(d), std::optional<std::size_t>(2));
  // Shift+3 takes the last R off: the keys go back to V1, armed as the headers showed before.
  arm_key(d, SDLK_3);
  EXPECT_EQ(headers_shown(d), "P- -- --");
  EXPECT_EQ(lib::CONTROL.record_voices.load(), 0);
  EXPECT_EQ(voice_z_plays(d), std::optional<std::size_t>(0));
}

TEST(AppPlayedVoices, TheLastArmedVoiceStaysArmedAndAPlainClickUnderRMovesOnlyTheFocus) {
  Driver d;
  d.frames(3);
  // Shift+1 on the only armed voice: the keys keep it.
  arm_key(d, SDLK_1);
  EXPECT_EQ(headers_shown(d), "P- -- --");
  EXPECT_EQ(voice_z_plays(d), std::optional<std::size_t>(0)) << "the keys still play V1";
  // V3 armed beside it, V1 taken off, then V3 again: V3 stays, the keys play there.
  arm_key(d, SDLK_3);
  EXPECT_EQ(headers_shown(d), "P- -- P-");
  arm_key(d, SDLK_1);
  arm_key(d, SDLK_3);
  EXPECT_EQ(headers_shown(d), "-- -- P-");
  EXPECT_EQ(voice_z_plays(d), std::optional<std::size_t>(2));

  // With R on V2, a plain click on V1's header focuses V1 and leaves what plays: V2 now, V3 once
  // the R is off again.
  run_action(d.app(), keys::kind::RecArm, 1, 0);
  d.frames(2);
  d.click_at(header_free_spot(d, 0));
  d.frames(2);
  EXPECT_EQ(tl(d).focus_voice, 0u);
  EXPECT_EQ(headers_shown(d), "-- PR --");
  run_action(d.app(), keys::kind::RecArm, 1, 0);
  d.frames(2);
  EXPECT_EQ(headers_shown(d), "-- -- P-");
  EXPECT_EQ(voice_z_plays(d), std::optional<std::size_t>(2));
}

}  // namespace
}  // namespace app::played_voices_test
