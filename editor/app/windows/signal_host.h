// The App's side of the signal path: the strip's kept state, the held-frame run of the open
// instrument (a worker on a deep copy of the song, its one-message channel polled without
// blocking, an older run cancelled), and the drawing of the strip from the engine's song
// capture or from the run.
//
// Threads: UI thread, but for the worker, which touches nothing but its job, the channel and
// its cancel flag.
#pragma once

#include "views/signal/frame_rows.h"
#include "views/signal/signal_path.h"

#include "sidcore/render/analysis/still.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

namespace deckwork { struct Theme; }

namespace app {

struct App;

// What one held-frame run is asked for, compared field by field.
struct StillRequest {
  std::optional<uint32_t> hold;
  uint64_t voice = 0;
  uint8_t instrument = 0;
  uint8_t note = 0;
  uint32_t generation = 0;
  bool operator==(const StillRequest&) const = default;
};

// The one message a worker sends: its run or the sentence that stopped it.
struct StillChannel {
  std::mutex lock;
  std::optional<std::variant<still::StillRun, std::string>> message;
  bool sender_gone = false;
};

struct SignalHost {
  signal_view::SignalPathState view;
  std::optional<StillRequest> still_key;  // none: the never state
  std::shared_ptr<const still::StillRun> still_run;
  std::optional<std::string> still_error;
  std::shared_ptr<StillChannel> still_rx;
  std::shared_ptr<std::atomic<bool>> still_cancel = std::make_shared<std::atomic<bool>>(false);
  std::optional<signal_view::StripRequest> last;  // what the strip reported in its last frame
  signal_view::Geometry geometry;                 // where it drew in its last frame
  signal_view::Window window;
  uint64_t runs_started = 0;
  // The frames view: the model of the run it was built from, with the Arpeggio lane setting.
  struct FramesCache {
    std::shared_ptr<const still::StillRun> run;
    bool arp_on = false;
    uint8_t instrument = 0;
    std::shared_ptr<const signal_view::FrameRows> rows;
  };
  std::optional<FramesCache> frames_cache;
  signal_view::FrameListState frames_list;
  std::optional<uint64_t> hovered_frame;
  std::optional<signal_view::FrameListResult> frames_last;
};

SignalHost& signal_host(App& a);

// The request the views would make now for `instrument`.
StillRequest still_request(App& a, uint8_t instrument);
// Starts a run when one is due (the request changed, no key or pointer button is down).
void spawn_still_worker(App& a, uint8_t instrument);
// Takes a finished run or error, never waiting.
void poll_still_result(App& a);
// A run is in flight, or the last one started is not the current request.
bool still_is_behind(App& a, uint8_t instrument);

// The strip for `instrument` at the layout cursor, down to `lowest_y`.
void draw_signal_path(App& a, const deckwork::Theme& t, uint8_t instrument, float lowest_y);

// The frames view of `instrument` at the layout cursor, `height` high: the run's frames listed,
// or the line that says why there are none.
void draw_frames_view(App& a, const deckwork::Theme& t, uint8_t instrument, float height);
// The model of a run's note frames.
signal_view::FrameRows read_frame_rows(const still::StillRun& run, bool arp_on);

}  // namespace app
