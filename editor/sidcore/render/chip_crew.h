// The render's chip threads: one worker a chip, woken once a batch of frames to clock its chip
// through the frames the player played, while the render's own thread plays the next batch and
// hands on the last one. The chips are independent, so the outputs are the same bytes as on one
// thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "sidcore/base/result.h"

namespace render {

class ChipCrew {
 public:
  using Work = std::function<void(std::size_t chip)>;

  // `chips` worker threads, chip k's work on thread k; a failed start is a refusal and leaves no
  // thread running.
  static morvane::Result<std::unique_ptr<ChipCrew>> start(std::size_t chips, Work work);
  ChipCrew(const ChipCrew&) = delete;
  ChipCrew& operator=(const ChipCrew&) = delete;
  // Waits for a batch still running, then ends the threads.
  ~ChipCrew();

  // Render thread: starts work(k) on every chip's thread and returns at once.
  void begin();
  // Render thread: returns when every chip is through the batch begun, with the first error a
  // chip's work threw, if any; at once when none is running.
  morvane::Result<void> wait();

 private:
  explicit ChipCrew(Work work) : work_(std::move(work)) {}
  void worker(std::size_t chip) noexcept;
  void stop() noexcept;

  Work work_;
  std::vector<std::thread> threads_;
  std::atomic<uint64_t> generation_{0};
  std::atomic<std::size_t> pending_{0};
  std::atomic<bool> stopping_{false};
  std::atomic<bool> failed_{false};
  bool running_ = false;
  std::string error_;  // written by the first failing worker before failed_ is raised
};

}  // namespace render
