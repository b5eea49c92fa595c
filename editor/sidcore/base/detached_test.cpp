#include "sidcore/base/detached.h"
#include "sidcore/base/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace {

// A process that starts a job and returns from main at once: the job still finishes its work
// (here, writing a file after a pause) before the process is gone; several jobs alike.
TEST(DetachedJobs, TheExitWaitsForEveryJobStillRunning) {
  const std::filesystem::path dir = morvane_testing::make_temp_dir("morvane-detached-");
  ASSERT_FALSE(dir.empty());
  const std::filesystem::path done = dir / "done";
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    for (int i = 0; i < 3; ++i)
      morvane::start_detached("job", [done, i] {
        std::this_thread::sleep_for(std::chrono::milliseconds(150 + 50 * i));
        std::ofstream(done.string() + std::to_string(i)) << "written";
      });
    std::exit(0);  // the exit's own handlers run, as when main returns
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(std::filesystem::exists(done.string() + std::to_string(i))) << i;
  std::filesystem::remove_all(dir);
}

TEST(DetachedJobs, WaitReturnsOnceNoneRuns) {
  std::atomic<int> ran{0};
  for (int i = 0; i < 4; ++i)
    morvane::start_detached("job", [&ran] {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      ++ran;
    });
  morvane::wait_for_detached();
  EXPECT_EQ(ran.load(), 4);
  morvane::wait_for_detached();  // none running: at once
}

}  // namespace
