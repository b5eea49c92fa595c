#include "app/hosts/slides_host.h"

#include "mapping/derived_lists.h"
#include "mapping/song_view.h"
#include "views/clip/clip_edits.h"
#include "views/timeline/timeline.h"

#include "sidcore/base/detached.h"
#include "sidcore/store/lib.h"

#include <SDL.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <system_error>

namespace app {

// What one measurement hands back: its outcome once it has one, and whether the worker is done
// (a cancelled run ends without an outcome).
struct SlidesChannel {
  std::mutex lock;
  std::optional<SlidesOutcome> outcome;
  bool ended = false;
};

struct SlidesWorker {
  // A job still running when its App goes stops at its next look at the flag.
  ~SlidesWorker() {
    if (cancel) cancel->store(true);
  }
  std::shared_ptr<const slides::SlideLines> latest;  // the last result taken over
  std::vector<SlideDot> latest_dots;                  // its slides' hollow dots
  uint32_t latest_generation = 0;                     // the song generation it was measured for
  std::optional<uint32_t> started_for;                // the generation the last job was started for
  // The song the last job measures (or measured): a later generation with this very song takes
  // that job's result over as its own in place of measuring again.
  std::optional<Song> measured_song;
  std::shared_ptr<std::atomic<bool>> cancel;
  std::shared_ptr<SlidesChannel> channel;  // the running job's; none when idle
  uint32_t channel_generation = 0;
  uint64_t results = 0;  // results taken over
};

namespace {

// The worker's end asks for a frame: an event in the window system's queue wakes the loop.
void wake_frame_loop() {
  SDL_Event e{};
  e.type = SDL_USEREVENT;
  SDL_PushEvent(&e);
}

SlidesWorker& worker(App& a) {
  if (!a.slides_worker) a.slides_worker = std::make_shared<SlidesWorker>();
  return *a.slides_worker;
}

void start_measurement(SlidesWorker& w, uint32_t generation) {
  w.started_for = generation;
  std::optional<Song> song = lib::with_song([](const Song* s) { return s ? std::optional<Song>(*s) : std::nullopt; });
  // A republish that changed nothing in the song: the running job or the latest result stands
  // for this generation too.
  if (song && song == w.measured_song) {
    if (w.channel) w.channel_generation = generation;
    else if (w.latest && w.latest_generation == w.channel_generation) w.latest_generation = w.channel_generation = generation;
    return;
  }
  w.measured_song.reset();
  if (w.cancel) w.cancel->store(true);  // an older job's result is never taken
  w.cancel.reset();
  w.channel.reset();
  if (!song) return;
  auto cancel = std::make_shared<std::atomic<bool>>(false);
  auto channel = std::make_shared<SlidesChannel>();
  std::optional<Song> measured = song;
  try {
    morvane::start_detached("slides", [song = std::move(*song), cancel, channel]() mutable {
      slides_worker_body(std::move(song), cancel, [&](SlidesOutcome o) {
        std::lock_guard<std::mutex> g(channel->lock);
        channel->outcome = std::move(o);
        return true;
      });
      {
        std::lock_guard<std::mutex> g(channel->lock);
        channel->ended = true;
      }
      wake_frame_loop();
    });
  } catch (const std::system_error& e) {
    // No thread: the slides stay unmeasured for this song; the next edit tries again.
    std::fprintf(stderr, "slides: no worker thread: %s\n", e.what());
    return;
  }
  w.cancel = std::move(cancel);
  w.channel = std::move(channel);
  w.channel_generation = generation;
  w.measured_song = std::move(measured);
}

void take_result(SlidesWorker& w) {
  if (!w.channel) return;
  std::optional<SlidesOutcome> got;
  {
    std::lock_guard<std::mutex> g(w.channel->lock);
    if (!w.channel->ended) return;
    got = std::move(w.channel->outcome);
  }
  w.channel.reset();
  w.cancel.reset();
  if (!got) return;
  if (!*got) {
    std::fprintf(stderr, "slides: %s\n", got->error().c_str());
    return;
  }
  w.latest = std::make_shared<const slides::SlideLines>(std::move(**got));
  w.latest_dots = slide_dots_of(slides::clip_slides(*w.latest));
  w.latest_generation = w.channel_generation;
  ++w.results;
}

}  // namespace

void slides_frame(App& a) {
  SlidesWorker& w = worker(a);
  const uint32_t generation = lib::song_generation();
  // Never while a pointer button is held: a drag would start a job every frame.
  if (w.started_for != generation && !ImGui::IsAnyMouseDown()) start_measurement(w, generation);
  take_result(w);
  // The timeline's miniatures bend along the latest result: its view is built again at its
  // next draw, as after an edit.
  if (a.timeline && a.timeline->song_view.slides != w.latest) {
    take_slides(a.timeline->song_view, w.latest);
    a.timeline->seen_generation = UINT32_MAX;
  }
}

const slides::SlideLines* current_slides(const App& a) {
  if (!a.slides_worker) return nullptr;
  const SlidesWorker& w = *a.slides_worker;
  return clip::usable_slides(clip::SlidesMeasurement{w.latest, w.latest_generation, w.channel != nullptr});
}

const slides::SlideLines* latest_slides(const App& a) {
  return a.slides_worker ? a.slides_worker->latest.get() : nullptr;
}

const std::vector<SlideDot>* latest_slide_dots(const App& a) {
  return a.slides_worker && a.slides_worker->latest ? &a.slides_worker->latest_dots : nullptr;
}

}  // namespace app
