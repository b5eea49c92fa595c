// What fills the table picked on the Capacity page: a title, its hover text and one row for
// each span of the table (a program, a sequence, a command row, a voice's orderlist, a swing
// program), each with the links that open what it names. Built from the report's table and the
// song every frame; it changes nothing.
//
// Thread contract: UI thread, inside the song store's read.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sidcore/pack3/packed.h"
#include "sidcore/song/song.h"

namespace pages {

// What a name in a list opens.
struct FillLink {
  enum class Kind : uint8_t { Instrument, Clip, SongTempo };
  Kind kind = Kind::SongTempo;
  uint8_t instrument = 0;
  uint8_t slot = 0;  // LaneSlot: 0 pitch, 1 waveform, 2 pulse, 3 filter, 4 vibrato, 5 arp
  uint8_t voice = 0;
  uint32_t clip = 0;  // the clip's index in its voice's clip list
  bool operator==(const FillLink&) const = default;
};

struct FillSegment {
  std::string text;
  std::optional<FillLink> link;
  bool operator==(const FillSegment&) const = default;
};

// A command row's sort keys and its Command and Uses columns.
struct RowCommand {
  std::string text;
  std::string mnemonic;  // the first place's kind; empty for group 1
  uint8_t group = 0;     // 0 a command, 1 a pitch bend's line or no place
  uint8_t p1 = 0, p2 = 0;
  uint64_t uses = 0;
  bool operator==(const RowCommand&) const = default;
};

struct FillRow {
  std::string text;
  std::vector<FillSegment> segments;
  std::vector<FillSegment> reasons;  // the wave table's explanation, drawn dimmed
  std::optional<RowCommand> command;
  uint64_t start = 0, len = 0;
  bool past_cap = false;
  bool operator==(const FillRow&) const = default;
};

struct FillList {
  std::string title;
  std::string help;
  std::vector<FillRow> rows;
};

FillList caps_fill_list(const Song& song, const pack3::CapacityEntry& table);

// The rows of each kind of table, one per span in the order given.
std::vector<FillRow> program_rows(const Song& song, const pack3::CapacityEntry& table,
                                  const std::vector<const pack3::PlacementRow*>& spans, uint8_t slot,
                                  std::optional<uint64_t> past_cap);
std::vector<FillRow> sequence_rows(const Song& song, const std::vector<const pack3::PlacementRow*>& spans,
                                   std::optional<uint64_t> past_cap);
std::vector<FillRow> command_rows(const Song& song, const std::vector<const pack3::PlacementRow*>& spans,
                                  std::optional<uint64_t> past_cap);
std::vector<FillRow> orderlist_rows(const Song& song, const pack3::CapacityEntry& table,
                                    const std::vector<const pack3::PlacementRow*>& spans);
std::vector<FillRow> swing_program_rows(const Song& song,
                                        const std::vector<const pack3::PlacementRow*>& spans,
                                        std::optional<uint64_t> past_cap);
// Why a wave placement shares with no other and how long its merged program runs.
std::vector<FillSegment> wave_share_reason(const Song& song, const pack3::PlacementRow& span,
                                           const std::vector<const pack3::PlacementRow*>& spans);
// "V1 0A: Bass x3, V2 gap at tick 40 (automation)": where the places are, equal ones merged.
std::vector<FillSegment> caps_where_list(const Song& song, const std::vector<pack3::RowPlace>& places);
// A command as the Tracker prints it: "VOL 08", "FLT 02 40 (LP, 64)".
std::string command_row_text(uint8_t kind, uint8_t p1, uint8_t p2);
// "6 frames a tick", with ", swung ..." for a swing word of 8192 or more.
std::string tempo_text(uint8_t frames, uint16_t swing);
// "03 Bass", or "03" for an instrument without a name.
std::string instrument_label(const Song& song, uint64_t instrument);

// The command rows table's order: by Row (0), Command (1) or Uses (2), the whole comparison
// negated when reversed.
bool command_row_before(const FillRow& a, const FillRow& b, uint8_t column, bool reversed);

}  // namespace pages
