// The SID Factory II song file (.sf2): a C64 program whose memory image holds the driver's
// header blocks, its tables and the song's orderlists and sequences. Driver 11 only.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "sidcore/base/result.h"

namespace import::sf2 {

// The file's bytes from offset 2 seen as C64 memory from the load address on. Every read is
// checked: a byte outside the file is a refusal, never a read past the buffer.
struct Sf2Memory {
  std::span<const uint8_t> file;
  uint16_t load = 0;
  // The file offset of an address, or none when it lies outside the file.
  std::optional<std::size_t> offset(uint32_t address) const;
  std::optional<uint8_t> byte(uint32_t address) const;
  std::optional<uint16_t> word(uint32_t address) const;
};

struct Sf2Table {
  std::string name;
  uint16_t address = 0;
  uint16_t columns = 0;
  uint16_t rows = 0;
};

struct Sf2OrderEntry {
  int16_t transpose = 0;
  uint8_t sequence = 0;
  bool operator==(const Sf2OrderEntry&) const = default;
};

struct Sf2Orderlist {
  std::vector<Sf2OrderEntry> entries;
  uint8_t loop = 0;
  bool operator==(const Sf2Orderlist&) const = default;
};

struct Sf2File {
  std::vector<uint16_t> orderlist_pointers;
  std::vector<uint16_t> sequence_pointers;
  std::vector<Sf2Orderlist> orderlists;
  std::vector<uint8_t> used_sequences;
  std::vector<uint8_t> used_instruments;
  std::vector<uint32_t> song_tempo;
  std::vector<std::string> instrument_names;
  std::map<std::string, Sf2Table> tables;
  std::map<uint8_t, std::vector<uint8_t>> sequences;
  uint32_t speed = 6;
  uint32_t swing = 0;
  uint8_t driver_major = 11;
  uint8_t track_count = 0;
  uint8_t sequence_count = 0;
  std::optional<uint8_t> instruments_table_id;
};

morvane::Result<Sf2File> parse_sf2_blocks(std::span<const uint8_t> bytes);

// A name up to its zero byte: bytes 1-26 are the letters A-Z, the rest Latin-1. None when the
// name runs outside the file; `end` gets the zero byte's address.
std::optional<std::string> read_name(const Sf2Memory& mem, uint32_t address, uint32_t& end);
// Latin-1 bytes as UTF-8.
std::string read_latin1(std::span<const uint8_t> bytes);
std::vector<uint16_t> split_pointers(std::span<const uint8_t> low, std::span<const uint8_t> high);
// An orderlist's entries and loop index; none when it runs outside the file.
std::optional<Sf2Orderlist> parse_orderlist(const Sf2Memory& mem, uint16_t address);
// A sequence's bytes up to and including $7F, at most 401; none when it runs outside the file.
std::optional<std::vector<uint8_t>> read_sequence(const Sf2Memory& mem, uint16_t address);
// The swing word of a tempo program against a base, or none when it does not fit.
std::optional<uint32_t> swing_word(const std::vector<uint32_t>& program, uint32_t base);
// The mean rounded half to even, at least 1.
uint32_t mean_speed(const std::vector<uint32_t>& program);

}  // namespace import::sf2
