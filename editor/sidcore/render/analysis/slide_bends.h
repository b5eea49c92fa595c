// The song's slides turned into bend dots: from one measured run of the song, for every place the
// song plays a slide's start step, the "BND" dots that would sound as the slide did (a start dot
// in place of its "FX.", an end dot where it stops) or the reason it stays as it was; each slide
// key (pattern, start step) then settled over all its places, and the edits that write a
// conversion into a copy of the song.
//
// Thread contract: pure functions on data the caller owns; any thread.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "sidcore/render/analysis/slides.h"
#include "sidcore/song/song.h"

namespace slides {

// What a converted place writes.
struct SlideConversion {
  std::vector<std::pair<std::size_t, LaneEvent>> lane_moves;  // (lane 0 to 3, event)
  bool has_end_dot = false;
  StepRef end_step;
  Command end_dot{};  // "BND", whole semitones (signed), 256ths
  std::optional<StepRef> runs_into;  // the slide whose "FX." on the end step stops this one
  uint32_t end_tick = 0;
  std::optional<StepRef> follows;  // the glide this slide continues on the same note
  std::optional<Command> start_cell;  // "BND" with the start pitch, or an empty cell on its note
  uint8_t on_its_note = 0;
  bool operator==(const SlideConversion&) const = default;
};

// One place where the song plays a slide's start step.
struct SlidePlace {
  uint64_t voice = 0;
  uint32_t tick = 0;
  uint8_t kind = 0;  // 0 up, 1 down, 2 tone portamento, 3 glide
  std::variant<Left, SlideConversion> outcome;
  const Left* left() const { return std::get_if<Left>(&outcome); }
  const SlideConversion* conversion() const { return std::get_if<SlideConversion>(&outcome); }
};

// A slide key's fate: converted, or left with the reason.
struct SlideFate {
  std::optional<Left> left;
  bool converted() const { return !left.has_value(); }
  bool operator==(const SlideFate&) const = default;
};

using SlidePlaces = std::map<StepRef, std::vector<SlidePlace>>;
using SlideFates = std::map<StepRef, SlideFate>;

struct SlideBends {
  SlidePlaces places;
  SlideFates fates;
  OtherPlaces end_conflicts;  // (slide key, end step) to where the song plays it without arriving
};

// The reasons a slide stays as it was.
inline constexpr const char* kNoNoteBefore = "no note before it";
inline constexpr const char* kOnTiedOrGliding = "on a tied or gliding note's step";
inline constexpr const char* kGlideOnItsNote = "it follows a glide on its note, which a point after it would replace";
inline constexpr const char* kFollowsLeftPortamento = "it follows a portamento that is left as it was";
inline constexpr const char* kFollowsLeftGlide = "it follows a glide that is left as it was";
inline constexpr const char* kLaneStops = "its voice's automation lane stops it";
inline constexpr const char* kRunsIntoTie = "runs into a tie";
inline constexpr const char* kRunsIntoVibrato = "runs into a Vibrato command";
inline constexpr const char* kStillSliding = "it is still sliding when the song ends";
inline constexpr const char* kAnotherCommand = "the step it ends on holds another command";
inline constexpr const char* kPastFirstPass = "it ends past the song's first pass";
inline constexpr const char* kDoesNotMove = "it does not move";
inline constexpr const char* kWraps = "it wraps the frequency register";
inline constexpr const char* kHalfRegister = "it slides across half the frequency register";
inline constexpr const char* kRunsIntoLeft = "it runs into a portamento that is left";
inline constexpr const char* kNotMeasured = "it was not measured where this clip plays it";
// A note whose pitch lies past the song's note table (notes 96 to 127) has no frequency to fit.
inline constexpr const char* kPastNoteTable = "its note lies past the note table";

// Every slide of the song from a run: `first` each played tick's first frame, `freqs` the three
// voices' frequency registers a frame.
SlideBends slides_to_bends(const Song& song, const std::unordered_map<uint32_t, std::size_t>& first,
                           const std::vector<std::array<uint32_t, 3>>& freqs);

// A key settled over its places (at least one) and the end conflicts.
SlideFate fate_of(const StepRef& key, const std::vector<SlidePlace>& places, const OtherPlaces& end_conflicts);

// The reason a converted key inherits from the slides its first place is linked to, or none.
std::optional<std::pair<StepRef, std::string>> inherited_reason(const SlideFates& fates, const StepRef& key,
                                                                const SlidePlace& first);

// The end frequency's "BND" value (256ths of a semitone) from the reference note: the nearest
// of 801 candidates around the estimate, the smaller magnitude, then the lower value, on ties.
int32_t fit_bend_value(const std::vector<uint32_t>& table, int32_t top_note, uint8_t note, uint32_t freq);

// ---- Edits ----------------------------------------------------------------------------------

// A dot the clip editor draws for a converted slide.
struct DotMark {
  StepRef key;
  StepRef dot;
  Command cell{};
  bool operator==(const DotMark&) const = default;
};

// A key's line of the conversion report.
struct SlideReport {
  StepRef key;
  uint64_t voice = 0;
  uint32_t tick = 0;
  uint8_t kind = 0;
  std::optional<Left> left;  // the key's reason when its fate is left
  uint32_t end_tick = 0;     // the first place's end tick when converted
  bool operator==(const SlideReport&) const = default;
};

using SlideEdit = std::pair<StepRef, SlideConversion>;

// The end and start dots of the converted slides (glides aside); an end mark wins a shared cell.
std::vector<DotMark> clip_slides(const SlideBends& bends);
// The key's first place's conversion when the key is converted; none otherwise.
std::optional<SlideEdit> converted_dots(const SlideBends& bends, const StepRef& key);
// The key's report line; none when the key has no place.
std::optional<SlideReport> fate_and_place(const SlideBends& bends, const StepRef& key);

struct SlideStart {
  StepRef key;
  uint32_t tick = 0;
};
// A copy of the song with the clicked slide (on `voice`, at each start's tick) and every slide
// chained to it converted, or the refusal, which leaves the song as it was.
std::variant<Song, Left> convert_at(const SlideBends& bends, const Song& song, uint64_t voice,
                                    const std::vector<SlideStart>& starts);
// A copy of the song with the keys and the slides chained to them converted where their fate
// allows, and the report of every key reached, in key order.
std::pair<Song, std::vector<SlideReport>> convert_slides(const SlideBends& bends, const Song& song,
                                                         const std::vector<StepRef>& keys);
// Writes conversions (sorted by key) into the song.
void apply_slide_edits(Song& song, const std::vector<SlideEdit>& edits);

// The debug form: Left with why, at and others.
std::ostream& operator<<(std::ostream& os, const Left& left);
void PrintTo(const Left& left, std::ostream* os);

}  // namespace slides
