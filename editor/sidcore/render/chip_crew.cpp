/*
 * Runs one callable on a fixed set of threads, a batch at a time. begin() sets pending_ to the
 * thread count and bumps generation_; each worker wakes on the bump, does its share and counts
 * pending_ down, and wait() sleeps until it is 0. running_ is a plain bool, so begin() and wait()
 * belong to one thread.
 */
#include "sidcore/render/chip_crew.h"

#include <pthread.h>

#include <system_error>

namespace render {

morvane::Result<std::unique_ptr<ChipCrew>> ChipCrew::start(std::size_t chips, Work work) {
  std::unique_ptr<ChipCrew> crew(new ChipCrew(std::move(work)));
  try {
    crew->threads_.reserve(chips);
    for (std::size_t k = 0; k < chips; ++k) {
      crew->threads_.emplace_back([c = crew.get(), k] { c->worker(k); });
      pthread_setname_np(crew->threads_.back().native_handle(), "render chip");
    }
  } catch (const std::system_error& e) {
    crew->stop();
    return morvane::fail(std::string("the render could not start its chip threads: ") + e.what());
  }
  return crew;
}

ChipCrew::~ChipCrew() {
  (void)wait();
  stop();
}

void ChipCrew::stop() noexcept {
  stopping_.store(true);
  generation_.fetch_add(1);
  generation_.notify_all();
  for (std::thread& t : threads_)
    if (t.joinable()) t.join();
  threads_.clear();
}

void ChipCrew::worker(std::size_t chip) noexcept {
  // Starting from 0, a thread that first runs after begin() finds generation_ already at 1 and
  // does not miss the batch.
  uint64_t seen = 0;
  for (;;) {
    generation_.wait(seen);
    seen = generation_.load();
    if (stopping_.load()) return;
    try {
      work_(chip);
    } catch (const std::exception& e) {
      bool expected = false;
      // failed_ goes up before error_ is written, so error_ may be read only once pending_ is 0.
      if (failed_.compare_exchange_strong(expected, true)) error_ = e.what();
    }
    if (pending_.fetch_sub(1) == 1) pending_.notify_one();
  }
}

void ChipCrew::begin() {
  if (running_ || threads_.empty()) return;
  running_ = true;
  pending_.store(threads_.size());
  generation_.fetch_add(1);
  generation_.notify_all();
}

morvane::Result<void> ChipCrew::wait() {
  if (!running_) return {};
  for (std::size_t p = pending_.load(); p != 0; p = pending_.load()) pending_.wait(p);
  running_ = false;
  if (failed_.load()) return morvane::fail("the render's chip failed: " + error_);
  return {};
}

}  // namespace render
