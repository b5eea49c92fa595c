// Test support for the store: a recording image backend that stands in for the packer, the
// image builder and the live engine, and a fixture that starts every test from an empty store.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sidcore/store/lib.h"

namespace lib_testing {

struct Build {
  std::string first_name;  // names[0] of the song packed: tells the songs apart
  std::size_t patterns = 0;
  lib::BuildOptions options;
  int slots_held = 0;  // store slots held by the thread while the build ran
};

struct Image : lib::BuiltImage {
  std::string first_name;
};

// Records every build and publication; refuses where `refuse` says so.
class Recorder : public lib::ImageBackend {
 public:
  lib::EngineInputs inputs;
  std::function<std::optional<std::string>(const lib::BuildOptions&)> refuse;
  bool material = false;
  std::vector<Build> builds;
  std::vector<std::string> published;
  std::vector<std::function<void()>> jobs;
  std::vector<std::pair<bool, bool>> replaced;

  lib::EngineInputs engine() override { return inputs; }
  lib::BuildOutcome build(const Song& song, const lib::BuildOptions& options) override {
    std::string name = song.names.empty() ? std::string() : song.names[0];
    builds.push_back({name, song.pool.size(), options, slot_watch::counts.held});
    lib::BuildOutcome out;
    if (refuse)
      if (auto r = refuse(options)) {
        out.refusal = *r;
        return out;
      }
    auto image = std::make_shared<Image>();
    image->first_name = name;
    image->data_pass_material = material;
    out.image = image;
    return out;
  }
  void image_published(const lib::BuiltImage& image) override {
    published.push_back(static_cast<const Image&>(image).first_name);
  }
  void song_replaced(bool chip_changed, bool cannot_play) override {
    replaced.emplace_back(chip_changed, cannot_play);
  }
  // Jobs are kept for the test to run: the republish holds PUBLISH_LOCK when it starts one.
  void start_job(std::function<void()> job) override { jobs.push_back(std::move(job)); }
};

// A new song whose first instrument name tells it apart.
inline Song named_song(const std::string& name) {
  Song s = Song::new_song();
  s.names[0] = name;
  return s;
}

inline std::string current_name() {
  return lib::with_song([](const Song* s) { return s ? s->names[0] : std::string("<none>"); });
}

inline std::string pending_name() {
  auto img = lib::PUBLISHED.pending_image.get().value_or(nullptr);
  return img ? static_cast<const Image&>(*img).first_name : std::string("<none>");
}

class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    lib::reset_store();
    recorder = std::make_shared<Recorder>();
    lib::set_image_backend(recorder);
    slot_watch::reset();
  }
  void TearDown() override {
    lib::set_image_backend(nullptr);
    lib::reset_store();
  }
  // Installs a song with a one-step history and clears what that did.
  void start(const std::string& name, const char* label = "Open") {
    lib::install_new(named_song(name), label);
    clear_marks();
  }
  void clear_marks() {
    recorder->builds.clear();
    recorder->published.clear();
    recorder->jobs.clear();
    lib::TRANSPORT_SHARED.song_edited = 0;
    lib::TRANSPORT_SHARED.image_ready = 0;
    lib::TRANSPORT_SHARED.image_stale = 0;
  }
  std::shared_ptr<Recorder> recorder;
};

}  // namespace lib_testing
