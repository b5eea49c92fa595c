// The lists of what fills each capped table.
#include "caps_page_fill.h"

#include <algorithm>
#include <cmath>

#include "page_widgets.h"

#include "sidcore/pack3/capacity_report.h"

#include "mapping/texts.h"

namespace pages {

namespace {

// Only the low eight bits survive the mask: 0x1A gives "1A", and 256 gives "00".
std::string hex_byte(unsigned v) { return strf("%02X", v & 0xFFu); }

// An empty link marks text that opens nothing, such as a comma between two names.
FillSegment plain(std::string text) { return {std::move(text), std::nullopt}; }

// The slot picks the lane the instrument opens on. Voice and clip keep their zero defaults, which
// counts because FillLink's equality compares those fields too.
FillLink instrument_link(uint8_t n, uint8_t slot) {
  FillLink l;
  l.kind = FillLink::Kind::Instrument;
  l.instrument = n;
  l.slot = slot;
  return l;
}

// The pointers lead into table.details, so the table must outlive the result and its details must
// not be changed meanwhile. Details without a placement are passed over; a table that has none
// gives an empty list.
std::vector<const pack3::PlacementRow*> spans_of(const pack3::CapacityEntry& table) {
  std::vector<const pack3::PlacementRow*> out;
  for (const pack3::CapacityDetail& d : table.details)
    if (d.placement) out.push_back(&*d.placement);
  return out;
}

// The lane slot whose programs fill a program table.
uint8_t table_slot(const std::string& name) {
  // A name that matches none of these tests falls through to slot 3, the filter lane. Both vibrato
  // pages are filled from the same lane, so they share slot 4.
  if (name == "wave") return 1;
  if (name == "pulse") return 2;
  if (name == "vib" || name == "vib page 2") return 4;
  if (name == "arp") return 5;
  return 3;
}

// past_cap holds the start of the span that contains the first row past the cap, not that row's
// number, so equality is enough. With a cap of 255 and a span over rows 101 to 300, it is 101.
// Without a value no span is marked.
bool past(const pack3::PlacementRow& s, std::optional<uint64_t> past_cap) {
  return past_cap && *past_cap == s.start;
}

// A row of the span: its start, length and whether it holds the first row past the cap.
FillRow span_row(const pack3::PlacementRow& s, std::optional<uint64_t> past_cap) {
  // Segments, reasons and the command stay empty here; each caller fills the ones its table shows.
  FillRow r;
  r.start = s.start;
  r.len = s.length;
  r.past_cap = past(s, past_cap);
  return r;
}

// Goes from the instrument to its lane number, then to the lane in the song. An instrument above
// 63 or a lane number past the song's lanes gives null, so callers test the pointer first. The
// slot is used as an index unchecked; the calls here pass 0 or 1.
const Lane* lane_of(const Song& song, uint64_t instrument, std::size_t slot) {
  if (instrument > 63) return nullptr;
  const uint16_t n = song.instr_lanes[instrument][slot];
  return n < song.lanes.size() ? &song.lanes[n] : nullptr;
}

// Compares lanes by content, so two instruments count as alike even when they point at different
// lane numbers. The len field takes no part in the comparison.
bool alike(const Lane& a, const Lane& b) {
  return a.start == b.start && a.end == b.end && a.repeat == b.repeat && a.speed == b.speed &&
         a.data == b.data && a.fixed == b.fixed;
}

}  // namespace

std::string instrument_label(const Song& song, uint64_t instrument) {
  std::string out = hex_byte(unsigned(instrument));
  // The size test comes first because an owner number may lie past the end of the names; such an
  // instrument shows its number alone.
  if (instrument < song.names.size() && !song.names[instrument].empty()) out += " " + song.names[instrument];
  return out;
}

std::string tempo_text(uint8_t frames, uint16_t swing) {
  std::string out = strf("%u frames a tick", unsigned(frames));
  // The word holds the first operand in its low byte and the second in its high byte: 0x2010
  // splits into 10 and 20. The limit 8192 is 32 x 256, the same bound command_row_text applies to
  // p2.
  if (swing >= 8192)
    out += ", swung " + app::command_value_text(CMD_SWG, uint8_t(swing & 0xFF), uint8_t(swing >> 8));
  return out;
}

std::string command_row_text(uint8_t kind, uint8_t p1, uint8_t p2) {
  // Runs before the mnemonic is looked up, so command_mnemonic is asked here only for kinds up to
  // CMD_ARP.
  if (kind > CMD_ARP) return "???";
  if (kind == CMD_NONE) return "---";
  const std::string m = command_mnemonic(kind);
  std::string out;
  // Kinds listed here print both operands; the rest print p1 alone. Two commands of such a kind
  // that differ only in p2 therefore read the same, and command_rows counts them as one text.
  switch (kind) {
    case CMD_FLT:
    case CMD_SWG:
    case CMD_ADS:
    case CMD_VBC:
    case CMD_FX:
    case CMD_RPT:
    case CMD_VIB:
    case CMD_BND:
      out = m + " " + hex_byte(p1) + " " + hex_byte(p2);
      break;
    default:
      out = m + " " + hex_byte(p1);
      break;
  }
  // Only these kinds carry a readable value in brackets. A swing whose high byte is below 32 is
  // flat: operands 10 05 make the word 0x0510, or 1296, which is under 8192.
  if (kind == CMD_FLT || kind == CMD_VIB || kind == CMD_BND || (kind == CMD_SWG && p2 >= 32))
    out += " (" + app::command_value_text(kind, p1, p2) + ")";
  else if (kind == CMD_SWG)
    out += " (plays flat)";
  return out;
}

// Equal places are found by comparing finished texts, so whatever is written into the text decides
// what merges. The entries keep the order in which they first appear, and a merged entry keeps the
// link of its first place.
std::vector<FillSegment> caps_where_list(const Song& song, const std::vector<pack3::RowPlace>& places) {
  struct Entry {
    std::string text;
    std::optional<FillLink> link;
    std::size_t count = 1;
  };
  std::vector<Entry> entries;
  for (const pack3::RowPlace& p : places) {
    Entry e;
    // The tests run left to right so that the arrangement is indexed only with a voice below 3,
    // and the clip list only with an index inside it. A place that fails one of them is described
    // as a gap.
    const bool placed = p.voice < 3 && p.clip_index && *p.clip_index < song.arrangement[p.voice].size();
    if (placed) {
      const ClipInst& c = song.arrangement[p.voice][*p.clip_index];
      e.text = strf("V%u %s", unsigned(p.voice) + 1, hex_byte(c.seq).c_str());
      if (!c.name.empty()) e.text += ": " + c.name;
      FillLink l;
      l.kind = FillLink::Kind::Clip;
      l.voice = p.voice;
      l.clip = *p.clip_index;
      e.link = l;
    } else {
      // Voices count from 0 in the data and from 1 on screen. The tick is part of the text, so
      // gaps at different ticks stay separate.
      e.text = strf("V%u gap at tick %u", unsigned(p.voice) + 1, unsigned(p.tick));
    }
    // Added before the search below, so a clip's automation lane never merges with the clip's own
    // places.
    if (p.source == 1) e.text += " (automation)";
    auto same =
        std::find_if(entries.begin(), entries.end(), [&](const Entry& x) { return x.text == e.text; });
    if (same != entries.end())
      ++same->count;
    else
      entries.push_back(std::move(e));
  }
  std::vector<FillSegment> out;
  for (const Entry& e : entries) {
    if (!out.empty()) out.push_back(plain(", "));
    // The count joins the linked text, so "V1 0A: Bass x3" is one clickable piece, while the comma
    // before it is a segment of its own without a link.
    out.push_back({e.count == 1 ? e.text : strf("%s x%zu", e.text.c_str(), e.count), e.link});
  }
  return out;
}

// Builds up to two independent sentences: one naming an instrument that shares just one of the two
// lanes, and one on how long the merged program is. The span's first owner stands for all its
// owners.
std::vector<FillSegment> wave_share_reason(const Song& song, const pack3::PlacementRow& span,
                                           const std::vector<const pack3::PlacementRow*>& spans) {
  std::vector<FillSegment> out;
  // A program placed by a command has no owner, and front() below needs one.
  if (span.owners.empty()) return out;
  const uint8_t o = span.owners.front();
  const Lane* P = lane_of(song, o, 0);
  const Lane* W = lane_of(song, o, 1);
  // The first owner of another placement whose waveform or pitch lane alone is alike.
  for (const pack3::PlacementRow* s : spans) {
    // The start identifies a span, so this leaves out the span being explained.
    if (s->start == span.start) continue;
    bool done = false;
    for (uint8_t a : s->owners) {
      const Lane* ap = lane_of(song, a, 0);
      const Lane* aw = lane_of(song, a, 1);
      // A match needs exactly one lane alike; the other must differ or be absent on either side.
      // If instruments 00 and 01 use waveform lane 2 but pitch lanes 1 and 3 with different data,
      // wave_match holds. With both lanes alike neither flag is set and the search goes on.
      const bool wave_match = aw && W && alike(*aw, *W) && (!ap || !P || !alike(*ap, *P));
      const bool pitch_match = !wave_match && ap && P && alike(*ap, *P) && (!aw || !W || !alike(*aw, *W));
      if (!wave_match && !pitch_match) continue;
      // The two links go to different instruments: the first opens the alike lane of the
      // instrument found, the second the differing lane of this span's owner.
      const uint8_t same = wave_match ? 1 : 0, other = wave_match ? 0 : 1;
      out.push_back(plain(strf("The %s lane of ", wave_match ? "waveform" : "pitch")));
      out.push_back({instrument_label(song, a), instrument_link(a, same)});
      out.push_back(plain(" under another "));
      out.push_back({wave_match ? "pitch lane" : "waveform lane", instrument_link(o, other)});
      out.push_back(plain(wave_match ? " (an arpeggio variant). " : ". "));
      done = true;
      break;
    }
    // The break above leaves only the owners' loop; this one ends the search, so at most one such
    // sentence is written.
    if (done) break;
  }
  // The sentence appears only if the merged program is longer than both lanes. Lanes of 13 and 20
  // steps over 260 rows qualify, while the same lanes over 20 rows do not, as 20 is not more than
  // 20.
  if (P && W && P->len != 0 && W->len != 0 && span.length > std::max(P->len, W->len)) {
    out.push_back({strf("%u pitch steps", unsigned(P->len)), instrument_link(o, 0)});
    out.push_back(plain(" against "));
    out.push_back({strf("%u waveform steps", unsigned(W->len)), instrument_link(o, 1)});
    out.push_back(plain(strf(" merge over %llu rows.", (unsigned long long)span.length)));
  }
  return out;
}

// Keeps the order of the spans it is given; caps_fill_list has already sorted them biggest first.
std::vector<FillRow> program_rows(const Song& song, const pack3::CapacityEntry& table,
                                  const std::vector<const pack3::PlacementRow*>& spans, uint8_t slot,
                                  std::optional<uint64_t> past_cap) {
  std::vector<FillRow> out;
  for (const pack3::PlacementRow* s : spans) {
    FillRow r = span_row(*s, past_cap);
    for (uint8_t owner : s->owners) {
      if (!r.segments.empty()) r.segments.push_back(plain(", "));
      r.segments.push_back({instrument_label(song, owner), instrument_link(owner, slot)});
    }
    if (s->owners.empty()) r.segments.push_back(plain("placed by a command"));
    // The divisor is at least 1, so a table reporting no used rows cannot cause a division by
    // zero. A program of 200 rows in a table using 300 is 66.7, shown as 67%.
    const double share = double(s->length) * 100.0 / double(std::max<uint64_t>(table.used, 1));
    // The range includes its last row: start 101 and length 200 give 101-300.
    const std::string range =
        strf("%llu-%llu", (unsigned long long)s->start, (unsigned long long)(s->start + s->length - 1));
    // Fixed widths keep the columns lined up from row to row.
    r.text = strf("%4llu %9s %3.0f%%  ", (unsigned long long)s->length, range.c_str(), std::round(share));
    // Takes the whole span list, since the reason is found by comparing this program with the
    // others.
    if (table.name == "wave") r.reasons = wave_share_reason(song, *s, spans);
    out.push_back(std::move(r));
  }
  return out;
}

// For this table a span's start is shown as the sequence's number, and its size in bytes comes
// from extra, not from length.
std::vector<FillRow> sequence_rows(const Song& song, const std::vector<const pack3::PlacementRow*>& spans,
                                   std::optional<uint64_t> past_cap) {
  std::vector<FillRow> out;
  for (const pack3::PlacementRow* s : spans) {
    FillRow r = span_row(*s, past_cap);
    r.text = strf("%4llu %4llu bytes  ", (unsigned long long)s->start, (unsigned long long)s->extra);
    r.segments = caps_where_list(song, s->places);
    out.push_back(std::move(r));
  }
  return out;
}

std::vector<FillRow> command_rows(const Song& song, const std::vector<const pack3::PlacementRow*>& spans,
                                  std::optional<uint64_t> past_cap) {
  std::vector<FillRow> out;
  for (const pack3::PlacementRow* s : spans) {
    std::vector<std::string> texts;
    for (const pack3::RowPlace& p : s->places) {
      // A place without a cell comes from a pitch bend. Texts are kept once each, in order of
      // first appearance, so the front one belongs to the first place.
      std::string t = p.cell ? command_row_text(p.cell->kind, p.cell->p1, p.cell->p2) : "a pitch bend's line";
      if (std::find(texts.begin(), texts.end(), t) == texts.end()) texts.push_back(std::move(t));
    }
    RowCommand c;
    // Two distinct texts on one row read as the first "and 1 like it"; repeats of the same text do
    // not raise that number.
    c.text = texts.empty()       ? "used nowhere"
             : texts.size() == 1 ? texts.front()
                                 : strf("%s and %zu like it", texts.front().c_str(), texts.size() - 1);
    // The sort keys come from the first place alone. A row with no places, or whose first place
    // has no cell, goes to group 1 with an empty mnemonic and zero operands.
    if (!s->places.empty() && s->places.front().cell) {
      const PatternCommand& first = *s->places.front().cell;
      c.group = 0;
      c.mnemonic = command_mnemonic(first.kind);
      c.p1 = first.p1;
      c.p2 = first.p2;
    } else {
      c.group = 1;
    }
    // Counts places, not distinct texts, so a command played twice the same way has 2 uses.
    c.uses = s->places.size();
    FillRow r = span_row(*s, past_cap);
    r.command = std::move(c);
    r.segments = caps_where_list(song, s->places);
    out.push_back(std::move(r));
  }
  return out;
}

std::vector<FillRow> orderlist_rows(const Song& song, const pack3::CapacityEntry& table,
                                    const std::vector<const pack3::PlacementRow*>& spans) {
  std::vector<FillRow> out;
  for (const pack3::PlacementRow* s : spans) {
    const uint64_t n = s->places.size();
    // An orderlist takes n bytes for its sequences, two for each transpose change and two at the
    // end. With 9 bytes and 3 sequences that leaves (9 - 3 - 2) / 2 = 2 changes. The test first
    // keeps the unsigned subtraction from wrapping when the length is below n + 2.
    const uint64_t t = s->length < n + 2 ? 0 : (s->length - n - 2) / 2;
    FillRow r;
    r.segments.push_back(plain(
        strf("%llu sequences, %llu transpose changes: ", (unsigned long long)n, (unsigned long long)t)));
    for (FillSegment& seg : caps_where_list(song, s->places)) r.segments.push_back(std::move(seg));
    r.text = strf("V%llu %4llu bytes  ", (unsigned long long)s->start + 1, (unsigned long long)s->length);
    r.start = s->start;
    r.len = s->length;
    // The cap applies to each voice by itself, so each length is compared with it directly and
    // several voices can be marked at once.
    r.past_cap = table.cap < s->length;
    out.push_back(std::move(r));
  }
  return out;
}

// Takes the first span for the song's own tempo, so the spans must arrive in the table's order and
// not sorted by size.
std::vector<FillRow> swing_program_rows(const Song& song,
                                        const std::vector<const pack3::PlacementRow*>& spans,
                                        std::optional<uint64_t> past_cap) {
  std::vector<FillRow> out;
  for (std::size_t i = 0; i < spans.size(); ++i) {
    const pack3::PlacementRow& s = *spans[i];
    std::string text;
    if (i == 0) {
      text = tempo_text(song.params.speed, song.params.swing);
    } else if (!s.places.empty() && s.places.front().cell) {
      const PatternCommand& c = *s.places.front().cell;
      // TMP replaces the frames and keeps the song's swing; the other branch keeps the song's
      // speed and rebuilds the swing word. Operands 10 20 give 16 + 256 x 32 = 8208.
      if (c.kind == CMD_TMP)
        text = tempo_text(c.p1, song.params.swing) + ", TMP " + hex_byte(c.p1);
      else
        text = tempo_text(song.params.speed, uint16_t(c.p1 + 256 * c.p2)) + ", " + command_mnemonic(c.kind) +
               " " + hex_byte(c.p1) + " " + hex_byte(c.p2);
    }
    FillRow r = span_row(s, past_cap);
    r.segments.push_back(plain(text + ": "));
    if (i == 0) {
      // A default FillLink already has the kind SongTempo.
      r.segments.push_back({"the song's own tempo", FillLink{}});
      if (!s.places.empty()) r.segments.push_back(plain(", "));
    }
    for (FillSegment& seg : caps_where_list(song, s.places)) r.segments.push_back(std::move(seg));
    r.text = strf("%3llu-%-3llu ", (unsigned long long)s.start, (unsigned long long)(s.start + s.length - 1));
    out.push_back(std::move(r));
  }
  return out;
}

namespace {

// The title and hover text of each table that lists where the song plays what fills it.
struct ListWords {
  // Compared with the table's name for an exact match.
  const char* name;
  const char* title;
  const char* help;
};
// Every name except the last needs its own branch in caps_fill_list; a name without one would be
// handled by the final else as an orderlist.
constexpr ListWords kListWords[] = {
    {"swing", "The swing programs",
     "Four bytes for every distinct tempo the song plays: its own, set in Song settings, and each "
     "TEMPO or SWING a clip or an automation lane plays."},
    {"commands", "The command rows",
     "One row for every distinct command the song plays: a row used a hundred times costs one row, as"
     " a row used once does. A heading sorts by its column, Command by the command and then its "
     "operands. A clip opens in the clip editor."},
    {"sequences", "The sequences",
     "A sequence for every piece of a clip as its voice plays it, stored once however often it plays:"
     " a clip played twice the same way is one sequence, and played under other automation or bends "
     "it is another. A clip opens in the clip editor."},
    {"orderlist", "The orderlists",
     "A byte for every sequence a voice plays, two for every change of transpose and two at the end; "
     "each voice's orderlist has the cap of its own."},
};
// Shared by all tables whose names are not in kListWords.
constexpr const char* kProgramHelp =
    "Biggest first. A program is stored ONCE however many instruments play it, so a row listing "
    "several is one shared program and shortening it frees its rows once. A name opens that "
    "instrument on the lane that fills this table.";

}  // namespace

// Finds the span past the cap, then picks the row builder by the table's name. The tables in
// kListWords return before the sort, so they keep the report's order; the others are treated as
// program tables.
FillList caps_fill_list(const Song& song, const pack3::CapacityEntry& table) {
  std::optional<uint64_t> past_cap;
  // The first row past the cap is cap + 1, row 256 for a cap of 255. Soft tables, tables within
  // their cap and a row that lies in no span leave past_cap empty, and then no row is marked
  // through it.
  if (!table.soft && table.used > table.cap)
    if (const pack3::PlacementRow* s = pack3::cost_span_at(table, table.cap + 1)) past_cap = s->start;
  std::vector<const pack3::PlacementRow*> spans = spans_of(table);
  for (const ListWords& w : kListWords) {
    if (table.name != w.name) continue;
    FillList f{w.title, w.help, {}};
    if (table.name == "swing")
      f.rows = swing_program_rows(song, spans, past_cap);
    else if (table.name == "commands")
      f.rows = command_rows(song, spans, past_cap);
    else if (table.name == "sequences")
      f.rows = sequence_rows(song, spans, past_cap);
    else
      f.rows = orderlist_rows(song, table, spans);
    return f;
  }
  // A program table: longer first, of equal length the smaller start first.
  std::stable_sort(spans.begin(), spans.end(),
                   [](const pack3::PlacementRow* a, const pack3::PlacementRow* b) {
                     // Lengths 100, 200 and 100 starting at 1, 101 and 301 come out as 101, 1,
                     // 301.
                     return a->length != b->length ? a->length > b->length : a->start < b->start;
                   });
  return {"What fills `" + table.name + "`", kProgramHelp,
          program_rows(song, table, spans, table_slot(table.name), past_cap)};
}

bool command_row_before(const FillRow& a, const FillRow& b, uint8_t column, bool reversed) {
  // Swapping the arguments also reverses the tie-break by start, and equal rows still compare
  // false both ways, as a sort requires. Inverting the result would make equal rows each come
  // before the other.
  if (reversed) return command_row_before(b, a, column, false);
  // A row without a command compares as a default one: group 0, empty mnemonic, no uses.
  const RowCommand none;
  const RowCommand& x = a.command ? *a.command : none;
  const RowCommand& y = b.command ? *b.command : none;
  if (column == 1) {
    // The group is compared first so that pitch bend lines and unused rows follow the commands;
    // their empty mnemonic would otherwise put them in front.
    if (x.group != y.group) return x.group < y.group;
    if (x.mnemonic != y.mnemonic) return x.mnemonic < y.mnemonic;
    if (x.p1 != y.p1) return x.p1 < y.p1;
    if (x.p2 != y.p2) return x.p2 < y.p2;
  } else if (column == 2 && x.uses != y.uses) {
    return x.uses < y.uses;
  }
  // Settles column 0 and any tie in the other columns.
  return a.start < b.start;
}

}  // namespace pages
