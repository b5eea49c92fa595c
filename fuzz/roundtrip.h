// Checks the fuzz targets share: a song that opened must save and reopen as itself, its clips
// must copy and paste back, and its instruments must copy as instrument files and read back.
// A broken promise ends the run with a trap, which the fuzzer reports with its input.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "sidcore/docs/clipfile.h"
#include "sidcore/docs/instrfile.h"
#include "sidcore/files/json_write.h"
#include "sidcore/files/read_text.h"
#include "sidcore/files/read_value.h"
#include "sidcore/files/writer.h"
#include "sidcore/song/song.h"

namespace fuzzcheck {

inline void require(bool ok) {
  if (!ok) __builtin_trap();
}

// An imported project reads the same from its value and from its compact text (or is refused by
// both, unless it must read), its saved text reads back to the same text, and it opens as a song.
inline void imported_project(const Json& project, bool must_read) {
  auto save = read_project_value(project);
  std::string text;
  json::write_compact(text, project);
  auto from_text = open_project_text(text);
  require(save.has_value() == from_text.has_value());
  if (!save) {
    require(!must_read);
    return;
  }
  require(*save == *from_text);
  const std::string once = song::write_save_file(*save);
  auto back = read_project_text(once);
  require(back && song::write_save_file(*back) == once);
  (void)Song::from_save(std::move(*save));
}

// Every clip of the song, copied with what it uses, pastes into the song it came from.
inline void clips_copy_and_paste(const Song& song) {
  std::vector<std::pair<std::size_t, ClipInst>> pairs;
  for (std::size_t v = 0; v < VOICES; ++v)
    for (const ClipInst& c : song.arrangement[v]) pairs.emplace_back(v, c);
  if (pairs.empty()) return;
  for (bool with_uses : {false, true}) {
    const std::string text = clipfile::write_clips(song, pairs, with_uses);
    auto clips = clipfile::read_clips(text);
    require(clips.has_value() && clips->has_value());
    Song into = song;
    require(clipfile::paste_clips(into, **clips, true).has_value());
  }
}

// Every instrument of the song copies as an instrument file that reads back as itself.
inline void instruments_copy(const Song& song) {
  std::vector<InstrData> all;
  for (std::size_t i = 0; i < song.names.size() && i < MAX_INSTRUMENTS; ++i) {
    auto d = song.instrument_data(i);
    require(d.has_value());
    require(Song::check_lanes(*d).has_value());
    all.push_back(std::move(*d));
  }
  if (all.empty()) return;
  const std::string text = instrfile::write(all);
  auto back = instrfile::read(text);
  require(back.has_value() && back->size() == all.size());
  require(instrfile::write(*back) == text);
}

// The song saves and the saved text reopens without a repair. A song that came from a file
// (`opened`) saves again the same; one built by edits may still hold an instrument's older
// record bytes, which opening turns into their sweeps, so it settles after one reopening.
inline void song_saves_and_reopens(const Song& song, bool opened) {
  std::string once = song::write_save_file(song.to_save());
  for (int round = 0; round < 2; ++round) {
    auto back = open_project_text(once);
    require(back.has_value());
    std::vector<std::string> mended;
    Song again = Song::from_save(std::move(*back), mended);
    require(mended.empty());
    std::string twice = song::write_save_file(again.to_save());
    if (opened || round == 1) {
      require(twice == once);
      return;
    }
    once = std::move(twice);
  }
}

// Spans and order lists of every voice: bounded work whatever the ticks.
inline void song_plays(const Song& song) {
  for (std::size_t v = 0; v < VOICES; ++v) (void)song.visible_spans(v);
  (void)song.order_lists();
}

inline void opened_song(const Song& song, bool opened = false) {
  song_plays(song);
  song_saves_and_reopens(song, opened);
  clips_copy_and_paste(song);
  instruments_copy(song);
}

}  // namespace fuzzcheck
