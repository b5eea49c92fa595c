// The Standard MIDI file's chunks and events. Every size comes from the file, so every read is
// checked against the chunk it lies in; nothing is allocated beyond what the file holds.
#include <cstring>

#include "sidcore/import/midi.h"

namespace import::midi {
namespace {

using morvane::fail;
using morvane::Result;

// A cursor over one chunk. It must never pass the end, since left() subtracts without sign and
// would wrap to a huge number.
struct Reader {
  std::span<const uint8_t> b;
  std::size_t at = 0;
  std::size_t left() const { return b.size() - at; }
};

std::string hex2(uint8_t v) {
  const char* d = "0123456789ABCDEF";
  return {d[v >> 4], d[v & 15]};
}

// Does no bounds check: the caller must know that four bytes follow at this offset.
uint32_t be32(std::span<const uint8_t> b, std::size_t at) {
  return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}

// A variable-length number of at most four bytes.
bool read_vlq(Reader& r, uint32_t& out) {
  out = 0;
  // Four groups of 7 bits reach at most 0x0FFFFFFF, so the result can't overflow. 81 48 gives 1 *
  // 128 + 72 = 200. A fourth byte that still has its top bit set is a failure.
  for (int i = 0; i < 4; ++i) {
    if (r.left() == 0) return false;
    const uint8_t c = r.b[r.at++];
    out = (out << 7) | (c & 0x7F);
    if (!(c & 0x80)) return true;
  }
  return false;
}

// Turns one track chunk into events, or fails at the first one that doesn't fit. Events of no
// interest are kept too, because their deltas move the time of those after them. The index serves
// the error text.
Result<std::vector<SmfEvent>> read_track(std::span<const uint8_t> data, std::size_t index) {
  const std::string where = " in track " + std::to_string(index + 1);
  Reader r{data, 0};
  std::vector<SmfEvent> events;
  // 0 means no status is in force.
  uint8_t running = 0;
  while (r.left() > 0) {
    SmfEvent e;
    if (!read_vlq(r, e.delta)) return fail("a delta time runs past the end of its chunk" + where);
    if (r.left() == 0) return fail("an event runs past the end of its chunk" + where);
    // Looked at without being consumed: a byte below 0x80 is already the first data byte of a
    // message that reuses the running status.
    uint8_t status = r.b[r.at];
    if (status & 0x80) {
      ++r.at;
    } else {
      if (running == 0) return fail("a data byte without a status byte" + where);
      status = running;
    }
    if (status == 0xFF) {
      if (r.left() < 1) return fail("a meta event runs past the end of its chunk" + where);
      const uint8_t type = r.b[r.at++];
      uint32_t len = 0;
      // The length must be checked before subspan, which requires it to fit in what is left.
      if (!read_vlq(r, len) || len > r.left()) return fail("a meta event runs past the end of its chunk" + where);
      const auto body = r.b.subspan(r.at, len);
      r.at += len;
      if (type == 0x2F) {
        events.push_back(e);  // end of track: its delta still counts
        // Leaves the loop, so bytes after the end event are ignored. A chunk that simply runs out
        // is accepted as well.
        break;
      }
      if (type == 0x03) {
        e.kind = EventKind::TrackName;
        e.text.assign(body.begin(), body.end());
      } else if (type == 0x51 && len >= 3) {
        e.kind = EventKind::Tempo;
        // High byte first: 07 A1 20 is 500000 microseconds a beat.
        e.value = uint32_t(body[0]) << 16 | uint32_t(body[1]) << 8 | body[2];
      } else if (type == 0x58 && len >= 2) {
        e.kind = EventKind::TimeSig;
        e.a = body[0];
        e.b = body[1];
      }
      // Other types, and tempo or meter bodies too short to use, land here with the kind unset.
      events.push_back(std::move(e));
      // Meta and system-exclusive events cancel running status, so the next event must bring its
      // own status byte.
      running = 0;
      continue;
    }
    if (status == 0xF0 || status == 0xF7) {
      uint32_t len = 0;
      if (!read_vlq(r, len) || len > r.left()) return fail("a system-exclusive block runs past the end of its chunk" + where);
      r.at += len;
      e.kind = EventKind::SysEx;
      events.push_back(std::move(e));
      running = 0;
      continue;
    }
    if (status >= 0xF0) return fail( "a system message byte $" + hex2(status) + " has no place in a file" + where);
    running = status;
    const uint8_t hi = status >> 4;
    // Program change and channel pressure carry one data byte, the other channel messages two.
    const std::size_t need = (hi == 0xC || hi == 0xD) ? 1 : 2;
    if (r.left() < need) return fail("a channel message runs past the end of its chunk" + where);
    // The mask keeps keys within 0 to 127, which read_parts relies on when it packs channel and
    // key into one number.
    const uint8_t d0 = r.b[r.at] & 0x7F;
    const uint8_t d1 = need == 2 ? r.b[r.at + 1] & 0x7F : 0;
    r.at += need;
    e.channel = status & 0x0F;
    e.a = d0;
    e.b = d1;
    switch (hi) {
      case 0x8: e.kind = EventKind::NoteOff; break;
      case 0x9: e.kind = EventKind::NoteOn; break;
      case 0xA: e.kind = EventKind::KeyPressure; break;
      case 0xB: e.kind = EventKind::Controller; break;
      case 0xC: e.kind = EventKind::Program; break;
      case 0xD: e.kind = EventKind::ChannelPressure; break;
      default:
        e.kind = EventKind::PitchBend;
        // Pitch bend sends its low 7 bits first; together they make 0 to 16383.
        e.value = uint32_t(d1) << 7 | d0;
        break;
    }
    events.push_back(std::move(e));
  }
  return events;
}

}  // namespace

Result<SmfFile> parse_smf(std::span<const uint8_t> bytes) {
  // Fourteen bytes cover all the fixed header reads below and keep size - 8 from wrapping.
  if (bytes.size() < 14 || std::memcmp(bytes.data(), "MThd", 4) != 0)
    return fail("the header chunk is cut short");
  const uint32_t hlen = be32(bytes, 4);
  if (hlen < 6) return fail("the header chunk is " + std::to_string(hlen) + " bytes, fewer than 6");
  if (hlen > bytes.size() - 8) return fail("the header chunk runs past the end of the file");
  SmfFile f;
  f.format = uint16_t(bytes[8] << 8 | bytes[9]);
  const uint16_t ntracks = uint16_t(bytes[10] << 8 | bytes[11]);
  const uint16_t division = uint16_t(bytes[12] << 8 | bytes[13]);
  f.timecode = (division & 0x8000) != 0;
  f.division = division & 0x7FFF;
  // Steps by the stated length, so a header longer than 6 bytes is passed over whole.
  std::size_t at = 8 + std::size_t(hlen);
  // Counts track chunks alone; chunks of other types are skipped by their length. On entry to each
  // round, at is no greater than the file size, which keeps the subtractions valid.
  while (f.tracks.size() < ntracks) {
    if (bytes.size() - at < 8)
      return fail("the header names " + std::to_string(ntracks) + " tracks, the file holds " +
                  std::to_string(f.tracks.size()));
    const uint32_t len = be32(bytes, at + 4);
    const bool track = std::memcmp(bytes.data() + at, "MTrk", 4) == 0;
    at += 8;
    if (len > bytes.size() - at)
      return fail(std::string(track ? "track " + std::to_string(f.tracks.size() + 1) : "a chunk") +
                  " is cut short: its chunk says " + std::to_string(len) + " bytes, the file holds " +
                  std::to_string(bytes.size() - at));
    if (track) {
      auto events = read_track(bytes.subspan(at, len), f.tracks.size());
      if (!events) return fail(events.error());
      f.tracks.push_back(std::move(*events));
    }
    at += len;
  }
  return f;
}

}  // namespace import::midi
