// What the App benchmarks share: a window host that asks for nothing, and one App for the
// process in a window-less toolkit context, never destroyed (the engine it starts runs to the
// program's end).
#pragma once

#include "app/app.h"

#include "sidcore/store/engine_start.h"
#include "sidcore/store/image_backend.h"
#include "sidcore/store/lib.h"

#include "deckwork/kit.h"

#include <ctime>
#include <memory>
#include <string>

namespace app_bench {

class NoWindow final : public app::WindowHost {
 public:
  void set_title(const std::string&) override {}
  bool close_requested() const override { return false; }
  void cancel_close() override {}
  void close() override {}
};

struct BenchApp {
  deckwork::FontCache fonts;
  std::unique_ptr<deckwork::Ui> ui;
  NoWindow host;
  std::unique_ptr<app::App> app;
  BenchApp() {
    fonts.rebuild();
    ui = std::make_unique<deckwork::Ui>(fonts);
    lib::install_image_backend();
    lib::set_silent(true);
    app::App::Options o;
    o.splash = false;
    app = app::App::create(o);
  }
};

inline double cpu_seconds(clockid_t clock) {
  timespec ts{};
  clock_gettime(clock, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

}  // namespace app_bench
