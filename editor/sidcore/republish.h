// Republishing the song after every change: the playback copy, the pack options and their
// retries, and what the build publishes. The packer, the image builder and the live engine sit
// behind one narrow interface (ImageBackend); without one the republish publishes nothing.
// Thread contract: every function here runs on the UI thread, except the background job, which
// runs on its own detached thread and publishes only under PUBLISH_LOCK.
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

#include "sidcore/slot.h"
#include "sidcore/song.h"

namespace lib {

// One build's options, as the republish sets them on top of the packer's defaults for the song.
struct BuildOptions {
  std::string name;           // the song's file stem
  std::vector<uint8_t> keep;  // instruments packed although no note plays them
  bool live_input = false;
  bool play_mode = false;
  std::array<uint8_t, 2> pair{};  // the play pair, first byte first
  bool live_extra = false;
  bool data_pass = false;  // the image builder's slow data-image pass
  bool operator==(const BuildOptions&) const = default;
};

// The capacity report of one build; its rows are the image builder's.
struct PackReport {
  virtual ~PackReport() = default;
};

// A good image as the builder made it; the engine and the views read it through the backend.
struct BuiltImage {
  virtual ~BuiltImage() = default;
  bool data_pass_material = false;  // the packed song holds material for the data-image pass
};

struct BuildOutcome {
  std::shared_ptr<const BuiltImage> image;  // none when refused
  std::string refusal;
  std::shared_ptr<const PackReport> report;
};

// Engine values the republish reads.
struct EngineInputs {
  uint8_t play_state = 0;   // 0 stopped, 1 playing, 2 paused
  uint8_t option_mask = 0;  // lib::set_playback_option
  uint8_t lane_mask = 0;    // lib::set_lane_mode
  uint8_t voice_mask = 0;   // lib::set_voice_mask: counts only for voices without clips
  uint8_t play_mode = 0;
  std::array<uint8_t, 2> pair{};
};

// The order lists of the playback copy, for the engine's position queries.
struct PlaybackMap {
  OrderLists lists;
  std::array<OrderTiming, VOICES> timing;
};

class ImageBackend {
 public:
  virtual ~ImageBackend() = default;
  virtual EngineInputs engine() = 0;
  // Packs the song and builds its player image at $0800.
  virtual BuildOutcome build(const Song& song, const BuildOptions& options) = 0;
  // A good image has been published: the engine and view values read from it.
  virtual void image_published(const BuiltImage& image) = 0;
  // A new song replaced the current one (new, open, load): reset the engine's playback side.
  virtual void song_replaced(bool chip_model_changed, bool cannot_play) = 0;
  // Runs the background job; the default starts a detached thread.
  virtual void start_job(std::function<void()> job);
};

// Installs the backend (none: republishing publishes nothing); gives the old one back.
std::shared_ptr<ImageBackend> set_image_backend(std::shared_ptr<ImageBackend> backend);
std::shared_ptr<ImageBackend> current_image_backend();

inline std::atomic<uint32_t> SONG_GENERATION{0};
inline std::atomic<uint32_t> IMAGE_SERIAL{0};
inline std::atomic<uint8_t> QUIET_REPUBLISH{0};
inline std::atomic<uint8_t> PACK_JOB_DEFERRED{0};
inline std::atomic<uint8_t> DATA_PASS_PENDING{0};
inline std::atomic<uint8_t> LIVE_OPTIONS_BUILT{0};
inline std::atomic<uint8_t> FIRST_BUILD_OK{0};
inline std::atomic<uint8_t> END_MODE_BUILT{0};
inline std::atomic<uint8_t> CLICK_BAR_BEATS{4};
inline std::atomic<uint8_t> CLICK_BEAT_TICKS{4};
inline std::atomic<uint8_t> CLICK_REC_ONLY{0};
inline std::atomic<uint32_t> PLAY_MIN_LEN{0};

inline std::mutex PUBLISH_LOCK;
inline Slot<std::shared_ptr<const PackReport>> PACK_REPORT;
inline Slot<std::string> PACK_ERROR;
inline Slot<std::shared_ptr<const BuiltImage>> PACKED_IMAGE;
// Taken out by the audio callback, which only ever tries its lock.
inline Slot<std::shared_ptr<const BuiltImage>> PENDING_IMAGE;
inline Slot<PlaybackMap> PLAYBACK_MAP;
inline Slot<std::vector<uint8_t>> KEEP_INSTRUMENTS;
// The file stem of the last opened or imported song; empty until one is.
inline Slot<std::string> SONG_NAME;

// Packs and publishes a song (read only).
void republish_song(const Song& song);
// Republishes a copy of the current song; nothing without one.
void republish_current();
// As republish_current, but starts no background job (it is deferred to the next step).
void republish_quietly();

// The playback copy: masked voices silenced and every voice lengthened to the minimum length;
// none when neither is needed. Also gives the instruments the masked voices' notes used.
std::optional<std::pair<Song, std::vector<uint8_t>>> song_for_playback(const Song& song,
                                                                       uint8_t mask,
                                                                       uint32_t min_len);

// The voice mask the build uses: a voice_mask bit counts only for a voice without clips.
uint8_t effective_mask(const Song& song, const EngineInputs& in);

// The body of the background job: builds with the data-image pass and publishes only when no
// newer republish came meanwhile.
void pack_preview_job(const Song& song, const BuildOptions& options, uint32_t generation);

// Copies of the last build's report and refusal.
std::shared_ptr<const PackReport> capacity_report();
std::optional<std::string> pack_error();
// Adds an instrument to the keep list and republishes.
void keep_instrument(uint8_t instrument);
// The current SONG_NAME.
std::string song_file_stem();

}  // namespace lib
