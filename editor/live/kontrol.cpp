// The KONTROL keyboards' buttons: device table, report decoding, the keyboard search.
#include "live/kontrol.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace live {

namespace {

// Both keyboards share one button map; its order is the order simultaneous presses are queued.
constexpr std::array<KontrolButton, 5> kKontrolButtons{{
    {1, KontrolLoop, 0x40},
    {1, KontrolMetro, 0x80},
    {2, KontrolPlay, 0x02},
    {2, KontrolRec, 0x04},
    {2, KontrolStop, 0x08},
}};

// kontrol_model hands out pointers into this table; as it is static, they stay valid for a
// reader's whole life.
constexpr std::array<KontrolModel, 2> kKontrolModels{{
    {"KOMPLETE KONTROL M32", kKontrolButtons, 0x1860},
    {"KOMPLETE KONTROL A25", kKontrolButtons, 0x1730},
}};

// Play / Pause, Stop, Record, Loop, Metronome, by button code.
constexpr std::array<uint8_t, 5> kKontrolKinds{18, 19, 20, 22, 21};

bool kontrol_listed(const std::vector<uint16_t>& ids, uint16_t id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// Four lower-case digits with leading zeros, so 0x0abc reads 0abc; the buffer of 8 leaves room for
// them and the ending null.
std::string kontrol_hex4(uint16_t v) {
  char b[8];
  std::snprintf(b, sizeof b, "%04x", unsigned(v));
  return b;
}

}  // namespace

std::span<const KontrolModel> kontrol_models() { return kKontrolModels; }

const KontrolModel* kontrol_model(uint16_t product_id) {
  for (const KontrolModel& m : kKontrolModels)
    if (m.product_id == product_id) return &m;
  return nullptr;
}

// The code is the table index: KontrolLoop, 3, gives 22 and KontrolMetro, 4, gives 21; 5 and above
// give none.
std::optional<uint8_t> kontrol_action_kind(uint8_t code) {
  if (code >= kKontrolKinds.size()) return std::nullopt;
  return kKontrolKinds[code];
}

// Compares each button's bit in the two reports. With byte 2 going from 0x02 to 0x0A, Play (0x02)
// was held already and just Stop (0x08) is returned; from 0x02 to 0x00 nothing is.
std::vector<uint8_t> kontrol_new_presses(const KontrolModel& model, std::span<const uint8_t> previous,
                                         std::span<const uint8_t> report) {
  std::vector<uint8_t> out;
  for (const KontrolButton& b : model.buttons) {
    // A report too short to hold the button's byte counts as the button being up.
    if (b.byte >= report.size() || !(report[b.byte] & b.mask)) continue;
    // The size and id checks come first, so a missing or different previous report counts as
    // nothing held and no byte is read out of range.
    const bool was_held = !previous.empty() && b.byte < previous.size() && previous[0] == 1 && (previous[b.byte] & b.mask);
    if (!was_held) out.push_back(b.code);
  }
  return out;
}

void KontrolButtonQueue::append(std::span<const uint8_t> codes) {
  const std::lock_guard lock(mutex_);
  codes_.insert(codes_.end(), codes.begin(), codes.end());
}

std::vector<uint8_t> KontrolButtonQueue::take() {
  std::vector<uint8_t> out;
  const std::lock_guard lock(mutex_);
  // Swapping under the lock keeps it short and gives each batch to one taker.
  out.swap(codes_);
  return out;
}

std::vector<uint8_t> take_kontrol_actions(KontrolButtonQueue& q) { return q.take(); }

bool kontrol_read_report(KontrolReader& r, std::span<const uint8_t> report, KontrolButtonQueue& q) {
  // Returns before previous is touched: otherwise a timed-out read would clear the held buttons
  // and the next report would press them again.
  if (!r.model || report.empty() || report[0] != 1) return false;
  const std::vector<uint8_t> batch = kontrol_new_presses(*r.model, r.previous, report);
  // Stored even when nothing is newly pressed, because a release must be remembered for the next
  // press to count.
  r.previous.assign(report.begin(), report.end());
  if (batch.empty()) return false;
  q.append(batch);
  return true;
}

std::optional<std::size_t> kontrol_search(KontrolSearch& s, std::span<const KontrolDevice> devices,
                                          const std::function<std::optional<std::string>(std::size_t)>& open,
                                          const std::function<void(const std::string&)>& say) {
  std::optional<std::size_t> opened;
  for (std::size_t i = 0; i < devices.size(); ++i) {
    const KontrolDevice& d = devices[i];
    const KontrolModel* m = kontrol_model(d.product_id);
    if (!m) {
      if (kontrol_listed(s.unsupported, d.product_id)) continue;
      say("kontrol: " + d.product.value_or("a Native Instruments device") + " (" + kontrol_hex4(d.vendor_id) + ":" +
          kontrol_hex4(d.product_id) + ") -- its buttons are not known yet\n");
      s.unsupported.push_back(d.product_id);
      continue;
    }
    // The loop goes on after a success, so unsupported devices further down are still reported,
    // but no second keyboard is opened.
    if (opened) continue;
    // A keyboard listed once per interface is tried entry by entry.
    if (const std::optional<std::string> error = open(i)) {
      if (!kontrol_listed(s.failing, d.product_id)) {
        say("kontrol: " + std::string(m->product_name) + " is there but cannot be opened (" + *error + ")\n");
        s.failing.push_back(d.product_id);
      }
      continue;
    }
    opened = i;
  }
  return opened;
}

std::string kontrol_no_access_line(std::string_view error) {
  return "kontrol: no HID access (" + std::string(error) + "), so a KONTROL keyboard's buttons do nothing\n";
}

std::string kontrol_opened_line(const KontrolModel& m) {
  return "kontrol: " + std::string(m.product_name) + " -- its Play, Stop, Rec, Loop and Metro drive the transport\n";
}

std::string kontrol_let_go_line(const KontrolModel& m) {
  return "kontrol: " + std::string(m.product_name) + " let go\n";
}

}  // namespace live
