// The render's chip threads: one worker a chip beyond the first, woken once a frame to clock its
// chip through the frame the player just played, while the render's own thread clocks chip 0.
// The chips are independent, so the frame's outputs are the same bytes as on one thread.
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

  // Worker thread: `chips` - 1 threads for chips 1 and up; a failed start is a refusal and
  // leaves no thread running.
  static morvane::Result<std::unique_ptr<ChipCrew>> start(std::size_t chips, Work work);
  ChipCrew(const ChipCrew&) = delete;
  ChipCrew& operator=(const ChipCrew&) = delete;
  ~ChipCrew();

  // Render thread: work(0) here and work(k) on chip k's thread; returns when every chip is
  // through, with the first error a chip's work threw, if any.
  morvane::Result<void> run();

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
  std::string error_;  // written by the first failing worker before failed_ is raised
};

}  // namespace render
