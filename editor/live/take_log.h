// A take's JSON log: the song's timing settings, each lap's notes and clips, written compactly
// with every object's keys in byte order; and its file in the takes folder, written whole
// under a .tmp name and moved into place under the first free "take-{stamp}.json" name.
//
// Threads: UI thread (the file), any (the text).
#pragma once

#include "live/take_clips.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace live {

// One MIDI message that came in during a take, as the log keeps it: the microseconds since the
// take began, where it was heard, the port (an index into the port names), the kind (0 note on,
// 1 note off, 2 control change, 3 bend, 4 Start, 5 Continue, 6 Stop), the channel and the data
// (a note's number; a control's number low and value high; a bend's signed wheel value).
struct TakeRawMidi {
  uint64_t micros = 0;
  double position = 0;
  uint8_t frame = 0;
  uint32_t port = 0;
  uint8_t kind = 0;
  uint8_t channel = 0;
  int32_t data = 0;
  bool operator==(const TakeRawMidi&) const = default;
};

struct TakeLogLap {
  std::optional<std::pair<uint32_t, uint32_t>> span;
  TakePhrase grid;
  std::vector<TakeClip> clips;
  std::array<std::vector<TakeNote>, 3> notes;
  std::array<std::vector<std::pair<double, float>>, 3> wheel;  // each voice's bend line (position, semitones)
  std::vector<TakeRawMidi> midi;
  double finish = 0;
  bool kept = false;
  uint32_t lead = 0;   // steps before the window's start from which early notes moved onto it
  TakeTiming timing;   // how notes were placed (delays by frames or the nearest step)
  std::vector<TakeStick> stick;  // the stick's switches in the lap
  bool stick_held = false;       // the stick's state when the lap began
  // Per voice, the steps [first, end) where its own clips held a note or a command.
  std::array<std::vector<std::pair<uint32_t, uint32_t>>, 3> plays;
};

// The song's settings as the log shows them (none of them with no song open).
struct TakeLogSong {
  uint8_t loop_take = 0, multispeed_mode = 0, note_delay = 0, speed = 0, tempo_calls = 1;
  uint16_t swing = 0;
};

struct TakeLog {
  uint8_t bend_range = 2;
  std::vector<TakeChord> chords;
  double click_delay_ms = 0;
  std::optional<double> key_delay_ms;
  bool low_latency = false;
  std::optional<std::string> not_written;
  std::vector<std::string> ports;
  std::optional<std::string> song_file;
  std::optional<TakeLogSong> song;
  std::chrono::system_clock::time_point started{};
  std::vector<TakeLogLap> laps;
  std::array<uint8_t, 2> vib{};
  uint8_t voices = 0;
};

// Whether the take leaves a log: some lap holds a note or a MIDI message.
bool take_log_worth_writing(const TakeLog& log);
// The log as one compact line of JSON.
std::string take_log_text(const TakeLog& log);
// Writes it into `folder` (made when missing); the file's name, or the error text.
struct TakeLogWritten {
  std::optional<std::string> name;
  std::string error;
};
TakeLogWritten write_take_log_file(const std::filesystem::path& folder, const TakeLog& log);

}  // namespace live
