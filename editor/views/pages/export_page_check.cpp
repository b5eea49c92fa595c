// The .sid layout check of the Export page and the export window: the PSID file built under the
// edited settings, and a load address it does not fit at told with the addresses it fits at.
#include "export_page_check.h"

#include <algorithm>

#include "page_widgets.h"

#include "sidcore/pack3/psid/layout.h"
#include "sidcore/pack3/psid/psid_writer.h"
#include "sidcore/store/lib.h"

namespace pages {

namespace {

constexpr uint32_t kPsidHeader = 0x7C;
constexpr uint32_t kLowest = 0x0400;   // below: the zero page, the stack and the vectors
constexpr uint32_t kIoPage = 0xD000;   // a .sid's memory ends here
constexpr uint32_t kRomFrom = 0x9F01;  // an end from here to kRomTo leaves no free pages
constexpr uint32_t kRomTo = 0xBF00;    // that SID players take (they start in $A000-$BFFF)

uint32_t page_up(uint32_t a) { return (a + 0xFF) & ~uint32_t{0xFF}; }
uint32_t page_down(uint32_t a) { return a & ~uint32_t{0xFF}; }

// The PSID file at this load address, laid out as the page's estimate is: without the placement
// search, which costs seconds.
morvane::Result<ExportFootprint> footprint_at(const Song& song, const ExportSettings& s, uint32_t base) {
  pack3::export_::LayoutOptions o;
  o.base = uint16_t(base);
  o.zp = s.zp;
  o.compact = s.compact;
  auto psid = pack3::write_psid(song, "", "", "", o);
  if (!psid) return morvane::fail(psid.error());
  uint32_t low = base, high = base + uint32_t(psid->file.size()) - kPsidHeader - 2;
  if (auto regions = pack3::export_::work_regions(psid->layout.image))
    for (const pack3::export_::WorkRegion& r : *regions) {
      low = std::min(low, r.start);
      high = std::max(high, r.end);
    }
  return ExportFootprint{base - low, high - base};
}

// A stretch's ends moved inwards a page at a time until each takes the song (a layout padded to
// its page may come out a page longer near an end); none when no page of it does.
std::optional<LoadStretch> verified(const Song& song, const ExportSettings& s, LoadStretch st) {
  auto settle = [&](uint32_t& end, bool up) {
    for (int i = 0; i < 4 && st.first <= st.last; ++i) {
      if (footprint_at(song, s, end)) return true;
      end = up ? end + 0x100 : end - 0x100;
    }
    return false;
  };
  if (!settle(st.first, true) || !settle(st.last, false)) return std::nullopt;
  return st;
}

// Why the song does not fit at this load address, by its footprint; none when the footprint
// says it would (the refusal is then about something else).
std::optional<std::string> why_not_at(uint32_t base, const ExportFootprint& f) {
  const uint32_t end = base + f.above;  // the first address past everything it claims
  if (base < kLowest + f.below)
    return strf(
        "at load address $%04X the player would reach down into the zero page, the stack and the "
        "vectors ($0000-$03FF)",
        base);
  if (end > 0x10000) return strf("at load address $%04X the player and the song would end past $FFFF", base);
  if (end > kIoPage)
    return strf(
        "at load address $%04X the player and the song would end at $%04X, past $CFFF where the I/O "
        "begins",
        base, end - 1);
  if (end >= kRomFrom && end <= kRomTo)
    return strf(
        "at load address $%04X the player and the song would end at $%04X, and SID players refuse a .sid "
        "that ends in $9F00-$BEFF",
        base, end - 1);
  return std::nullopt;
}

}  // namespace

std::vector<LoadStretch> load_stretches(const ExportFootprint& f) {
  std::vector<LoadStretch> out;
  if (f.above > kIoPage) return out;
  const uint32_t first = page_up(kLowest + f.below), top = page_down(kIoPage - f.above);
  if (top < first) return out;
  // Ends up to kRomFrom - 1, then ends from kRomTo + 1 on.
  if (f.above <= kRomFrom - 1) {
    const uint32_t last = std::min(top, page_down(kRomFrom - 1 - f.above));
    if (last >= first) out.push_back({first, last});
  }
  const uint32_t after = std::max(first, f.above <= kRomTo + 1 ? page_up(kRomTo + 1 - f.above) : first);
  if (after <= top) out.push_back({after, top});
  return out;
}

std::string load_stretches_text(const std::vector<LoadStretch>& stretches) {
  std::string out;
  for (const LoadStretch& s : stretches) {
    if (!out.empty()) out += " or ";
    out += s.first == s.last ? strf("$%04X", s.first) : strf("$%04X-$%04X", s.first, s.last);
  }
  return out;
}

std::optional<std::string> export_layout_refusal(const ExportSettings& edited) {
  // A copy, so the layouts below do not hold the song's lock.
  const std::optional<Song> copy =
      lib::with_song([](const Song* s) { return s ? std::optional<Song>(*s) : std::nullopt; });
  if (!copy) return std::string("no song loaded");
  const Song* song = &*copy;
  {
    const uint32_t base = edited.base.value_or(0x0800);
    // Below $0400 and from $D000 on no song fits: those are not laid out, so the assembler's
    // words on addresses that wrap never reach the page.
    std::optional<std::string> refusal;
    if (base >= kLowest && base < kIoPage) {
      auto at = footprint_at(*song, edited, base);
      if (at) return std::nullopt;
      refusal = at.error();
    }
    // The song's footprint where it fits: at the preview's $0800, else at its own load address.
    std::optional<ExportFootprint> f;
    std::optional<uint32_t> reference;
    for (uint32_t ref : {uint32_t{0x0800}, page_down(song->export_.base.value_or(0x0800))}) {
      if (ref == base || (reference && ref == *reference)) continue;
      if (auto got = footprint_at(*song, edited, ref)) {
        f = *got;
        reference = ref;
        break;
      }
    }
    if (!f) {
      if (refusal) return refusal;
      return base < kLowest ? strf(
                                  "load address $%04X lies in the zero page, the stack and the vectors "
                                  "($0000-$03FF)",
                                  base)
                            : strf("load address $%04X lies past $CFFF, where the I/O begins", base);
    }
    const std::optional<std::string> why = why_not_at(base, *f);
    if (!why) return refusal;  // not a matter of where it loads
    std::vector<LoadStretch> stretches;
    for (const LoadStretch& st : load_stretches(*f))
      if (auto v = verified(*song, edited, st)) stretches.push_back(*v);
    if (stretches.empty()) return *why;
    return *why + " -- this song loads at " + load_stretches_text(stretches);
  }
}

}  // namespace pages
