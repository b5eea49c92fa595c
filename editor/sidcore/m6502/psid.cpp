/*
 * Checks a PSID or RSID header and copies out the bytes behind it. The order of the checks
 * matters, since each one keeps later reads inside the file. A failed check returns a sentence and
 * no partial result.
 */
#include "sidcore/m6502/psid.h"

#include <string>
#include <string_view>

namespace cpu6502 {
namespace {

// The version-1 header is the shortest: its data starts at $76 at the earliest.
constexpr size_t kFieldsEnd = 14;
constexpr size_t kShortestHeader = 0x76;

// Header fields are big-endian. The caller must make sure that at + 1 lies inside the file.
uint16_t be16(std::span<const uint8_t> f, size_t at) {
  return static_cast<uint16_t>(f[at] << 8 | f[at + 1]);
}

}  // namespace

morvane::Result<PsidFile> load_psid(std::span<const uint8_t> file) {
  auto magic = file.size() >= 4 ? std::string_view(reinterpret_cast<const char*>(file.data()), 4)
                                : std::string_view();
  if (magic != "PSID" && magic != "RSID") return morvane::fail("not a PSID file");
  if (file.size() < kFieldsEnd)
    return morvane::fail("the PSID header is cut short: " + std::to_string(file.size()) +
                         " bytes, fewer than the 14 that hold its addresses");
  size_t offset = be16(file, 6);
  PsidFile out;
  out.load = be16(file, 8);
  out.init = be16(file, 10);
  out.play = be16(file, 12);
  if (offset < kShortestHeader)
    return morvane::fail("the PSID data offset " + std::to_string(offset) +
                         " lies inside the header");
  // An offset equal to the file size passes and gives empty data if the header names a load
  // address.
  if (offset > file.size())
    return morvane::fail("the PSID data offset " + std::to_string(offset) +
                         " lies past the end of the " + std::to_string(file.size()) +
                         "-byte file");
  if (out.load == 0) {
    // The offset is at most the file size here, so the subtraction cannot wrap.
    if (file.size() - offset < 2)
      return morvane::fail("the PSID data lacks the load address it should begin with");
    // Unlike the header, this address has its low byte first: 00 08 means $0800.
    out.load = static_cast<uint16_t>(file[offset] | file[offset + 1] << 8);
    offset += 2;
  }
  out.data.assign(file.begin() + static_cast<std::ptrdiff_t>(offset), file.end());
  return out;
}

}  // namespace cpu6502
