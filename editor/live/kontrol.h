// The transport buttons of the KOMPLETE KONTROL M32 and A25 keyboards, read as HID input reports:
// the device table, the decoding of a report into newly pressed buttons, the search that picks
// the keyboard to open, and the queue of button codes that the UI thread runs once a frame.
// The HID calls themselves live in the device layer (hid/kontrol_hid.h); everything here is
// plain code over bytes, so it is tested with recorded reports.
//
// Threads: KontrolButtonQueue is any thread; kontrol_read_report and KontrolSearch belong to the
// reader's thread; the rest is any thread (pure).
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace live {

// Button codes, as queued.
enum KontrolCode : uint8_t { KontrolPlay = 0, KontrolStop = 1, KontrolRec = 2, KontrolLoop = 3, KontrolMetro = 4 };

// One button of a keyboard: the report byte it lives in (the report id is byte 0), its code,
// and the bit that is set in that byte while it is held.
struct KontrolButton {
  uint16_t byte = 0;
  uint8_t code = 0;
  uint8_t mask = 0;
};

struct KontrolModel {
  std::string_view product_name;
  std::span<const KontrolButton> buttons;
  uint16_t product_id = 0;
};

constexpr uint16_t kKontrolVendor = 0x17CC;  // Native Instruments

// The supported keyboards, M32 first.
std::span<const KontrolModel> kontrol_models();
// The keyboard with this product id; none for any other.
const KontrolModel* kontrol_model(uint16_t product_id);
// The action kind a button code runs (Play / Pause, Stop, Record, Loop, Metronome); none for a
// code outside the table.
std::optional<uint8_t> kontrol_action_kind(uint8_t code);

// The codes of the buttons pressed in `report` that were not pressed in `previous`, in the
// model's button order. An empty previous report (just opened) counts every held button.
std::vector<uint8_t> kontrol_new_presses(const KontrolModel& model, std::span<const uint8_t> previous,
                                         std::span<const uint8_t> report);

// The button codes waiting for the UI thread, oldest first.
class KontrolButtonQueue {
 public:
  void append(std::span<const uint8_t> codes);
  // Moves the whole list out, leaving it empty.
  std::vector<uint8_t> take();

 private:
  std::mutex mutex_;
  std::vector<uint8_t> codes_;
};

std::vector<uint8_t> take_kontrol_actions(KontrolButtonQueue& q);

// An open keyboard as the reader sees it: its model and the last report with id 1.
struct KontrolReader {
  const KontrolModel* model = nullptr;
  std::vector<uint8_t> previous;  // empty right after opening
};

// One read of the open keyboard (`report` empty for a read that timed out): a report with id 1
// becomes the previous report, and its newly pressed buttons go onto the queue. True when
// something was queued (the caller then asks the window for a frame).
bool kontrol_read_report(KontrolReader& r, std::span<const uint8_t> report, KontrolButtonQueue& q);

// One HID device of the vendor as the library lists it.
struct KontrolDevice {
  uint16_t vendor_id = kKontrolVendor;
  uint16_t product_id = 0;
  std::optional<std::string> product;  // the device's product string, when it gives one as text
};

// The product ids already reported, kept for the life of the reader so each is said once.
struct KontrolSearch {
  std::vector<uint16_t> unsupported;
  std::vector<uint16_t> failing;
};

// One pass over the listed devices, in their order: says (through `say`, one line each with its
// newline) what is not supported or does not open, the first time for each product id, and tries
// the supported ones with `open` (which gives the library's error text on failure) until one
// opens. Gives the index of the opened device; none when none opened.
std::optional<std::size_t> kontrol_search(KontrolSearch& s, std::span<const KontrolDevice> devices,
                                          const std::function<std::optional<std::string>(std::size_t)>& open,
                                          const std::function<void(const std::string&)>& say);

// The reader's lines.
std::string kontrol_no_access_line(std::string_view error);
std::string kontrol_opened_line(const KontrolModel& m);
std::string kontrol_let_go_line(const KontrolModel& m);

}  // namespace live
