// What the store publishes to the live engine and the views, and the one interface through which
// it builds player images: the slots and flags both sides share. It sits below both the store
// and the engine, so neither includes the other.
// Thread contract: the slots and atomics may be touched from any thread; the audio thread only
// takes a slot with try_with, and hands the images it lets go to RETIRED_IMAGES, so that none is
// ever freed on the audio thread. Each function says which thread may call it.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sidcore/publish/retire.h"
#include "sidcore/publish/slot.h"
#include "sidcore/song/song.h"

namespace lib {

// Flags to the audio callback, which exchanges them back to 0.
inline std::atomic<uint8_t> SONG_EDITED{0};
inline std::atomic<uint8_t> IMAGE_STALE{0};
inline std::atomic<uint8_t> IMAGE_READY{0};
inline std::atomic<uint32_t> PLAY_POS{0};
inline std::atomic<uint32_t> RESUME_POS{0};
// The engine's pending record start (0 none), and what set_record_range reads of the engine.
inline std::atomic<uint32_t> RECORD_START{0};
inline std::atomic<uint8_t> SEEK_PENDING{0};
inline std::atomic<uint8_t> TRANSPORT_STATE{0};  // 0 stopped, 1 playing, 2 paused
// The chip model of the current song; the first song changes it only when it names the 6581.
inline std::atomic<uint8_t> CHIP_MODEL{2};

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
  // UI thread: the engine values a republish reads.
  virtual EngineInputs engine() = 0;
  // Any thread (the UI thread inline, the republish worker for the data-image pass): packs the
  // song and builds its player image at $0800.
  virtual BuildOutcome build(const Song& song, const BuildOptions& options) = 0;
  // Any thread, under PUBLISH_LOCK: a good image has been published; the engine and view values
  // read from it.
  virtual void image_published(const BuiltImage& image) = 0;
  // UI thread: a new song replaced the current one (new, open, load): reset the engine's
  // playback side.
  virtual void song_replaced(bool chip_model_changed, bool cannot_play) = 0;
  // UI thread: runs the background job; the default starts a detached thread named
  // REPUBLISH_THREAD.
  virtual void start_job(std::function<void()> job);
};

// The name the default background job's thread carries (as the system shows it).
inline constexpr const char* REPUBLISH_THREAD = "republish";

// Any thread: installs the backend (none: republishing publishes nothing); gives the old one
// back.
std::shared_ptr<ImageBackend> set_image_backend(std::shared_ptr<ImageBackend> backend);
// Any thread: the installed backend, or none.
std::shared_ptr<ImageBackend> current_image_backend();

inline std::atomic<uint32_t> SONG_GENERATION{0};
inline std::atomic<uint32_t> IMAGE_SERIAL{0};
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
// Taken out by the audio callback, which only ever tries its lock (take_pending_image).
inline Slot<std::shared_ptr<const BuiltImage>> PENDING_IMAGE;
// The images the audio thread let go, on their way back to the UI thread to be dropped there.
inline RetireRing<std::shared_ptr<const BuiltImage>, 16> RETIRED_IMAGES;

// Audio thread: when PENDING_IMAGE is free and holds an image, makes it `playing` and retires
// the image it replaces; true when it did. Never waits, allocates or frees: with PENDING_IMAGE
// busy, or the retire ring full, it leaves everything as it was (the next call tries again).
bool take_pending_image(std::shared_ptr<const BuiltImage>& playing);
// UI thread: drops the images the audio thread retired (each republish does it too); gives how
// many there were.
std::size_t drain_retired_images();
inline Slot<PlaybackMap> PLAYBACK_MAP;
inline Slot<std::vector<uint8_t>> KEEP_INSTRUMENTS;
// The file stem of the last opened or imported song; empty until one is.
inline Slot<std::string> SONG_NAME;

}  // namespace lib
