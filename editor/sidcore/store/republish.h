// Republishing the song after every change: the playback copy, the pack options and their
// retries, and what the build publishes. The packer, the image builder and the live engine sit
// behind one narrow interface (ImageBackend); without one the republish publishes nothing.
// Thread contract: every function here runs on the UI thread, except the background job, which
// runs on its own detached thread (REPUBLISH_THREAD) and publishes only under PUBLISH_LOCK; each
// function says which.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sidcore/publish/publish.h"
#include "sidcore/song/song.h"

namespace lib {

// How a republish treats the slow data-image pass: `full` starts the background job; `quiet`
// (a change while a gesture runs) starts none and defers it to the next recorded step.
enum class Republish : uint8_t { full, quiet };

// UI thread: packs and publishes a song (read only); drops the images the audio thread retired.
void republish_song(const Song& song, Republish how = Republish::full);
// UI thread: republishes a copy of the current song; nothing without one.
void republish_current(Republish how = Republish::full);
// UI thread: republish_current(Republish::quiet).
void republish_quietly();

// Any thread: the playback copy: masked voices silenced and every voice lengthened to the minimum length;
// none when neither is needed. Also gives the instruments the masked voices' notes used.
std::optional<std::pair<Song, std::vector<uint8_t>>> song_for_playback(const Song& song, uint8_t mask,
                                                                       uint32_t min_len);

// Any thread: the voice mask the build uses: a voice_mask bit counts only for a voice without clips.
uint8_t effective_mask(const Song& song, const EngineInputs& in);

// What the preview packs for a song: the playback copy (when voices are silenced or the song
// must be longer) and the build options: the song's name, the kept instruments and, while the
// transport stands or voices are silenced, the live-input options.
struct PreviewBuild {
  uint8_t mask = 0;  // the silenced voices
  std::optional<std::pair<Song, std::vector<uint8_t>>> playback;
  BuildOptions options;
  const Song& song(const Song& original) const { return playback ? playback->first : original; }
};
PreviewBuild preview_build(const Song& song, const EngineInputs& in);

// Builds, giving up the live-input options one by one while the player refuses the song;
// `record_first` notes in PUBLISHED.first_build_ok whether the build with live input went through.
BuildOutcome build_with_retries(ImageBackend& backend, const Song& song, BuildOptions& options,
                                bool record_first = true);

// The republish worker thread (tests call it on theirs): the body of the background job: builds with the
// data-image pass and publishes only when no newer republish came meanwhile.
void pack_preview_job(const Song& song, const BuildOptions& options, uint32_t generation);

// Any thread: copies of the last build's report and refusal.
std::shared_ptr<const PackReport> capacity_report();
std::optional<std::string> pack_error();
// UI thread: adds an instrument to the keep list and republishes.
void keep_instrument(uint8_t instrument);
// Any thread: the current PUBLISHED.song_name.
std::string song_file_stem();

}  // namespace lib
