#include "sidcore/publish/publish.h"
#include "sidcore/publish/publish_testing.h"

#include <pthread.h>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;

// ---- Slot ------------------------------------------------------------------------------------

TEST(Slot, TryWithGivesUpAtOnceWhileAnotherThreadHoldsTheSlot) {
  Slot<int> slot;
  slot.put(1);
  std::promise<void> holding, release;
  std::shared_future<void> released = release.get_future().share();
  std::thread holder([&] {
    slot.with([&](std::optional<int>& v) {
      *v = 2;
      holding.set_value();
      released.wait();  // keeps the lock until the test lets go
    });
  });
  holding.get_future().wait();
  bool ran = false;
  // A try that waited would never return: the holder lets go only after it.
  EXPECT_FALSE(slot.try_with([&](std::optional<int>&) { ran = true; }));
  EXPECT_FALSE(ran);
  release.set_value();
  holder.join();
  int seen = 0;
  EXPECT_TRUE(slot.try_with([&](std::optional<int>& v) { seen = *v; }));
  EXPECT_EQ(seen, 2);
}

TEST(Slot, ATakeByTheThreadThatHoldsTheSlotIsRefused) {
  Slot<int> slot;
  slot.put(5);
  // try_with inside the holder's own with: refused, never locked twice.
  bool inner = true;
  slot.with([&](std::optional<int>&) { inner = slot.try_with([](std::optional<int>&) {}); });
  EXPECT_FALSE(inner);
  // A with inside with would hang on the lock: it stops the program with a message instead.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(slot.with([&](std::optional<int>&) { (void)slot.get(); }),
               "taken again by the thread that holds it");
  // Another slot may be taken meanwhile, and the slot itself again afterwards.
  Slot<int> other;
  slot.with([&](std::optional<int>&) { other.put(1); });
  EXPECT_EQ(slot.get(), 5);
  EXPECT_EQ(other.get(), 1);
}

// ---- The retire ring -------------------------------------------------------------------------

// An image that notes the thread it was freed on.
struct NotedImage : lib::BuiltImage {
  explicit NotedImage(std::thread::id* freed_on) : freed_on_(freed_on) {}
  ~NotedImage() override { *freed_on_ = std::this_thread::get_id(); }
  std::thread::id* freed_on_;
};

TEST(RetireRing, AFullRingLeavesTheValueWithTheCallerAndDrainEmptiesIt) {
  RetireRing<std::shared_ptr<int>, 4> ring;
  for (int i = 0; i < 4; ++i) {
    auto v = std::make_shared<int>(i);
    EXPECT_TRUE(ring.retire(v));
    EXPECT_FALSE(v);  // moved into the ring
  }
  EXPECT_TRUE(ring.full());
  auto kept = std::make_shared<int>(9);
  std::weak_ptr<int> watch = kept;
  EXPECT_FALSE(ring.retire(kept));
  ASSERT_TRUE(kept);  // still the caller's
  EXPECT_EQ(*kept, 9);
  EXPECT_EQ(ring.size(), 4u);
  EXPECT_EQ(ring.drain(), 4u);
  EXPECT_EQ(ring.size(), 0u);
  // Round the ring more than once: every value comes back out.
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < 3; ++i) {
      auto v = std::make_shared<int>(i);
      ASSERT_TRUE(ring.retire(v));
    }
    EXPECT_EQ(ring.drain(), 3u);
  }
  EXPECT_TRUE(ring.retire(kept));
  EXPECT_FALSE(watch.expired());
  ring.drain();
  EXPECT_TRUE(watch.expired());
}

TEST(RetireRing, AnImageTheAudioThreadLetsGoIsFreedOnTheUiThread) {
  lib::drain_retired_images();
  std::thread::id first_freed, second_freed;
  lib::PUBLISHED.pending_image.put(std::make_shared<NotedImage>(&first_freed));
  std::shared_ptr<const lib::BuiltImage> playing;
  // The audio thread takes the first image, then the second, which replaces the first; then
  // it stops playing (its own copy of the second image goes back too).
  std::thread audio([&] {
    EXPECT_TRUE(publish_testing::take_and_play(playing));
    EXPECT_FALSE(publish_testing::take_and_play(playing));  // nothing new pending
    lib::PUBLISHED.pending_image.put(std::make_shared<NotedImage>(&second_freed));
    EXPECT_TRUE(publish_testing::take_and_play(playing));
    EXPECT_TRUE(lib::RETIRED_IMAGES.retire(playing));
  });
  audio.join();
  EXPECT_FALSE(playing);
  EXPECT_EQ(first_freed, std::thread::id());  // not freed yet, and not on the audio thread
  EXPECT_EQ(lib::drain_retired_images(), 2u);
  EXPECT_EQ(first_freed, std::this_thread::get_id());
  EXPECT_EQ(second_freed, std::this_thread::get_id());
}

TEST(RetireRing, WithTheRingFullTheAudioThreadKeepsPlayingWhatItHas) {
  lib::drain_retired_images();
  std::thread::id freed;
  while (!lib::RETIRED_IMAGES.full()) {
    std::shared_ptr<const lib::BuiltImage> filler = std::make_shared<lib::BuiltImage>();
    ASSERT_TRUE(lib::RETIRED_IMAGES.retire(filler));
  }
  auto old = std::make_shared<NotedImage>(&freed);
  std::shared_ptr<const lib::BuiltImage> playing = old;
  old.reset();
  lib::PUBLISHED.pending_image.put(std::make_shared<lib::BuiltImage>());
  EXPECT_FALSE(publish_testing::take_and_play(playing));
  EXPECT_EQ(playing.use_count(), 1);  // still the old image
  EXPECT_TRUE(lib::PUBLISHED.pending_image.get().value_or(nullptr));  // the new one still waits
  lib::drain_retired_images();
  EXPECT_TRUE(publish_testing::take_and_play(playing));
  EXPECT_EQ(freed, std::thread::id());
  lib::drain_retired_images();
  EXPECT_EQ(freed, std::this_thread::get_id());
  playing.reset();
  lib::PUBLISHED.pending_image.put(std::nullopt);
}

// ---- The background job's thread -------------------------------------------------------------

struct NoBackend : lib::ImageBackend {
  lib::EngineInputs engine() override { return {}; }
  lib::BuildOutcome build(const Song&, const lib::BuildOptions&) override { return {}; }
  void image_published(const lib::BuiltImage&) override {}
  void song_replaced(bool, bool) override {}
};

TEST(ImageBackend, TheDefaultJobRunsOnAThreadNamedForTheRepublish) {
  NoBackend backend;
  std::promise<std::string> name;
  std::promise<bool> elsewhere;
  auto here = std::this_thread::get_id();
  backend.start_job([&] {
    char buf[16] = {};
    pthread_getname_np(pthread_self(), buf, sizeof buf);
    elsewhere.set_value(std::this_thread::get_id() != here);
    name.set_value(buf);
  });
  auto got = name.get_future();
  ASSERT_EQ(got.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(got.get(), lib::REPUBLISH_THREAD);
  EXPECT_TRUE(elsewhere.get_future().get());
}

}  // namespace
