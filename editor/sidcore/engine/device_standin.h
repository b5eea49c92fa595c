// A scripted output layer for tests of the core: devices the test lists, a default it moves,
// buffers it refuses or changes, streams it loses, and a data callback the test (or a thread of
// its own) pumps. No sound card is needed.
// Thread contract: the script is read and changed under its mutex, so a test may change it while
// the supervisor's thread opens streams; pump runs on whichever thread calls it.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "sidcore/engine/device.h"

namespace engine::testing {

struct Script {
  std::mutex m;
  std::vector<DeviceInfo> devices;
  std::optional<uint32_t> default_id;
  bool list_fails = false;
  std::optional<std::string> refuse_fixed;  // the error a fixed buffer size gets
  std::optional<std::string> refuse_build;  // the error every build gets
  std::optional<std::string> refuse_play;
  std::optional<uint32_t> grant_frames;     // the buffer size the layer gives instead
  std::vector<StreamRequest> opened;        // every request that built a stream
  int open_attempts = 0;
};

class ScriptedStream final : public OutputStream {
 public:
  ScriptedStream(std::shared_ptr<Script> script, DataCallback data, ErrorCallback error,
                 StreamRequest req, uint32_t frames)
      : script_(std::move(script)), data_(std::move(data)), error_(error), req_(req),
        frames_(frames) {}
  Result<void> start() override {
    std::lock_guard<std::mutex> lock(script_->m);
    if (script_->refuse_play) return morvane::fail(*script_->refuse_play);
    running_ = true;
    return {};
  }
  void stop() override { running_ = false; }
  bool running() override { return running_.load(); }
  uint32_t buffer_frames() override { return frames_; }

  // Fills one buffer of `frames` through the data callback (F32 streams).
  void pump(std::vector<float>& buffer, std::size_t frames) {
    buffer.assign(frames * req_.channels, 0.0f);
    data_(buffer.data(), buffer.size(), true, 0.01);
  }
  // The server went away: the stream stops, no error is reported.
  void vanish() { running_ = false; }
  void report(StreamErrorKind kind, std::string text) {
    if (error_) error_(StreamError{kind, std::move(text)});
  }
  const StreamRequest& request() const { return req_; }

 private:
  std::shared_ptr<Script> script_;
  DataCallback data_;
  ErrorCallback error_;
  StreamRequest req_;
  uint32_t frames_;
  std::atomic<bool> running_{false};
};

class ScriptedHost final : public OutputHost {
 public:
  explicit ScriptedHost(std::shared_ptr<Script> s) : script_(std::move(s)) {}
  Result<std::vector<DeviceInfo>> list() override {
    std::lock_guard<std::mutex> lock(script_->m);
    if (script_->list_fails) return morvane::fail("the devices cannot be listed");
    return script_->devices;
  }
  std::optional<uint32_t> default_output() override {
    std::lock_guard<std::mutex> lock(script_->m);
    return script_->default_id;
  }
  Result<std::unique_ptr<OutputStream>> open(uint32_t, const StreamRequest& req, DataCallback data,
                                             ErrorCallback error) override {
    std::lock_guard<std::mutex> lock(script_->m);
    ++script_->open_attempts;
    if (script_->refuse_build) return morvane::fail(*script_->refuse_build);
    if (req.fixed_frames && script_->refuse_fixed) return morvane::fail(*script_->refuse_fixed);
    script_->opened.push_back(req);
    const uint32_t frames = script_->grant_frames.value_or(req.fixed_frames.value_or(512));
    auto s = std::make_unique<ScriptedStream>(script_, std::move(data), error, req, frames);
    last = s.get();
    return std::unique_ptr<OutputStream>(std::move(s));
  }
  // The newest stream built (owned by whoever opened it).
  std::atomic<ScriptedStream*> last{nullptr};

 private:
  std::shared_ptr<Script> script_;
};

inline DeviceInfo device(uint32_t id, std::string name, uint32_t rate = 48'000,
                         std::vector<uint32_t> rates = {44'100, 48'000}) {
  DeviceInfo d;
  d.id = id;
  d.name = std::move(name);
  d.channels = 2;
  d.rate = rate;
  d.rates = std::move(rates);
  return d;
}

}  // namespace engine::testing
