// The App's side of the signal path: the strip's kept state, the held-frame run of the open
// instrument (a worker on a deep copy of the song, its one-message channel polled without
// blocking, an older run cancelled), and the drawing of the strip from the engine's song
// capture or from the run.
//
// Threads: UI thread, but for the worker, which touches nothing but its job, the channel and
// its cancel flag.
#pragma once

#include "views/signal/frame_rows.h"
#include "views/signal/frames_graph.h"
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
  // The SIGNAL PATH panel as it last drew (0 before): its body's width, and its height beyond the
  // strip's (the title bar and the body's margins).
  float panel_width = 0, panel_chrome = 0;
  uint64_t runs_started = 0;
  // The frames view: the model of the run it was built from, with the Arpeggio lane setting.
  struct FramesCache {
    std::shared_ptr<const still::StillRun> run;
    bool arp_on = false;
    uint8_t instrument = 0;
    std::shared_ptr<const signal_view::FrameRows> rows;
    std::shared_ptr<const signal_view::GraphModel> graph;
  };
  std::optional<FramesCache> frames_cache;
  signal_view::FrameListState frames_list;
  std::optional<uint64_t> hovered_frame;
  std::optional<signal_view::FrameListResult> frames_last;
  // The frames view's Graph (the panel's header switch chooses it over the List, kept with the
  // page as its frames form), its view and what it reported in its last frame; the lane a
  // click on a row opened.
  signal_view::GraphState graph;
  std::optional<signal_view::GraphResult> graph_last;
  uint8_t open_lane = 255;
  std::optional<signal_view::HoveredLaneStep> hovered_lane_step;  // the lane view's, none without one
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

// The frames view of `instrument` at the layout cursor, `height` high (the FRAMES VIEW panel's
// body): the run's frames listed or graphed as the page's frames form says, the frames of the
// hovered lane step lit, or the line that says why there are none.
void draw_frames_view(App& a, const deckwork::Theme& t, uint8_t instrument, float height);
// The model of a run's note frames, and the Graph's model of the same frames (none without a
// song); the Graph reads the rows' `chip` values to draw a pulse or filter with no program.
signal_view::FrameRows read_frame_rows(const still::StillRun& run, bool arp_on);
std::optional<signal_view::GraphModel> graph_lanes(const still::StillRun& run, bool arp_on, bool hex,
                                                   const std::vector<signal_view::FrameChip>& chip);

// A note was played (on the keys, over MIDI or typed into the Tracker): it is the last note
// played, and the still run's note.
void note_played(App& a, uint8_t note);

// Another song came in: the song capture of the old one is emptied, so the strip shows its
// empty state until the new song plays.
void forget_song_capture(App& a);

// The Signal switch: the strip shown under the instrument editor (attached, live) or not; the
// song capture runs while it shows the song source.
void set_signal_open(App& a, bool on);

// The SIGNAL PATH panel at the foot of the instrument editor, in `r`: the strip under a title
// bar whose switch turns the signal path off.
void draw_signal_path_panel(App& a, const ImRect& r, const deckwork::Theme& t);
// The height the instrument editor gives the panel at its foot; 0 while the strip is not shown
// there.
float signal_panel_height(App& a, float page_height);

}  // namespace app
