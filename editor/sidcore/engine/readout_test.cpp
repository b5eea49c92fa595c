// The player state readout on the real player of the default song, the program lookup on a
// small packed song, and the playback readouts and raster statistics frame by frame.
#include <gtest/gtest.h>

#include "sidcore/engine/playback_readouts.h"
#include "sidcore/engine/voice_state.h"
#include "sidcore/engine/callback_testing.h"
#include "sidcore/engine/engine_readouts.h"

namespace engine {
namespace {

std::shared_ptr<const pack3::PlayerImage> melody_image(bool buffered) {
  Song song = testing::melody_song();
  song.params.buffered_writes = buffered ? 1 : 0;
  return testing::song_image(song);
}

TEST(LaneProgramAt, OwnProgramFirstThenInstrumentsThenExtrasOfTheLane) {
  pack3::Packed p;
  pack3::RecordImage a, b;
  a.slots[1] = {10, 4, 0};   // pulse rows 10-13
  b.slots[1] = {12, 6, 0};   // pulse rows 12-17
  b.slots[3] = {20, 3, 1};   // filter rows 20-22 on the second page
  a.slots[2] = {0, 9, 0};    // a first row of 0 holds nothing
  p.images.records = {a, b};
  p.images.rows = {{1, 0, 30, 2, 5, std::nullopt}, {3, 0, 20, 3, 6, std::nullopt}, {4, 0, 40, 1, 7, std::nullopt}};
  struct Case {
    uint8_t lane, instrument, row, page;
    std::optional<ProgramSource> source;
    uint64_t index;
  };
  const Case cases[] = {
      {0, 1, 12, 0, ProgramSource::own, 1},         // both hold row 12: the sounding one's own
      {0, 0, 12, 0, ProgramSource::own, 0},
      {0, 0, 15, 0, ProgramSource::instrument, 1},  // only b holds row 15
      {0, 9, 10, 0, ProgramSource::instrument, 0},  // no such instrument: the scan still runs
      {0, 0, 31, 0, ProgramSource::extra, 0},
      {0, 0, 32, 0, std::nullopt, 0},               // past the extra program's rows
      {0, 0, 9, 0, std::nullopt, 0},                // below every first row
      {0, 0, 0, 0, std::nullopt, 0},                // row 0: none
      {1, 0, 3, 0, std::nullopt, 0},                // a program at row 0 never matches
      {2, 1, 21, 1, ProgramSource::own, 1},         // the filter compares the page
      {2, 1, 21, 0, ProgramSource::extra, 1},       // the first page's extra filter program
      {3, 0, 40, 0, ProgramSource::extra, 2},
      {3, 0, 30, 0, std::nullopt, 0},               // a pulse program is not an arpeggio
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "lane " << int(c.lane) << " instrument " << int(c.instrument)
                                    << " row " << int(c.row) << " page " << int(c.page));
    auto hit = lane_program_at(p, c.lane, c.instrument, c.row, c.page);
    ASSERT_EQ(hit.has_value(), c.source.has_value());
    if (!hit) continue;
    EXPECT_EQ(hit->source, *c.source);
    EXPECT_EQ(hit->index, c.index);
  }
}

TEST(ReadVoiceState, ALiveNoteReadsAsItsInstrumentNoteAndOwnWaveProgram) {
  auto image = melody_image(false);
  ASSERT_TRUE(image);
  auto made = LivePlayer::for_image(image);
  ASSERT_TRUE(made) << made.error();
  LivePlayer& p = **made;
  const auto& recs = image->packed.images.records;
  ASSERT_GE(recs.size(), 1u);
  const uint8_t packed = static_cast<uint8_t>(recs.size() - 1);
  // Before any note: no wave row, so no wave readout and no after-wave values.
  p.hold_frame(0);
  PlayerReadout idle = read_voice_state(p);
  EXPECT_FALSE(idle.voices[1].wave);
  EXPECT_EQ(idle.voices[1].after_wave.tag, 2);
  p.live_note(1, 0x30, packed, 0);
  p.hold_frame(2);  // the note's first frame: its wave program is on its first row
  PlayerReadout r = read_voice_state(p);
  const VoiceReadout& v = r.voices[1];
  EXPECT_EQ(v.sound, packed);
  EXPECT_EQ(v.instr, packed);
  EXPECT_EQ(v.song_instr, recs[packed].instrument);
  EXPECT_EQ(v.note, 0x30);
  EXPECT_EQ(v.gate, 0xFF);
  ASSERT_TRUE(v.wave);
  const auto& w = recs[packed].slots[0];
  EXPECT_GE(v.wave->pointer, w.position);
  EXPECT_LT(v.wave->pointer, w.position + w.length);
  EXPECT_EQ(v.wave->source, ProgramSource::own);
  EXPECT_EQ(v.wave->index, packed);
  // The values are the row's two bytes as the player's tables hold them in memory.
  auto lo = blob_address(*image, "wtab_l");
  if (lo) {
    EXPECT_EQ(*v.wave->value_a, image->memory[*lo + v.wave->pointer - 1u]);
  }
  // A voice number beyond the packed list: no song instrument, no own program, the scan runs.
  p.poke(static_cast<uint16_t>(p.vars().v_snd + 7), 200);
  p.hold_frame(2);
  PlayerReadout far = read_voice_state(p);
  EXPECT_EQ(far.voices[1].sound, 200);
  EXPECT_EQ(far.voices[1].song_instr, 0);
  if (far.voices[1].wave) {
    EXPECT_NE(far.voices[1].wave->source, ProgramSource::own);
  }
  // Without curve vibrato (v_fx other than 5) there is no vibrato readout.
  if (far.voices[1].vibrato) {
    EXPECT_EQ(p.peek_voice(p.vars().v_fx, 1), 5);
  }
}

TEST(ReadVoiceState, BufferedWritesLagOneMorePlayCall) {
  auto image = melody_image(true);
  ASSERT_TRUE(image);
  auto made = LivePlayer::for_image(image);
  ASSERT_TRUE(made) << made.error();
  LivePlayer& p = **made;
  if (!p.vars().buffered) GTEST_SKIP() << "the player was not assembled with buffered writes";
  const uint8_t packed = static_cast<uint8_t>(image->packed.images.records.size() - 1);
  p.hold_frame(0);
  p.hold_frame(0);
  p.live_note(0, 0x2A, packed, 0);
  p.hold_frame(1);  // the call that begins with the note struck
  EXPECT_NE(read_voice_state(p).voices[0].note, 0x2A);
  p.hold_frame(1);
  EXPECT_EQ(read_voice_state(p).voices[0].note, 0x2A);
}

// A readout of voice 0 alone: instrument, note, and which lanes have a readout.
PlayerReadout voice0(uint8_t instr, uint8_t note, bool wave, bool pulse, bool filter) {
  PlayerReadout r;
  VoiceReadout& v = r.voices[0];
  v.song_instr = instr;
  v.note = note;
  v.arp_note = note;
  if (wave) v.wave = WaveReadout{ProgramSource::own, 0, 0x41, 0x80, 0, 5, 0};
  if (pulse) v.pulse = LaneReadout{ProgramSource::own, 0, (7u << 16) | 1, 9, 0, 12, 3, 2};
  if (filter) r.filter = FilterReadout{LaneReadout{ProgramSource::own, 0, (4u << 16) | 1, 6, 2, 20, 0, 0}, 0};
  return r;
}

uint8_t code(std::size_t lane, uint8_t v) { return (PLAYBACK_READOUTS.lane_states[lane].load() >> (2 * v)) & 3; }

TEST(PublishVoiceNow, LaneCodesValuesAndPositionsFrameByFrame) {
  publish_voice_now(PlayerReadout{}, 0);  // a clean start: nothing sounding
  publish_voice_now(voice0(5, 40, true, true, true), 7);
  EXPECT_EQ(PLAYBACK_READOUTS.voice_now.instrument[0].load(), 5);
  EXPECT_EQ(PLAYBACK_READOUTS.voice_notes[0].load(), 40);
  EXPECT_EQ(code(0, 0), 1);
  EXPECT_EQ(PLAYBACK_READOUTS.voice_now.lane[0][0].load(), 0x41);
  EXPECT_EQ(PLAYBACK_READOUTS.voice_now.lane[1][0].load(), 0x80);
  EXPECT_EQ(PLAYBACK_READOUTS.voice_now.lane[2][0].load(), 9);
  EXPECT_EQ(PLAYBACK_READOUTS.voice_now.lane[3][0].load(), 6);
  EXPECT_EQ(PLAYBACK_READOUTS.lane_pointers[0][0].load(), 5);
  EXPECT_EQ(PLAYBACK_READOUTS.lane_pointers[1][0].load(), 5);
  EXPECT_EQ(PLAYBACK_READOUTS.lane_rows[2][0].load(), 9) << "the pulse readout's label";
  EXPECT_EQ(PLAYBACK_READOUTS.lane_times[2][0].load(), 0) << "its elapsed frames";
  EXPECT_EQ(PLAYBACK_READOUTS.lane_rows[3][0].load(), 6);
  EXPECT_EQ(PLAYBACK_READOUTS.lane_times[3][0].load(), 2);
  EXPECT_EQ(PLAYBACK_READOUTS.lane_positions.at[2][0].load(), 7);
  EXPECT_EQ(PLAYBACK_READOUTS.lane_positions.at[3][0].load(), 4);
  EXPECT_EQ(code(4, 0), 0);
  EXPECT_EQ(PLAYBACK_READOUTS.voice_now.lane[4][0].load(), 255);
  // Same instrument, the pulse and filter readouts gone: held over with the value they showed;
  // the filter's position stays, the pulse's falls back to none; both keep the pointer they
  // stopped on (the player clears a finished wave program's).
  publish_voice_now(voice0(5, 40, true, false, false), 7);
  EXPECT_EQ(code(2, 0), 2);
  EXPECT_EQ(PLAYBACK_READOUTS.lane_pointers[2][0].load(), 12);
  EXPECT_EQ(PLAYBACK_READOUTS.lane_pointers[3][0].load(), 20);
  EXPECT_EQ(PLAYBACK_READOUTS.voice_now.lane[2][0].load(), 9);
  EXPECT_EQ(code(3, 0), 2);
  EXPECT_EQ(PLAYBACK_READOUTS.lane_positions.at[2][0].load(), 0xFFFF);
  EXPECT_EQ(PLAYBACK_READOUTS.lane_positions.at[3][0].load(), 4);
  // The wave program ends: held over on the row it stopped on.
  publish_voice_now(voice0(5, 40, false, false, false), 7);
  EXPECT_EQ(code(1, 0), 2);
  EXPECT_EQ(PLAYBACK_READOUTS.lane_pointers[0][0].load(), 5);
  EXPECT_EQ(PLAYBACK_READOUTS.lane_pointers[1][0].load(), 5);
  // Note 0: instrument none, yet the lanes with readouts are taken; then held over.
  publish_voice_now(voice0(5, 0, true, true, false), 7);
  EXPECT_EQ(PLAYBACK_READOUTS.voice_now.instrument[0].load(), 255);
  EXPECT_EQ(code(0, 0), 1);
  EXPECT_EQ(code(2, 0), 1);
  EXPECT_EQ(code(3, 0), 0);  // the instrument changed and no filter readout: dropped
  publish_voice_now(voice0(5, 0, true, true, false), 0);
  EXPECT_EQ(code(0, 0), 2);
  EXPECT_EQ(code(2, 0), 2);
  EXPECT_EQ(PLAYBACK_READOUTS.voice_notes[0].load(), 0);
  // Sounding, then the voice stops advancing: instrument none, every lane 0 and 255 at once.
  publish_voice_now(voice0(6, 41, true, true, true), 7);
  publish_voice_now(voice0(6, 41, true, true, true), 0);
  EXPECT_EQ(PLAYBACK_READOUTS.voice_now.instrument[0].load(), 255);
  for (std::size_t k = 0; k < kLanes; ++k) {
    EXPECT_EQ(code(k, 0), 0) << "lane " << k;
    EXPECT_EQ(PLAYBACK_READOUTS.voice_now.lane[k][0].load(), 255) << "lane " << k;
  }
  EXPECT_EQ(PLAYBACK_READOUTS.lane_rows[2][0].load(), 255);
  EXPECT_EQ(PLAYBACK_READOUTS.lane_times[2][0].load(), 0);
}

// Frames played of a lane row go past one byte: 300 frames into a pulse, filter or vibrato row
// read as 300, not as a readout dropped or cut to its low byte.
TEST(PublishVoiceNow, FramesPlayedOfARowPastOneByte) {
  publish_voice_now(PlayerReadout{}, 0);
  PlayerReadout r = voice0(5, 40, true, true, true);
  r.voices[0].pulse->label = 1, r.voices[0].pulse->elapsed = 300;
  r.filter->lane.label = 2, r.filter->lane.elapsed = 299;
  r.voices[0].vibrato = LaneReadout{ProgramSource::own, 0, (3u << 16) | 1, 3, 301, 40, 0, 0};
  publish_voice_now(r, 7);
  EXPECT_EQ(PLAYBACK_READOUTS.lane_rows[2][0].load(), 1);
  EXPECT_EQ(PLAYBACK_READOUTS.lane_times[2][0].load(), 300);
  EXPECT_EQ(PLAYBACK_READOUTS.lane_rows[3][0].load(), 2);
  EXPECT_EQ(PLAYBACK_READOUTS.lane_times[3][0].load(), 299);
  EXPECT_EQ(PLAYBACK_READOUTS.lane_rows[4][0].load(), 3);
  EXPECT_EQ(PLAYBACK_READOUTS.lane_times[4][0].load(), 301);
  publish_voice_now(PlayerReadout{}, 0);
}

// The Tracker's tables read byte slot x 3 + voice; pitch and waveform share one program, so
// their triples are equal.
TEST(LiveVoiceBytes, SlotTimesThreePlusVoiceAndPitchEqualsWaveform) {
  publish_voice_now(PlayerReadout{}, 0);
  PlayerReadout r = voice0(5, 40, true, true, true);  // voice 1: wave row 5, pulse 12, filter 20
  r.voices[2].wave = WaveReadout{ProgramSource::own, 0, 0x21, 0x80, 0, 9, 0};
  r.voices[2].arp = LaneReadout{ProgramSource::own, 0, 0, 1, 0, 33, 0, 0};
  publish_voice_now(r, 7);
  const std::array<uint8_t, 18> b = lib::live_voice_bytes();
  const std::array<uint8_t, 18> want = {5, 0, 9,   5, 0, 9,  12, 0, 0,
                                        20, 20, 20, 0, 0, 0, 0, 0, 33};
  EXPECT_EQ(b, want);
  publish_voice_now(PlayerReadout{}, 0);
  EXPECT_EQ(lib::live_voice_bytes(), (std::array<uint8_t, 18>{}));
}

// Each record is value + 65536 x byte; the first in bits 0-23, the second in bits 24-47.
TEST(LaneLiveRecords, TheFirstTwoSoundingVoicesPositionAndRow) {
  publish_voice_now(PlayerReadout{}, 0);
  constexpr uint64_t none = 0xFFFF + 65536ull * 255;
  EXPECT_EQ(lib::lane_live_records(2), none | none << 24);
  PlayerReadout r = voice0(5, 40, true, true, true);  // voice 1: pulse program 7, lane row 9
  r.voices[2].pulse = LaneReadout{ProgramSource::own, 0, (0x1234u << 16) | 1, 4, 0, 20, 8, 1};
  publish_voice_now(r, 7);
  EXPECT_EQ(lib::lane_live_records(2), (7 + 65536ull * 9) | (0x1234 + 65536ull * 4) << 24);
  // The filter program is one for all three voices: voices 1 and 2 give the records.
  EXPECT_EQ(lib::lane_live_records(3), (4 + 65536ull * 6) | (4 + 65536ull * 6) << 24);
  // The waveform slot has no positions.
  EXPECT_EQ(lib::lane_live_records(1), none | none << 24);
  publish_voice_now(PlayerReadout{}, 0);
}

TEST(LaneLiveRecordsDeathTest, ASlotAbove5EndsTheProgram) {
  EXPECT_DEATH(lib::lane_live_records(6), "no lane slot 6");
}

TEST(RasterStatistics, ResetMinimumHistoryWrapAndPeak) {
  PLAYBACK_READOUTS.cpu_stats_reset = 0;
  PLAYBACK_READOUTS.raster_reset = 1;
  PLAYBACK_READOUTS.raster_peak_reset = 1;
  raster_update(1000);
  EXPECT_EQ(PLAYBACK_READOUTS.raster_last.load(), 1000u);
  EXPECT_EQ(PLAYBACK_READOUTS.raster_min.load(), 1000u);
  EXPECT_EQ(PLAYBACK_READOUTS.raster_peak.load(), 1000u);
  PLAYBACK_READOUTS.raster_reset = 1;
  zero_raster_stats(false);
  EXPECT_EQ(PLAYBACK_READOUTS.raster_min.load(), 0xFFFFFFFFu);  // until the first counted frame
  for (uint32_t k = 0; k < 513; ++k) raster_update(k == 512 ? 77 : 400 + k);
  EXPECT_EQ(PLAYBACK_READOUTS.raster_count.load(), 513u);
  EXPECT_EQ(PLAYBACK_READOUTS.raster_history[0].load(), 77u);  // the 513th frame overwrote the first
  EXPECT_EQ(PLAYBACK_READOUTS.raster_history[1].load(), 401u);
  EXPECT_EQ(PLAYBACK_READOUTS.raster_min.load(), 77u);
  EXPECT_EQ(PLAYBACK_READOUTS.raster_max.load(), 911u);
  EXPECT_EQ(PLAYBACK_READOUTS.raster_peak.load(), 1000u);  // the peak survives a plain reset
  uint64_t sum = 77;
  for (uint32_t k = 0; k < 512; ++k) sum += 400 + k;
  EXPECT_EQ(PLAYBACK_READOUTS.raster_sum.load(), sum);
  PLAYBACK_READOUTS.raster_peak_reset = 1;
  raster_update(5);
  EXPECT_EQ(PLAYBACK_READOUTS.raster_peak.load(), 5u);
}

}  // namespace
}  // namespace engine
