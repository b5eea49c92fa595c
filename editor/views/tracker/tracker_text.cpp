/*
 * Turns the raw bytes of a tracker step into the strings its cells show. step_cell_text decides
 * which cells are empty, names the note, and takes numbers from hex2 and the command from
 * mnemonic. Entry k of both kind tables belongs to kind k, so a new kind needs a line in each. No
 * state is kept between calls.
 */
#include "views/tracker/tracker_text.h"

#include <cstdio>

namespace tracker {

namespace {

constexpr std::array<std::string_view, 17> kMnemonics = {"---", "TMP", "VOL", "FLT", "MRK", "SWG",
                                                         "ADS", "CTO", "VBC", "AD.", "SR.", "FX.",
                                                         "RPT", "FRT", "VIB", "BND", "ARP"};
constexpr std::array<std::string_view, 17> kNames = {
    "(none)", "Tempo",        "Volume",          "Filter", "Mark",     "Swing",      "ADSR",
    "Cutoff", "Vibrato curve", "Attack/Decay", "Sustain/Release", "Effect", "Re-point", "Filter route",
    "Vibrato", "Pitch bend",  "Arpeggio"};
constexpr std::array<std::string_view, 12> kNoteNames = {"C-", "C#", "D-", "D#", "E-", "F-",
                                                         "F#", "G-", "G#", "A-", "A#", "B-"};
constexpr std::string_view kDot = "\xC2\xB7";  // a middle dot

std::string dots(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += kDot;
  return s;
}

}  // namespace

std::string hex2(uint8_t b) {
  char buf[4];
  std::snprintf(buf, sizeof buf, "%02X", b);
  return buf;
}

std::string_view mnemonic(uint8_t kind) { return kind < kMnemonics.size() ? kMnemonics[kind] : "???"; }
std::string_view command_name(uint8_t kind) { return kind < kNames.size() ? kNames[kind] : "???"; }

StepCellText step_cell_text(uint8_t n, uint8_t f, uint8_t i, uint8_t k, uint8_t p1, uint8_t p2) {
  StepCellText t;
  if (n != 0 && n != 96) {
    if (f & 0x80) t.superscript += "T";
    if (f & 0x10) t.superscript += "G";
    // Bits 1 to 3 as a digit: 0x86 gives (0x86 >> 1) & 7 = 3, which after the T of bit 7 reads
    // "T3".
    if (f & 0x0E) t.superscript += char('0' + ((f >> 1) & 7));
  }
  if (n == 0) t.note = (f & 0x80) ? "+++" : dots(3);
  else if (n == 96) t.note = "---";
  else t.note = std::string(kNoteNames[(n - 1) % 12]) + std::to_string((n - 1) / 12);
  t.instr = (i == 0 && (n == 0 || n == 96)) ? dots(2) : hex2(i);
  t.command = k == 0 ? dots(3) : std::string(mnemonic(k));
  t.p1 = k == 0 ? dots(2) : hex2(p1);
  t.p2 = k == 0 ? dots(2) : hex2(p2);
  t.note_mark = !(n == 0 && !(f & 0x80));
  t.has_command = k != 0;
  return t;
}

}  // namespace tracker
