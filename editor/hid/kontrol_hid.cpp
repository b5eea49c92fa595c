// The KONTROL reader's thread over hidapi.
#include "hid/kontrol_hid.h"

#include "sidcore/base/utf8.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#if defined(MORVANE_HIDAPI)
#include <hidapi/hidapi.h>
#include <pthread.h>
#endif

namespace hid {

namespace {

// The queue the reader fills and the repaint request: the latest spawn's.
struct KontrolTarget {
  // Guards both fields below, so the reader never pairs one spawn's queue with another's wake.
  std::mutex mutex;
  std::shared_ptr<live::KontrolButtonQueue> queue;
  std::function<void()> wake;
};

KontrolTarget& kontrol_target() {
  static KontrolTarget* t = new KontrolTarget;  // the detached thread may outlive static destruction
  return *t;
}

#if defined(MORVANE_HIDAPI)
void kontrol_say(const std::string& line) { std::fputs(line.c_str(), stderr); }

// A wide string from the library as UTF-8 (what is no code point is left out).
std::string kontrol_utf8(const wchar_t* w) {
  std::string out;
  if (!w) return out;
  for (; *w; ++w)
    if (const auto c = static_cast<uint32_t>(*w); c <= 0x10FFFF) morvane::append_utf8(out, char32_t(c));
  return out;
}

std::string kontrol_error(hid_device* d) {
  std::string e = kontrol_utf8(hid_error(d));
  return e.empty() ? "unknown error" : e;
}

// Copies the target under the lock but decodes and wakes after releasing it, so wake may itself
// call spawn_kontrol without deadlock. The shared pointer keeps the queue alive if a new spawn
// replaces it meanwhile.
void kontrol_deliver(std::span<const uint8_t> codes, live::KontrolReader& reader) {
  std::shared_ptr<live::KontrolButtonQueue> q;
  std::function<void()> wake;
  {
    KontrolTarget& t = kontrol_target();
    const std::lock_guard lock(t.mutex);
    q = t.queue;
    wake = t.wake;
  }
  if (q && live::kontrol_read_report(reader, codes, *q) && wake) wake();
}

// A failed hid_init ends the thread for good, since spawn_kontrol starts it only once. Otherwise
// it loops forever between searching and reading.
void kontrol_thread() {
  if (hid_init() != 0) {
    kontrol_say(live::kontrol_no_access_line(kontrol_error(nullptr)));
    return;
  }
  live::KontrolSearch search;
  for (;;) {
    // Parallel lists: the index the search hands back picks the same entry in both.
    struct Listed {
      std::vector<live::KontrolDevice> devices;
      std::vector<std::string> paths;
    } listed;
    // Product id 0 matches every product of the vendor.
    if (hid_device_info* all = hid_enumerate(live::kKontrolVendor, 0)) {
      for (hid_device_info* i = all; i; i = i->next) {
        live::KontrolDevice d{i->vendor_id, i->product_id, std::nullopt};
        if (i->product_string && *i->product_string) d.product = kontrol_utf8(i->product_string);
        listed.devices.push_back(std::move(d));
        // A missing path still adds an empty entry, which keeps the two lists aligned.
        listed.paths.emplace_back(i->path ? i->path : "");
      }
      hid_free_enumeration(all);
    }
    hid_device* device = nullptr;
    const auto opened = live::kontrol_search(
        search, listed.devices,
        [&](std::size_t i) -> std::optional<std::string> {
          // Returning nullopt reports success, and the handle stays in device for the read loop
          // below.
          device = hid_open_path(listed.paths[i].c_str());
          if (device) return std::nullopt;
          return kontrol_error(nullptr);
        },
        &kontrol_say);
    if (opened && device) {
      // Made anew for each opened device, so no button state carries over from an earlier
      // connection.
      live::KontrolReader reader{live::kontrol_model(listed.devices[*opened].product_id), {}};
      kontrol_say(live::kontrol_opened_line(*reader.model));
      std::array<uint8_t, 64> buf{};
      for (;;) {
        // Zero means 500 ms passed without a report, and an empty span is then delivered. A
        // negative result, as after unplugging, leaves the loop so the device is closed and
        // searched for again.
        const int n = hid_read_timeout(device, buf.data(), buf.size(), 500);
        if (n < 0) break;
        kontrol_deliver(std::span<const uint8_t>(buf.data(), std::size_t(n)), reader);
      }
      kontrol_say(live::kontrol_let_go_line(*reader.model));
      hid_close(device);
    }
    std::this_thread::sleep_for(std::chrono::seconds(2));
  }
}
#endif

}  // namespace

std::shared_ptr<live::KontrolButtonQueue> spawn_kontrol(std::function<void()> wake) {
  auto q = std::make_shared<live::KontrolButtonQueue>();
  {
    KontrolTarget& t = kontrol_target();
    const std::lock_guard lock(t.mutex);
    // Set before the thread can start, so the reader's first report already has a target.
    t.queue = q;
    t.wake = std::move(wake);
  }
#if defined(MORVANE_HIDAPI)
  static std::once_flag started;
  std::call_once(started, [] {
    // Caught inside the callable, so call_once counts the attempt as done and later spawns do not
    // retry.
    try {
      std::thread th(&kontrol_thread);
      pthread_setname_np(th.native_handle(), "kontrol");
      th.detach();
    } catch (const std::system_error&) {
      // No thread: nothing ever fills the queue.
    }
  });
#endif
  return q;
}

}  // namespace hid
