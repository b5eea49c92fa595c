// An edit during playback reaches the voices that are sounding: after an image swap (and the
// re-sync a changed layout asks for) each voice's effect, vibrato, arpeggio and rate-class state
// is the state a run that started on the new image holds at the same frame.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sidcore/engine/callback_testing.h"
#include "sidcore/engine/live_player.h"

namespace engine {
namespace {

using testing::melody_song;
using testing::song_image;

// A player that played `frames` frames of `before` and then took `after` in, as the callback
// does (a changed layout re-syncs), beside a player that played `after` from its start.
struct SwapRun {
  std::unique_ptr<LivePlayer> swapped, fresh;
  bool changed = false;
};
SwapRun swap_after(const Song& before, const Song& after, int frames) {
  SwapRun r;
  const ImageRef a = song_image(before), b = song_image(after);
  if (!a || !b) return r;
  auto x = LivePlayer::for_image(a);
  auto y = LivePlayer::for_image(b);
  if (!x || !y) {
    ADD_FAILURE() << (x ? y.error() : x.error());
    return r;
  }
  r.swapped = std::move(*x);
  r.fresh = std::move(*y);
  for (int f = 0; f < frames; ++f) {
    r.swapped->play_frame();
    r.fresh->play_frame();
  }
  ImageRef next = b;
  auto ok = r.swapped->swap_image(next);
  if (!ok) {
    ADD_FAILURE() << ok.error();
    r.swapped.reset();
    return r;
  }
  r.changed = *ok;
  if (*ok) r.swapped->resync();
  return r;
}

// A voice variable of both players, by name, for a readable failure.
std::vector<std::string> voice_bytes(const LivePlayer& p, std::initializer_list<const char*> names) {
  std::vector<std::string> out;
  for (const char* name : names) {
    auto at = p.image()->symbols.get(name);
    if (!at) {
      out.push_back(std::string(name) + " absent");
      continue;
    }
    for (uint8_t v = 0; v < 3; ++v)
      out.push_back(std::string(name) + "[" + std::to_string(v) + "]=" + std::to_string(p.peek_voice(*at, v)));
  }
  return out;
}

Song with_vibrato(std::array<uint8_t, 3> vibrato) {
  Song s = melody_song();
  s.instr_vibrato[0] = vibrato;
  return s;
}

// The instrument's vibrato changed while its notes sound: rate and depth 3/$20 become 5/$40 at
// once (not at the next note), the delay's running count kept; one frame on, the vibrato's
// step (worked out again from the new depth) and the frequency written agree with the new run.
TEST(SwapCarry, ASoundingVibratoTakesTheNewRateAndDepth) {
  const Song before = with_vibrato({5, 0x20, 0}), after = with_vibrato({7, 0x40, 0});
  for (int frames : {20, 37, 61}) {
    SCOPED_TRACE(::testing::Message() << "swap after " << frames << " frames");
    SwapRun r = swap_after(before, after, frames);
    ASSERT_TRUE(r.swapped && r.fresh);
    const PlayerVars& vars = r.fresh->vars();
    int vibrating = 0;
    for (uint8_t v = 0; v < 3; ++v)
      if (const uint8_t k = r.fresh->peek_voice(vars.v_fx, v) & 7; k == 1 || k == 4 || k == 7) {
        ++vibrating;
        EXPECT_EQ(r.swapped->peek_voice(vars.v_param, v), 5) << "voice " << int(v);
        EXPECT_EQ(r.swapped->peek_voice(*r.swapped->image()->symbols.get("v_vdepth"), v), 0x40)
            << "voice " << int(v);
      }
    EXPECT_GT(vibrating, 0);
    EXPECT_EQ(voice_bytes(*r.swapped, {"v_param", "v_vdepth", "v_vibdelay"}),
              voice_bytes(*r.fresh, {"v_param", "v_vdepth", "v_vibdelay"}));
    r.swapped->play_frame();
    r.fresh->play_frame();
    EXPECT_EQ(voice_bytes(*r.swapped, {"v_fx"}), voice_bytes(*r.fresh, {"v_fx"}));
    // (a voice still counting its delay down works its step out when the count ends)
    const uint16_t lo = *r.fresh->image()->symbols.get("v_vstlo");
    for (uint8_t v = 0; v < 3; ++v)
      if ((r.fresh->peek_voice(vars.v_fx, v) & 7) == 4) {
        EXPECT_EQ(r.swapped->peek_voice(lo, v), r.fresh->peek_voice(lo, v)) << "voice " << int(v);
        EXPECT_EQ(r.swapped->peek_voice(lo + 1, v), r.fresh->peek_voice(lo + 1, v)) << "voice " << int(v);
      }
  }
}

// A bend running on a voice while the new image has no bend effect any more: the voice's
// effect stops (0), as the new run holds it.
TEST(SwapCarry, ABendTheNewImageLacksStops) {
  Song bent = melody_song();
  bent.cmds[0][5 * 3] = CMD_BND;  // a line from the note at step 4 up two semitones
  bent.cmds[0][5 * 3 + 1] = 2;
  const ImageRef image = song_image(bent);
  ASSERT_TRUE(image);
  const pack3::PlayerImage& img = *player_image(image.get());
  ASSERT_TRUE(img.symbols.get("fxtbl_bend"));
  const uint8_t bend = static_cast<uint8_t>(*img.symbols.get("fxtbl_bend") - *img.symbols.get("fxtbl"));
  // The frame at which the bend runs on a voice.
  auto probe = LivePlayer::for_image(image);
  ASSERT_TRUE(probe);
  int at = -1;
  for (int f = 0; f < 400 && at < 0; ++f) {
    (*probe)->play_frame();
    for (uint8_t v = 0; v < 3; ++v)
      if ((*probe)->peek_voice((*probe)->vars().v_fx, v) == bend) at = f + 1;
  }
  ASSERT_GE(at, 0) << "the bend runs";
  const Song plain = melody_song();
  ASSERT_FALSE(song_image(plain) && player_image(song_image(plain).get())->symbols.get("fxtbl_bend"));
  SwapRun r = swap_after(bent, plain, at);
  ASSERT_TRUE(r.swapped && r.fresh);
  EXPECT_EQ(voice_bytes(*r.swapped, {"v_fx"}), voice_bytes(*r.fresh, {"v_fx"}));
}

// Arpeggio lanes on instrument 0 and on instrument 1 (which pattern 2 plays); an empty list
// leaves the instrument without one.
uint16_t add_arp_lane(Song& s, std::vector<uint8_t> notes) {
  if (notes.empty()) return 0;
  if (s.lanes.empty()) s.lanes.resize(1);  // lane 0 is "none"
  Lane arp;
  arp.data = std::move(notes);
  arp.end = static_cast<uint16_t>(arp.data.size() - 1);
  arp.speed = 0x10;
  s.lanes.push_back(arp);
  return static_cast<uint16_t>(s.lanes.size() - 1);
}
Song with_arpeggios(std::vector<uint8_t> first, std::vector<uint8_t> second) {
  Song s = melody_song();
  s.params.origin = 5;
  s.instruments[1] = s.instruments[0];
  if (s.names.size() < 2) s.names.resize(2);
  for (std::size_t k = 0; k < s.pool[2].size(); k += 4)
    if (s.pool[2][k] != 0) s.pool[2][k + 2] = 1;
  s.instr_lanes[0][5] = add_arp_lane(s, std::move(first));
  s.instr_lanes[1][5] = add_arp_lane(s, std::move(second));
  return s;
}

// The arpeggio a voice walks: an instrument that loses its arpeggio leaves the voice without
// one (pointer and offset 0); a program that moved in the table, or holds other notes, keeps the
// voice's place in it and its speed, and its next entry plays the new program's note.
TEST(SwapCarry, TheArpeggioPointerFollowsTheInstrumentsNewProgram) {
  const Song arp = with_arpeggios({0, 4, 7}, {0, 5, 9});
  for (int frames : {23, 40}) {
    SCOPED_TRACE(::testing::Message() << "after " << frames << " frames");
    {
      SCOPED_TRACE("instrument 0 loses its arpeggio");
      SwapRun r = swap_after(arp, with_arpeggios({}, {0, 5, 9}), frames);
      ASSERT_TRUE(r.swapped && r.fresh);
      ASSERT_TRUE(r.swapped->vars().v_arpptr);
      EXPECT_EQ(voice_bytes(*r.swapped, {"v_arpptr", "v_arpoff"}), voice_bytes(*r.fresh, {"v_arpptr", "v_arpoff"}));
    }
    for (const Song& after : {with_arpeggios({0, 5, 9}, {0, 4, 7}), with_arpeggios({0, 3, 7}, {0, 5, 8})}) {
      SCOPED_TRACE("the programs moved or hold other notes");
      SwapRun r = swap_after(arp, after, frames);
      ASSERT_TRUE(r.swapped && r.fresh);
      EXPECT_EQ(voice_bytes(*r.swapped, {"v_arpptr", "v_arpspd"}), voice_bytes(*r.fresh, {"v_arpptr", "v_arpspd"}));
      // on to the frame the arpeggio takes its next entry
      const uint16_t ptr = *r.fresh->vars().v_arpptr;
      const uint8_t at = r.fresh->peek_voice(ptr, 0);
      for (int f = 0; f < 16 && r.fresh->peek_voice(ptr, 0) == at; ++f) {
        r.swapped->play_frame();
        r.fresh->play_frame();
      }
      ASSERT_NE(r.fresh->peek_voice(ptr, 0), at);
      EXPECT_EQ(voice_bytes(*r.swapped, {"v_arpptr", "v_arpoff"}), voice_bytes(*r.fresh, {"v_arpptr", "v_arpoff"}));
    }
  }
}

// Two instruments at their own rates (one class a note): swapping the rates of the two moves
// each sounding voice into the other class at once.
TEST(SwapCarry, SoundingVoicesTakeTheirInstrumentsNewRateClass) {
  const auto rated = [](uint8_t first, uint8_t second) {
    Song s = melody_song();
    s.instruments[1] = s.instruments[0];
    if (s.names.size() < 2) s.names.resize(2);
    for (std::size_t k = 0; k < s.pool[2].size(); k += 4)
      if (s.pool[2][k] != 0) s.pool[2][k + 2] = 1;  // pattern 2 plays instrument 1
    s.params.multispeed_mode = 1;
    s.instr_rates[0] = {first, first, first, first, first};
    s.instr_rates[1] = {second, second, second, second, second};
    return s;
  };
  const Song before = rated(2, 4), after = rated(4, 2);
  const ImageRef image = song_image(after);
  ASSERT_TRUE(image);
  ASSERT_TRUE(player_image(image.get())->packed.axes.MS_CLASS);
  SwapRun r = swap_after(before, after, 30);
  ASSERT_TRUE(r.swapped && r.fresh);
  ASSERT_TRUE(r.fresh->image()->symbols.get("v_rc"));
  auto old = LivePlayer::for_image(song_image(before));
  ASSERT_TRUE(old);
  for (int f = 0; f < 30; ++f) (*old)->play_frame();
  EXPECT_NE(voice_bytes(**old, {"v_rc"}), voice_bytes(*r.fresh, {"v_rc"})) << "the classes moved";
  EXPECT_EQ(voice_bytes(*r.swapped, {"v_rc"}), voice_bytes(*r.fresh, {"v_rc"}));
}

// A live chord kept across the swap: the new image's chord slot holds it, and a voice inside
// its chord stays inside.
TEST(SwapCarry, ALiveChordIsWrittenIntoTheNewImage) {
  Song song = melody_song();
  auto options = pack3::PackOptions::for_song(song, "");
  options.live_arp = true;
  auto built = pack3::PlayerImage::build_quiet(song, options, 0x0800);
  ASSERT_TRUE(built) << built.error();
  ASSERT_TRUE(built->packed.arp_rows);
  const ImageRef first = std::make_shared<const pack3::PlayerImage>(*built);
  const ImageRef second = std::make_shared<const pack3::PlayerImage>(std::move(*built));
  auto made = LivePlayer::for_image(first);
  ASSERT_TRUE(made);
  LivePlayer& p = **made;
  for (int f = 0; f < 10; ++f) p.play_frame();
  const std::vector<uint8_t> chord{0, 3, 7, 12};
  ASSERT_TRUE(p.set_arp_chord(1, chord, 2));
  ImageRef next = second;
  auto ok = p.swap_image(next);
  ASSERT_TRUE(ok) << ok.error();
  const pack3::PlayerImage& img = *p.image();
  const uint16_t atab = *blob_section(img, "atab");
  const uint8_t d = (*img.packed.arp_rows)[3];
  std::vector<uint8_t> held;
  for (std::size_t i = 0; i < chord.size() + 2; ++i) held.push_back(p.peek(static_cast<uint16_t>(atab + d - 1 + i)));
  EXPECT_EQ(held, (std::vector<uint8_t>{0, 3, 7, 12, 0x7F, d}));
  EXPECT_EQ(p.peek(static_cast<uint16_t>(*blob_section(img, "cmd_p2") + (*img.packed.arp_rows)[2])), 2);
  EXPECT_TRUE(p.kept_chord(1).present);
}

}  // namespace
}  // namespace engine
