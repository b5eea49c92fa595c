// The store and the live engine on two threads: 1,000 labelled edits on this (the UI) thread
// while the audio callback plays on another, as a device's thread would. Each image the store
// publishes either reaches the callback or is superseded by a newer one before the callback
// looks; the callback takes them in the order they were published and ends on the last one.
// Run under ThreadSanitizer by ./test.sh --tsan.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "sidcore/engine/device.h"
#include "sidcore/store/image_backend.h"
#include "sidcore/store/lib.h"

namespace {

// A player image with the number of its build.
struct Tagged : pack3::PlayerImage {
  Tagged(const pack3::PlayerImage& image, uint32_t n) : pack3::PlayerImage(image), serial(n) {}
  uint32_t serial;
};

// The store's own backend, numbering its images and noting the order they are published in.
class TaggingBackend final : public lib::PlayerImageBackend {
 public:
  lib::BuildOutcome build(const Song& song, const lib::BuildOptions& options) override {
    lib::BuildOutcome out = PlayerImageBackend::build(song, options);
    if (out.image)
      out.image = std::make_shared<const Tagged>(
          static_cast<const pack3::PlayerImage&>(*out.image), built.fetch_add(1) + 1);
    return out;
  }
  void image_published(const lib::BuiltImage& image) override {
    PlayerImageBackend::image_published(image);
    std::lock_guard<std::mutex> lock(m);
    published.push_back(static_cast<const Tagged&>(image).serial);
  }
  // The data-image pass runs on threads the test joins.
  void start_job(std::function<void()> job) override {
    std::lock_guard<std::mutex> lock(m);
    jobs.emplace_back(std::move(job));
  }
  void join_jobs() {
    std::vector<std::thread> all;
    {
      std::lock_guard<std::mutex> lock(m);
      all.swap(jobs);
    }
    for (auto& t : all) t.join();
  }
  uint32_t last_published() {
    std::lock_guard<std::mutex> lock(m);
    return published.empty() ? 0 : published.back();
  }
  std::atomic<uint32_t> built{0};
  std::mutex m;
  std::vector<uint32_t> published;
  std::vector<std::thread> jobs;
};

TEST(EngineStress, AThousandEditsWhileTheCallbackPlaysReachItInOrderOrAreSuperseded) {
  auto backend = std::make_shared<TaggingBackend>();
  lib::set_image_backend(backend);
  lib::start_with_default_song();
  engine::CALLBACK_REQUESTS.restart = 1;
  lib::TRANSPORT_SHARED.transport_state = 1;

  auto state = engine::new_playback_state(48'000, 2);
  ASSERT_TRUE(state) << state.error();
  std::atomic<bool> done{false};
  std::vector<uint32_t> seen;
  seen.reserve(1'100);
  uint64_t callbacks = 0, after_done = 0;
  std::thread audio([&] {
    std::vector<float> buffer(256 * 2);
    engine::PlaybackState& st = **state;
    uint32_t last = 0;
    // Plays until the edits are over and the last published image is the one playing.
    for (;;) {
      engine::stream_callback(st, engine::SampleFormat::f32, buffer.data(), buffer.size(), true,
                              0.005);
      ++callbacks;
      if (st.has_player && st.player->image()) {
        const uint32_t n = static_cast<const Tagged*>(st.player->image())->serial;
        if (n != last && seen.size() < seen.capacity()) seen.push_back(n);
        last = n;
      }
      if (done.load() && (last == backend->last_published() || ++after_done > 200'000)) break;
    }
  });

  for (int i = 0; i < 1'000; ++i) {
    lib::edit_song("Edit " + std::to_string(i), [i](Song& s) { s.names[0] = "take " + std::to_string(i); });
    lib::drain_retired_images();
    if (i % 50 == 0) backend->join_jobs();
  }
  backend->join_jobs();
  done = true;
  audio.join();
  lib::TRANSPORT_SHARED.transport_state = 0;

  std::vector<uint32_t> published;
  {
    std::lock_guard<std::mutex> lock(backend->m);
    published = backend->published;
  }
  ASSERT_FALSE(published.empty());
  ASSERT_FALSE(seen.empty());
  // What the callback played is the published order with superseded images left out.
  std::size_t at = 0;
  for (uint32_t n : seen) {
    while (at < published.size() && published[at] != n) ++at;
    ASSERT_LT(at, published.size()) << "image " << n << " played out of order or never published";
  }
  EXPECT_EQ(seen.back(), published.back());
  EXPECT_GE(backend->built.load(), 1'000u);
  EXPECT_GT(callbacks, seen.size());
  EXPECT_FALSE(lib::PUBLISHED.pending_image.get().value_or(nullptr));  // nothing left waiting
  state->reset();
  lib::drain_retired_images();
  lib::set_image_backend(nullptr);
  lib::reset_store();
}

}  // namespace
