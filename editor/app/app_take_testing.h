// For tests of takes in the real App: a take begun on V1 from the song's start, ended again with
// Record and the arming put back, and the take logs a config folder holds.
#pragma once

#include "app/app_testing.h"
#include "app/hosts/header_host.h"
#include "app/parts/take_part.h"

#include "sidcore/store/lib.h"
#include "sidcore/store/lib_engine.h"

#include "ui/keys.h"
#include "views/timeline/timeline.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <system_error>
#include <vector>

namespace app::testing {

// Arms V1 and switches Record on; the song plays from the start until a take runs.
inline void start_take_on_v1(Driver& d) {
  run_action(d.app(), keys::kind::RecArm, 0, 0);
  run_action(d.app(), keys::kind::Record, 0, 0);
  d.frames(2);
  ASSERT_TRUE(d.app().transport.record) << "Record is on";
  ASSERT_EQ(headers(d.app()).record_armed, 1);
  lib::seek(0);
  run_action(d.app(), keys::kind::Play, 0, 0);
  // The playhead from the start, where the take begins: the seek may still wait for the
  // callback, which may not have seen the earlier test's stop yet either.
  ASSERT_TRUE(d.frames_until([&] { return d.app().transport.playhead < 4; })) << "the playhead is back at the start";
  ASSERT_TRUE(d.frames_until([&] { return take_voices(d.app()) == 1; })) << "a take runs on V1";
}

// Stops, then puts Record and the armed voice back as they were.
inline void stop_take_on_v1(Driver& d) {
  run_action(d.app(), keys::kind::Stop, 0, 0);
  ASSERT_TRUE(d.frames_until([&] { return take_voices(d.app()) == 0 && lib::transport_state() != lib::PlayState::playing; }));
  if (d.app().transport.record) run_action(d.app(), keys::kind::Record, 0, 0);
  if (headers(d.app()).record_armed & 1) run_action(d.app(), keys::kind::RecArm, 0, 0);
  d.frames(2);
}

// The laps of the heard playhead over a loop, counted as it goes back.
class LapWatch {
 public:
  explicit LapWatch(Driver& d) : d_(d) {}
  // Frames until lap `want_lap` (0 the first) has reached `step`, or a later lap has begun.
  bool reach(int want_lap, double step) {
    return d_.frames_until([&] {
      const double p = d_.app().transport.playhead;
      if (p + 4 < prev_) ++lap_;
      prev_ = p;
      return lap_ > want_lap || (lap_ == want_lap && p >= step);
    });
  }
  int lap() const { return lap_; }

 private:
  Driver& d_;
  int lap_ = 0;
  double prev_ = 0;
};

// The take logs written in a config folder's takes folder (none before the first).
inline std::vector<std::filesystem::path> take_logs(const std::filesystem::path& config_dir) {
  std::vector<std::filesystem::path> out;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(config_dir / "takes", ec)) out.push_back(e.path());
  return out;
}

}  // namespace app::testing
