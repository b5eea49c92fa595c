// The live player and the audio callback on the real assembler, player, CPU and chip: a small
// looping song packed by hand, its image built as the store builds one.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <new>
#include <thread>

#include "csrc/sidchip/sidchip.h"
#include "sidcore/engine/callback.h"
#include "sidcore/engine/callback_testing.h"
#include "sidcore/pack3/image/image_testing.h"

namespace {

std::atomic<uint64_t> g_allocs{0};

}  // namespace

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void* operator new(std::size_t n) {
  g_allocs.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return ::operator new(n); }
// Every plain form goes through the counted pair, so no block is freed by another allocator.
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  g_allocs.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(n ? n : 1);
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept { return ::operator new(n, t); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace engine {
namespace {

using pack3::testing::looping_song;

std::shared_ptr<const pack3::PlayerImage> make_image(pack3::Packed p) {
  auto img = pack3::PlayerImage::from_packed(std::move(p), 0x0800, pack3::SourceChoice::embedded);
  EXPECT_TRUE(img) << (img ? "" : img.error());
  return std::make_shared<const pack3::PlayerImage>(std::move(*img));
}

// A song whose voice 0 plays several notes, so that positions differ. Prefixes come before the
// duration, as the packer writes them (the host index reads events in that order).
pack3::Packed tune() {
  return player::testing::simple_song({0xA0, 0x81, 0x30, 0xA0, 0x81, 0x34, 0xA0, 0x81, 0x37, 0x00}, 3);
}

// For each tick of `targets`: one player of `img` plays to the step that tick begins and the
// reload after it, another seeks there, without a fault; `compare(played, sought, tick)` then
// checks the two. A fatal failure, here or in `compare`, ends the walk.
template <typename Compare>
void seek_and_compare(const std::shared_ptr<const pack3::PlayerImage>& img,
                      std::initializer_list<uint32_t> targets, const Compare& compare) {
  for (uint32_t target : targets) {
    auto played = LivePlayer::for_image(img);
    auto sought = LivePlayer::for_image(img);
    ASSERT_TRUE(played && sought);
    LivePlayer& a = **played;
    LivePlayer& b = **sought;
    int guard = 0;
    while (a.steps_started() < target && guard++ < 100000) a.play_frame();
    a.play_frame();  // the reload
    b.seek(target);
    ASSERT_TRUE(b.fault().empty()) << b.fault();
    compare(a, b, target);
    if (::testing::Test::HasFatalFailure()) return;
  }
}

void reset_flags() {
  CALLBACK_REQUESTS.restart = 0;
  lib::TRANSPORT_SHARED.song_edited = 0;
  lib::TRANSPORT_SHARED.image_ready = 0;
  lib::TRANSPORT_SHARED.seek_pending = 0;
  lib::TRANSPORT_SHARED.transport_state = 0;
  CALLBACK_REQUESTS.hard_stop = 0;
  CALLBACK_REQUESTS.rewind = 0;
  CALLBACK_REQUESTS.silence = 0;
  metro::set_on(0);
  lib::PUBLISHED.pending_image.put(std::nullopt);
  lib::drain_retired_images();
}

TEST(LivePlayer, RoutinesAndVariablesAreFoundByNameOrRefusedWithTheirName) {
  pack3::PlayerImage empty;
  EXPECT_EQ(PlayerRoutines::resolve(empty.symbols).error(), "the player has no `init`");
  EXPECT_EQ(PlayerVars::resolve(empty).error(), "the player has no `v_snd`");
  auto img = make_image(looping_song());
  auto r = PlayerRoutines::resolve(img->symbols);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->init, *img->symbols.get("init"));
  auto v = PlayerVars::resolve(*img);
  ASSERT_TRUE(v) << v.error();
  EXPECT_LE(v->state_begin, v->state_end);
}

TEST(LivePlayer, ACallReturnsThroughTheTrapAndAFrameLogsTheSongsWrites) {
  auto img = make_image(looping_song());
  auto p = LivePlayer::for_image(img);
  ASSERT_TRUE(p) << p.error();
  LivePlayer& lp = **p;
  EXPECT_EQ(lp.peek(0x01FE), 0xFE);
  EXPECT_EQ(lp.peek(0x01FF), 0xFF);
  bool gated = false;
  for (int f = 0; f < 8; ++f) {
    lp.play_frame();
    for (const RegWrite& w : lp.writes()) {
      EXPECT_LT(w.reg, 25);
      EXPECT_GE(w.cycle, lp.frame_start());
      if (w.reg == 4 && (w.value & 1)) gated = true;
    }
  }
  EXPECT_TRUE(gated);
  EXPECT_GT(lp.steps_started(), 0u);
}

TEST(LivePlayer, AMutedVoiceKeepsOnlyTestRingAndSyncBits) {
  auto p = LivePlayer::for_image(make_image(looping_song()));
  ASSERT_TRUE(p);
  (*p)->voice_mask = 6;
  for (int f = 0; f < 8; ++f) {
    (*p)->play_frame();
    for (const RegWrite& w : (*p)->writes())
      if (w.reg == 4) {
        EXPECT_EQ(w.value & 0xF1, 0) << int(w.value);
      }
  }
}

TEST(LivePlayer, SoloWinsOverMuteAndNoInstrumentIsSilencedOnlyBySolo) {
  const std::array<VoiceEntry, 1> e{{{5, {0, 1, 0x40}}}};
  std::array<MuteEntry, 2> out{};
  struct Case { uint64_t solo, mute; uint8_t mask; } cases[] = {
      {0, 0, 0}, {0, 1, 0b001}, {0b10, 1, 0b101}, {0, uint64_t{1} << 1, 0b010}};
  for (const Case& c : cases) {
    ASSERT_EQ(apply_solo_mute(e, 0, c.solo, c.mute, out), 1u);
    EXPECT_EQ(out[0].mask, c.mask);
    EXPECT_EQ(out[0].cycle, 5u);
  }
}

// A seek to any tick sounds as the run that played there: the next frames' writes match.
// A seek leaves the player as the call after the reload that leads into the step: the frame
// after the one that began the step before. The voices' running programs carry on until their
// next event, so from the frame after the one where voice 0's next note begins the two runs must agree in
// every register, voice 0's whole state, the other voices' sequencers and the frame counters.
// Both with seq_hi (the sequences cross a page: the seek sets v_seqhi from it) and without
// (one page: the fetch takes it as an immediate, and v_seqhi keeps init's 0).
TEST(LivePlayer, SeekMatchesARunThatPlayedThere) {
  pack3::Packed across = tune();
  across.blob_pinned = true;
  for (uint32_t at = 0x1000; at < 0x1100; ++at) {
    across.blob_addr = static_cast<uint16_t>(at);
    auto t = pack3::blob_layout(across);
    ASSERT_TRUE(t) << t.error();
    if (std::any_of(t->begin(), t->end(), [](const pack3::BlobTable& b) { return b.name == "seq_hi"; }))
      break;
  }
  for (bool seq_hi : {false, true}) {
    SCOPED_TRACE(seq_hi ? "with seq_hi" : "without seq_hi");
    auto img = make_image(seq_hi ? across : tune());
    ASSERT_TRUE(img->host_index);
    ASSERT_EQ(PlayerVars::resolve(*img)->seq_hi.has_value(), seq_hi);
    const auto compare = [&](LivePlayer& a, LivePlayer& b, uint32_t target) {
      ASSERT_EQ(a.steps_started(), target);
      EXPECT_EQ(b.steps_started(), target);
      // Voice 0's next note: the first step from `target` on where an event begins.
      uint32_t next = target;
      for (;; ++next) {
        auto pos = hostidx::position(*img->host_index, 0, next);
        ASSERT_TRUE(pos && pos->record);
        if (uint32_t{pos->record->ticks_left} + 1 == pos->record->duration) break;
      }
      const PlayerVars& v = b.vars();
      const uint16_t per_voice[] = {v.v_olpos, v.v_seqlo, v.v_seqhi, v.v_pattptr, v.v_dur,
                                    v.v_newdur};
      bool comparing = false;
      int compared = 0;
      for (int f = 0; f < 80; ++f) {
        a.play_frame();
        b.play_frame();
        ASSERT_EQ(a.steps_started(), b.steps_started()) << "tick " << target << " frame " << f;
        // The frame that begins the note still carries the old pitch in the played run (the
        // frequency follows a frame later); the sought voice had none. Compare from the next.
        if (!comparing) {
          comparing = a.steps_started() == next + 1;
          continue;
        }
        ++compared;
        for (uint8_t reg = 0; reg < 25; ++reg)
          EXPECT_EQ(a.regs()[reg], b.regs()[reg])
              << "tick " << target << " frame " << f << " reg " << int(reg);
        for (uint16_t at = v.state_begin; at < v.speed_counter; ++at)
          if ((at - v.state_begin) % 21 < 7) {
            EXPECT_EQ(a.peek(at), b.peek(at))
                << "tick " << target << " frame " << f << " voice 0 byte $" << std::hex << at;
          }
        for (uint8_t voice = 1; voice < 3; ++voice)
          for (uint16_t var : per_voice)
            EXPECT_EQ(a.peek_voice(var, voice), b.peek_voice(var, voice))
                << "tick " << target << " frame " << f << " voice " << int(voice) << " var $"
                << std::hex << var;
        EXPECT_EQ(a.peek(v.speed_counter), b.peek(v.speed_counter)) << target << " " << f;
        EXPECT_EQ(a.peek(v.swing_idx), b.peek(v.swing_idx)) << target << " " << f;
      }
      EXPECT_GT(compared, 40) << target;
    };
    ASSERT_NO_FATAL_FAILURE(seek_and_compare(img, {1u, 2u, 3u, 5u, 6u, 8u, 13u, 40u}, compare));
  }
}

// A compact image whose sequences span two pages in number order takes each sequence's page from
// compares on its number (SEQ_HI_K: no seq_hi in the blob): a seek into each sequence and a swap
// to the song's image at another blob address carry on with the notes the played run sounds.
// Voice 0 plays sequences 0, 2 and 4 (two notes each, from $30, $38 and $50); 1 and 3 are long
// and never played.
TEST(LivePlayer, SeekAndSwapFindTheSequencesPagesFromTheCompares) {
  const auto run = [](uint8_t note) {
    pack3::Bytes s;
    for (uint8_t n : {note, static_cast<uint8_t>(note + 1)}) s.insert(s.end(), {0xA0, 0x81, n});
    s.push_back(0x00);
    return s;
  };
  const auto fill = [](uint8_t note) {
    pack3::Bytes s{0xA0};
    for (int i = 0; i < 70; ++i) s.insert(s.end(), {0x80, static_cast<uint8_t>(note + i % 0x40)});
    s.push_back(0x00);
    return s;
  };
  pack3::Packed paged = tune();
  paged.compact = true;
  paged.sequences = {run(0x30), fill(0x01), run(0x38), fill(0x02), run(0x50), {0x8F, 0x7E, 0x00}};
  paged.orderlists = {pack3::Bytes{0x00, 0x02, 0x04, 0xFF, 0x00}, pack3::Bytes{0x05, 0xFF, 0x00},
                      pack3::Bytes{0x05, 0xFF, 0x00}};
  auto img = make_image(paged);
  ASSERT_TRUE(img->host_index) << img->host_index_error;
  ASSERT_TRUE(img->symbols.get("seqnext.hik1")) << "SEQ_HI_K";
  auto v = PlayerVars::resolve(*img);
  ASSERT_TRUE(v) << v.error();
  ASSERT_FALSE(v->seq_hi);
  ASSERT_TRUE(v->seq_pages);
  EXPECT_LT((*v->seq_pages)[1], 5) << "a sequence that voice 0 plays in the second page";
  // voice 0's frequency at each of `frames` frames
  const auto freqs = [](LivePlayer& p, int frames) {
    std::vector<int> f;
    for (int i = 0; i < frames; ++i) {
      p.play_frame();
      f.push_back(p.regs()[0] | p.regs()[1] << 8);
    }
    return f;
  };
  const auto compare = [&](LivePlayer& a, LivePlayer& b, uint32_t target) {
    EXPECT_EQ(b.peek_voice(v->v_seqhi, 0), a.peek_voice(v->v_seqhi, 0)) << target;
    // (each note lasts two ticks: from the second tick on both runs sound it)
    const std::vector<int> fa = freqs(a, 30), fb = freqs(b, 30);
    EXPECT_EQ(std::vector<int>(fa.begin() + 12, fa.end()), std::vector<int>(fb.begin() + 12, fb.end()))
        << target;
  };
  ASSERT_NO_FATAL_FAILURE(seek_and_compare(img, {2u, 4u, 6u, 8u, 10u}, compare));
  // the swap: the same song with its blob a page higher (its sections the same offsets)
  pack3::Packed moved = paged;
  moved.blob_addr = static_cast<uint16_t>(paged.blob_addr + 0x100);
  auto moved_img = make_image(moved);
  auto mv = PlayerVars::resolve(*moved_img);
  ASSERT_TRUE(mv && mv->seq_pages);
  EXPECT_EQ((*mv->seq_pages)[0], (*v->seq_pages)[0] + 1);
  ImageRef other = moved_img;
  auto played = LivePlayer::for_image(img);
  auto swapped = LivePlayer::for_image(img);
  ASSERT_TRUE(played && swapped);
  const std::vector<int> before = freqs(**played, 20);
  EXPECT_EQ(freqs(**swapped, 20), before);
  auto ok = (*swapped)->swap_image(other);
  ASSERT_TRUE(ok) << ok.error();
  EXPECT_TRUE(*ok) << "the sequences moved: the voices are placed anew";
  (*swapped)->resync();  // (as the callback does)
  EXPECT_EQ(freqs(**swapped, 60), freqs(**played, 60));
}

TEST(LivePlayer, ASwapKeepsThePositionAndARefusedOneChangesNothing) {
  auto a = make_image(tune());
  auto p = LivePlayer::for_image(a);
  ASSERT_TRUE(p);
  for (int f = 0; f < 10; ++f) (*p)->play_frame();
  const uint32_t steps = (*p)->steps_started();
  ImageRef b = make_image(tune());
  auto ok = (*p)->swap_image(b);
  ASSERT_TRUE(ok) << ok.error();
  EXPECT_FALSE(*ok);
  EXPECT_EQ((*p)->steps_started(), steps);
  EXPECT_EQ(b.get(), a.get());  // the old image comes back for retiring
  // An image without a player: refused, memory untouched.
  std::array<uint8_t, 65536> before{};
  for (uint32_t i = 0; i < 65536; ++i) before[i] = (*p)->peek(static_cast<uint16_t>(i));
  auto broken = std::make_shared<pack3::PlayerImage>(*a);
  broken->symbols.map.erase("v_gate");
  ImageRef bad = broken;
  auto refused = (*p)->swap_image(bad);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "the player has no `v_gate`");
  EXPECT_EQ(bad.get(), broken.get());
  for (uint32_t i = 0; i < 65536; ++i) ASSERT_EQ((*p)->peek(static_cast<uint16_t>(i)), before[i]);
}

TEST(Callback, RateFiguresFadeAndFormats) {
  EXPECT_EQ(settle_chunk(48'000), 84'033u);
  EXPECT_EQ(settle_chunk(44'100), 91'464u);
  auto st = make_playback_state(48'000, 2, 1);
  ASSERT_TRUE(st) << st.error();
  EXPECT_NEAR((*st)->samples_per_frame, 957.614, 0.001);
  EXPECT_NEAR(1.0 / (*st)->fade_step, 288.0, 1e-3);  // 6 ms
  struct Case { SampleFormat f; float x; int64_t want; } cases[] = {
      {SampleFormat::i16, 1.0f, 32767},        {SampleFormat::i16, -1.0f, -32768},
      {SampleFormat::u16, 0.0f, 32768},        {SampleFormat::i32, 1.0f, 2147483647},
      {SampleFormat::i24, 1.0f, 8388607},      {SampleFormat::i24, -0.5f, -4194304},
      // Truncated toward zero; the unsigned form is the signed one plus 32,768.
      {SampleFormat::i16, 0.3f, 9830},         {SampleFormat::i16, -0.3f, -9830},
      {SampleFormat::u16, -1.0f, 0},           {SampleFormat::u16, 1.0f, 65535},
      {SampleFormat::i32, -1.0f, -2147483648}, {SampleFormat::i32, 0.5f, 1073741824},
      {SampleFormat::i24, 0.25f, 2097152},     {SampleFormat::i24, -1.0f, -8388608}};
  for (const Case& c : cases) {
    int32_t word = 0;
    store_sample(c.f, &word, 0, c.x);
    int16_t s16 = 0;
    uint16_t u16 = 0;
    std::memcpy(&s16, &word, 2);
    std::memcpy(&u16, &word, 2);
    int64_t got = c.f == SampleFormat::i16 ? s16 : c.f == SampleFormat::u16 ? u16 : word;
    EXPECT_EQ(got, c.want);
  }
  float f = 0;
  store_sample(SampleFormat::f32, &f, 0, -0.625f);
  EXPECT_EQ(f, -0.625f);
  // At 44.1 kHz: 879.808 samples a frame, and the fade's 6 ms are 264.6 samples.
  auto slow = make_playback_state(44'100, 2, 1);
  ASSERT_TRUE(slow) << slow.error();
  EXPECT_NEAR((*slow)->samples_per_frame, 879.808, 0.001);
  EXPECT_NEAR(1.0 / (*slow)->fade_step, 264.6, 1e-3);
}

// Stop: the output fades out over 6 ms (288 samples at 48 kHz), then every buffer is silence
// and the chip stands still until Play.
TEST(Callback, StopFadesOutIn6MsThenTheChipStandsStill) {
  reset_flags();
  auto st = make_playback_state(48'000, 1, 1);
  ASSERT_TRUE(st);
  const ImageRef melody = testing::song_image(testing::melody_song());
  ASSERT_TRUE(melody);
  lib::PUBLISHED.pending_image.put(melody);
  CALLBACK_REQUESTS.restart = 1;
  lib::TRANSPORT_SHARED.transport_state = 1;
  std::vector<float> buf(1024);
  for (int i = 0; i < 40; ++i) stream_callback(**st, SampleFormat::f32, buf.data(), buf.size(), false, 0);
  ASSERT_EQ((*st)->gain, 1.0f);
  lib::TRANSPORT_SHARED.transport_state = 0;
  stream_callback(**st, SampleFormat::f32, buf.data(), buf.size(), false, 0);
  // Sample n of the buffer is the chip's sample at gain 1 - (n + 1) / 288.
  for (std::size_t n = 290; n < buf.size(); ++n) ASSERT_EQ(buf[n], 0.0f) << n;
  float early = 0;
  for (std::size_t n = 0; n < 100; ++n) early = std::max(early, std::fabs(buf[n]));
  EXPECT_GT(early, 0.0f);
  EXPECT_LE((*st)->gain, 0.0f);
  const uint32_t cycle = (*st)->cycle;
  const uint64_t steps = (*st)->player->steps_started();
  for (int i = 0; i < 10; ++i) {
    stream_callback(**st, SampleFormat::f32, buf.data(), buf.size(), false, 0);
    for (float x : buf) ASSERT_EQ(x, 0.0f);
  }
  EXPECT_EQ((*st)->cycle, cycle) << "no chip cycles clocked while silent";
  EXPECT_EQ((*st)->player->steps_started(), steps);
  reset_flags();
}

TEST(Callback, MetronomeDelayPitchAndEnvelope) {
  set_click(0, 255);
  EXPECT_EQ(METRO.click_note.load(), 1);
  EXPECT_EQ(METRO.click_level.load(), 100);
  set_click(58, 100);
  EXPECT_FLOAT_EQ(click_frequency(false), 440.0f);
  EXPECT_FLOAT_EQ(click_frequency(true), 880.0f);
  Metronome m;
  m.rate = 48'000;
  METRO.click_delay_us = 80'000;
  lib::PUBLISHED.click_beat_ticks = 4;
  lib::PUBLISHED.click_bar_beats = 4;
  const std::array<std::pair<uint8_t, uint32_t>, 3> marks{{{0, 4}, {0, 5}, {0, 16}}};
  m.schedule_beats(marks, 1000, 960.0, 1, true);
  ASSERT_EQ(m.count, 2);
  EXPECT_EQ(m.queue[0].start, 1000u + 3840u);
  EXPECT_FALSE(m.queue[0].accent);
  EXPECT_TRUE(m.queue[1].accent);
  uint32_t nonzero = 0;
  for (uint64_t n = 0; n < 1000 + 3840 + 4000; ++n)
    if (metro::render_click(m, n) != 0) ++nonzero;
  EXPECT_EQ(m.length, 3840u);
  EXPECT_EQ(m.attack, 49u);
  EXPECT_GT(nonzero, 3000u);
  METRO.click_delay_us = 0;
  metro::set_on(2);
  EXPECT_TRUE(metro::is_on()) << "any byte but 0 switches the beats on";
  metro::set_on(0);
  EXPECT_FALSE(metro::is_on());
}

TEST(Callback, FlagsClearOnlyWhenTheImageIsTakenAndABusySlotIsNeverWaitedFor) {
  reset_flags();
  auto st = make_playback_state(48'000, 2, 2);
  ASSERT_TRUE(st);
  std::vector<float> buf(512 * 2);
  lib::PUBLISHED.pending_image.put(ImageRef(make_image(looping_song())));
  CALLBACK_REQUESTS.restart = 1;
  lib::TRANSPORT_SHARED.image_ready = 1;
  {
    std::atomic<bool> held{false}, release{false};
    std::thread t([&] {
      lib::PUBLISHED.pending_image.with([&](auto&) {
        held = true;
        while (!release) std::this_thread::yield();
      });
    });
    while (!held) std::this_thread::yield();
    stream_callback(**st, SampleFormat::f32, buf.data(), buf.size(), false, 0);
    EXPECT_EQ(CALLBACK_REQUESTS.restart.load(), 1);
    EXPECT_EQ(lib::TRANSPORT_SHARED.image_ready.load(), 1);
    EXPECT_FALSE((*st)->has_player);
    release = true;
    t.join();
  }
  stream_callback(**st, SampleFormat::f32, buf.data(), buf.size(), false, 0);
  EXPECT_EQ(CALLBACK_REQUESTS.restart.load(), 0);
  EXPECT_EQ(lib::TRANSPORT_SHARED.image_ready.load(), 0);
  EXPECT_TRUE((*st)->has_player);
  // Holding CALLBACK_REQUESTS.arp_chords does not stall a buffer either.
  std::atomic<bool> held{false}, release{false};
  std::thread t([&] {
    CALLBACK_REQUESTS.arp_chords.with([&](auto&) {
      held = true;
      while (!release) std::this_thread::yield();
    });
  });
  while (!held) std::this_thread::yield();
  lib::TRANSPORT_SHARED.transport_state = 1;
  stream_callback(**st, SampleFormat::f32, buf.data(), buf.size(), false, 0);
  release = true;
  t.join();
  reset_flags();
}

TEST(Callback, PlaysSoundThenHardStopSilences) {
  reset_flags();
  auto st = make_playback_state(48'000, 2, 1);
  ASSERT_TRUE(st);
  lib::PUBLISHED.pending_image.put(ImageRef(make_image(looping_song())));
  CALLBACK_REQUESTS.restart = 1;
  lib::TRANSPORT_SHARED.transport_state = 1;
  std::vector<int16_t> buf(1024 * 2);
  float loud = 0;
  for (int i = 0; i < 40; ++i) {
    stream_callback(**st, SampleFormat::i16, buf.data(), buf.size(), true, 0.01);
    loud = std::max(loud, CALLBACK_READOUTS.output_peak.load());
  }
  EXPECT_GT(loud, 0.0f);
  EXPECT_GT(lib::TRANSPORT_SHARED.play_pos.load(), 0u);
  CALLBACK_REQUESTS.hard_stop = 1;
  stream_callback(**st, SampleFormat::i16, buf.data(), buf.size(), false, 0);
  EXPECT_FALSE((*st)->has_player);
  for (int16_t s : buf) EXPECT_EQ(s, 0);
  reset_flags();
}

TEST(Callback, NoAllocationAfterWarmUpWithEditsSwapsAndSeeks) {
  reset_flags();
  auto st = make_playback_state(48'000, 2, 1);
  ASSERT_TRUE(st);
  std::vector<ImageRef> images;
  for (int i = 0; i < 8; ++i) images.push_back(make_image(i % 2 ? tune() : looping_song()));
  // A packed song with instruments, for live notes, readouts and frame records with notes.
  const ImageRef melody = testing::song_image(testing::melody_song());
  ASSERT_TRUE(melody);
  const uint8_t song_instr = player_image(melody.get())->packed.images.records.at(0).instrument;
  images.push_back(melody);
  {  // the melody with the vibrato stick's rows, so that the stick's changes are applied
    auto options = pack3::PackOptions::for_song(testing::melody_song(), "");
    options.live_rows = std::make_pair(uint8_t{6}, uint8_t{0x30});
    auto built = pack3::PlayerImage::build_quiet(testing::melody_song(), options, 0x0800);
    ASSERT_TRUE(built) << built.error();
    images.push_back(std::make_shared<const pack3::PlayerImage>(std::move(*built)));
  }
  lib::PUBLISHED.pending_image.put(images[0]);
  CALLBACK_REQUESTS.restart = 1;
  lib::TRANSPORT_SHARED.transport_state = 1;
  FRAME_FEED.scope_frames_on = 1;
  FRAME_FEED.signal_path_open = 1;
  std::vector<float> buf(256 * 2);
  for (int i = 0; i < 20; ++i) stream_callback(**st, SampleFormat::f32, buf.data(), buf.size(), false, 0);
  CountInPlan plan;
  plan.frames = 6;
  plan.clicks[0] = {0, 0, 1};
  plan.clicks[1] = {3, 0, 0};
  plan.count = 2;
  uint64_t during = 0;
  FrameRecord record;
  for (int round = 0; round < 600; ++round) {
    if (round % 25 == 0) {
      lib::PUBLISHED.pending_image.put(images[static_cast<std::size_t>(round / 25) % images.size()]);
      lib::TRANSPORT_SHARED.song_edited = 1;
      if (round % 50 == 0) lib::CONTROL.voice_cut.fetch_or(static_cast<uint8_t>(1u << (round / 50 % 3)));
    }
    if (round % 60 == 15) {
      lib::CONTROL.loop_repeat = 2;
      lib::CONTROL.loop_end = static_cast<uint32_t>(6 + round % 7);
      lib::CONTROL.loop_active = round % 120 == 15 ? 1 : 0;
      lib::CONTROL.loop_on = 1;
      lib::CONTROL.loop_changed = 1;
    }
    if (round == 200) lib::CONTROL.chip_reset = 1;
    if (round % 40 == 7) {
      lib::TRANSPORT_SHARED.resume_pos = static_cast<uint32_t>(round % 13 + 1);
      lib::TRANSPORT_SHARED.seek_pending = 1;
    }
    if (round % 90 == 30) {
      COUNT_IN_STATE.plan.put(plan);
      COUNT_IN_STATE.running = 1;
    }
    if (round % 30 == 11) {
      CALLBACK_REQUESTS.live_note[round % 3].note_instr = static_cast<uint16_t>((40 + round % 12) << 8 | song_instr);
      CALLBACK_REQUESTS.live_note[round % 3].held = 1;
      CALLBACK_REQUESTS.live_note[round % 3].new_event = 1;
      CALLBACK_REQUESTS.keys_voices = 7;
    }
    if (round % 30 == 20) {
      CALLBACK_REQUESTS.live_note[round % 3].held = 0;
      CALLBACK_REQUESTS.live_note[round % 3].release = 1;
    }
    if (round == 300) lib::TRANSPORT_SHARED.transport_state = 0;  // stopped, with play-along keys
    if (round == 450) lib::TRANSPORT_SHARED.transport_state = 1;
    // Starts inside held notes are chased; the pitch wheel moves; the scopes collect peak
    // pairs; the chip is rebuilt (made here, swapped in by the callback).
    lib::CONTROL.chase_notes = round % 80 < 40 ? 1 : 0;
    if (round % 20 == 3) lib::set_live_bend(static_cast<uint8_t>(1 + round % 7), float(round % 5) - 2.0f);
    lib::CONTROL.scopes_shown = round % 100 < 70 ? 1 : 0;
    if (round % 150 == 60) {
      collect_old_chip();
      ASSERT_TRUE(prepare_chip(round % 300 == 60 ? 2 : 1, static_cast<uint8_t>(round % 3), 48'000));
    }
    if (round % 70 == 9) lib::set_stick_on(round % 140 == 9);
    const uint64_t before = g_allocs.load();
    stream_callback(**st, SampleFormat::f32, buf.data(), buf.size(), true, 0.012);
    during += g_allocs.load() - before;
    while (FRAME_FEED.scope_frames.pop(record)) {
    }
    while (FRAME_FEED.replay_frames.pop(record)) {
    }
    if (round % 25 == 1) lib::drain_retired_images();
  }
  EXPECT_EQ(during, 0u);
  EXPECT_EQ(lib::CONTROL.chip_reset.load(), 0);
  EXPECT_EQ(lib::CONTROL.chip_rebuild.load(), 0);
  EXPECT_GT(CALLBACK_READOUTS.peak_pairs_total.load(), 0u);
  EXPECT_TRUE(lib::TIMELINE_READOUTS.timeline.with([](std::optional<lib::Timeline>& t) { return t && t->frames.count > 0; }));
  collect_old_chip();
  lib::CONTROL.chase_notes = 0;
  lib::CONTROL.scopes_shown = 0;
  lib::set_live_bend(0, 0);
  EXPECT_EQ(lib::CONTROL.loop_changed.load(), 0);
  lib::CONTROL.loop_active = 0;
  lib::CONTROL.loop_on = 0;
  FRAME_FEED.scope_frames_on = 0;
  FRAME_FEED.signal_path_open = 0;
  CALLBACK_REQUESTS.keys_voices = 0;
  EXPECT_TRUE((*st)->has_player);
  EXPECT_TRUE(status_line(**st).empty()) << status_line(**st);
  reset_flags();
}

// ---- SEQ_ABS: the positions as offsets in the sequences' one page ----------------------------
// The compact layout's fetch reads the sequences' page by absolute offsets: v_pattptr holds the
// next event's offset in that page and v_seqlo keeps init's 0. A seek pokes that form (the host
// index's offset in the sequence plus the sequence's seq_lo byte), so that from the frame after
// voice 0's next note on the sought player agrees with one that played there in every register
// and every voice's sequencer variables; so does a loop back to the start, whose voices
// voice_to_start places at their first sequence's first event.
TEST(LivePlayer, UnderSeqAbsASeekAndALoopToTheStartPokeThePositionInThePage) {
  pack3::Packed p = tune();
  p.compact = true;
  p.blob_pinned = true;
  p.seq_abs = true;
  auto img = make_image(p);
  ASSERT_TRUE(img->packed.seq_abs && img->host_index);
  uint16_t seq_lo = 0;
  for (const auto& [section, offset] : img->sections)
    if (section == "seq_lo") seq_lo = static_cast<uint16_t>(img->blob_addr + offset);
  ASSERT_NE(seq_lo, 0);
  // voice 0 plays sequence 0: its events start 3 bytes apart
  const uint8_t first = img->memory[seq_lo];
  const auto seq_vars = [](const LivePlayer& x) {
    const PlayerVars& v = x.vars();
    std::vector<uint8_t> out;
    for (uint16_t var : {v.v_olpos, v.v_seqlo, v.v_pattptr, v.v_dur, v.v_newdur})
      for (uint8_t voice = 0; voice < 3; ++voice) out.push_back(x.peek_voice(var, voice));
    return out;
  };
  const auto compare = [&](LivePlayer& a, LivePlayer& b, uint32_t target) {
    const PlayerVars& v = b.vars();
    EXPECT_EQ(b.peek_voice(v.v_seqlo, 0), 0);
    // the position stands in the sequence's page, at one of its events or its end
    const uint8_t at = b.peek_voice(v.v_pattptr, 0);
    EXPECT_TRUE(at == first || at == first + 3 || at == first + 6 || at == first + 9) << int(at);
    uint32_t next = target;  // voice 0's next note: the first step from `target` on that begins an event
    for (;; ++next) {
      auto pos = hostidx::position(*img->host_index, 0, next);
      ASSERT_TRUE(pos && pos->record);
      if (uint32_t{pos->record->ticks_left} + 1 == pos->record->duration) break;
    }
    bool comparing = false;
    int compared = 0;
    for (int f = 0; f < 80; ++f) {
      a.play_frame();
      b.play_frame();
      if (!comparing) {
        comparing = a.steps_started() == next + 1;
        continue;
      }
      ++compared;
      for (uint8_t reg = 0; reg < 25; ++reg)
        EXPECT_EQ(a.regs()[reg], b.regs()[reg]) << "tick " << target << " frame " << f << " reg " << int(reg);
      EXPECT_EQ(seq_vars(a), seq_vars(b)) << "tick " << target << " frame " << f;
    }
    EXPECT_GT(compared, 40);
  };
  ASSERT_NO_FATAL_FAILURE(seek_and_compare(img, {1u, 2u, 3u, 4u, 5u, 7u, 13u}, compare));
  // a loop of the song's first steps: at its end the voices go back to their first events
  auto looped = LivePlayer::for_image(img);
  auto fresh = LivePlayer::for_image(img);
  ASSERT_TRUE(looped && fresh);
  LivePlayer& l = **looped;
  LivePlayer& r = **fresh;
  l.loop_range = std::pair<uint32_t, uint32_t>{0, 4};
  int guard = 0;
  while (l.steps_started() < 4 && guard++ < 100000) l.play_frame();
  for (int f = 0; f < 6 * 6 && l.steps_started() != 0; ++f) l.play_frame();
  ASSERT_EQ(l.steps_started(), 0u);
  EXPECT_EQ(l.peek_voice(l.vars().v_seqlo, 0), 0);
  for (int f = 0; f < 6; ++f) {
    l.play_frame();
    r.play_frame();
  }
  EXPECT_EQ(seq_vars(l), seq_vars(r));
}

// An edit during a loop's last step, when the loop goes back to the song's start: the step
// plays on to its end on the new image and the loop then goes back, as with no edit; a re-sync
// at the song's start itself still runs init.
TEST(LivePlayer, AResyncDuringTheLastStepOfALoopToTheStartPlaysTheStepOut) {
  pack3::Packed moved = tune();
  auto img = make_image(tune());
  moved.blob_addr = static_cast<uint16_t>(img->packed.blob_addr + 0x100);
  auto played = LivePlayer::for_image(img);
  auto edited = LivePlayer::for_image(img);
  ASSERT_TRUE(played && edited);
  LivePlayer& a = **played;
  LivePlayer& b = **edited;
  for (LivePlayer* p : {&a, &b}) {
    p->restart();
    p->loop_range = std::pair<uint32_t, uint32_t>{0, 2};
  }
  // Into the loop's last step: the loop has gone back, the step's frames still play.
  int guard = 0;
  uint32_t seen = 0;
  while (guard++ < 1000) {
    a.play_frame();
    b.play_frame();
    seen = std::max(seen, a.steps_started());
    if (seen == 1 && a.steps_started() == 0) break;
  }
  ASSERT_EQ(a.steps_started(), 0u);
  a.play_frame();
  b.play_frame();
  ASSERT_EQ(b.steps_started(), 0u) << "still in the last step";
  ImageRef other = make_image(moved);
  auto ok = b.swap_image(other);
  ASSERT_TRUE(ok) << ok.error();
  ASSERT_TRUE(*ok) << "the blob moved: the voices are placed anew";
  EXPECT_FALSE(b.resync()) << "no init: the live notes sound on";
  bool looped_again = false;
  for (int f = 0; f < 40; ++f) {
    a.play_frame();
    b.play_frame();
    ASSERT_EQ(b.steps_started(), a.steps_started()) << "frame " << f;
    looped_again = looped_again || (f > 0 && a.steps_started() == 0);
    for (uint8_t reg = 0; reg < 25; ++reg) ASSERT_EQ(b.regs()[reg], a.regs()[reg]) << "frame " << f << " reg " << int(reg);
  }
  EXPECT_TRUE(looped_again) << "the frames compared reach the next lap's loop back";
  // At the song's start with no loop behind it, a re-sync runs init.
  auto fresh = LivePlayer::for_image(img);
  ASSERT_TRUE(fresh);
  (*fresh)->restart();
  EXPECT_TRUE((*fresh)->resync());
}

}  // namespace
}  // namespace engine
