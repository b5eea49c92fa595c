// The undo history of the open song: at most 256 labelled whole-song steps, a cursor, the
// saved mark and the step before the last move (the target of flip).
//
// Thread contract: a history is a plain value with no locks of its own; its members run on the
// thread that holds it (any thread, one at a time). The store keeps the open song's history in
// its HISTORY slot and reaches it only under that slot's lock (the UI thread). The step id
// counter alone is shared, an atomic.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct Song;

namespace history {

inline constexpr std::size_t MAX_STEPS = 256;

// Step ids for the life of the process; 0 never names a step.
inline std::atomic<uint64_t> STEP_ID_COUNTER{1};
// Any thread: a new step id, never given before.
inline uint64_t next_step_id() { return STEP_ID_COUNTER.fetch_add(1); }

}  // namespace history

template <class S>
struct BasicHistoryStep {
  S song;
  std::string label;
};

// Invariant: steps, notes and ids have one length, 1 to 256; cursor, saved and previous lie
// below it. A step with a note (a key-binding change) holds the song of the step before it.
template <class S>
class BasicHistory {
 public:
  using Step = BasicHistoryStep<S>;

  // Holder's thread: a history of one step, saved.
  BasicHistory(S song, std::string label) {
    steps.push_back(Step{std::move(song), std::move(label)});
    notes.emplace_back();
    ids.push_back(history::next_step_id());
  }

  // Holder's thread: appends a step after the cursor, dropping the redo part, and makes it
  // current.
  void push(S song, std::string label, std::optional<std::string> note = std::nullopt) {
    if (saved && *saved > cursor) {
      std::size_t b = base_step(*saved);
      saved = b <= cursor ? std::optional<std::size_t>(b) : std::nullopt;
    }
    previous = cursor;
    auto keep = static_cast<std::ptrdiff_t>(cursor + 1);
    steps.erase(steps.begin() + keep, steps.end());
    notes.erase(notes.begin() + keep, notes.end());
    ids.erase(ids.begin() + keep, ids.end());
    steps.push_back(Step{std::move(song), std::move(label)});
    notes.push_back(std::move(note));
    ids.push_back(history::next_step_id());
    cursor = steps.size() - 1;
    ++moves;
    if (steps.size() > history::MAX_STEPS) drop_front(steps.size() - history::MAX_STEPS);
  }

  // Holder's thread: the nearest step at or before i without a note; step 0, and an index past
  // the end, are their own base.
  std::size_t base_step(std::size_t i) const {
    if (i == 0 || i >= notes.size()) return i;
    for (std::size_t j = i; j > 0; --j)
      if (!notes[j]) return j;
    return 0;
  }

  // Holder's thread: whether the current step's song differs from the saved one.
  bool unsaved() const { return !saved || base_step(*saved) != base_step(cursor); }

  // Holder's thread: moves the cursor to target when it qualifies; gives the target's song copy and whether the
  // song changes (the base steps differ), or none when the target does not qualify.
  struct Move {
    S song;
    bool song_changes;
  };
  std::optional<Move> move_to(std::optional<std::size_t> target) {
    if (!target || *target == cursor || *target >= steps.size()) return std::nullopt;
    std::size_t old = cursor;
    previous = old;
    cursor = *target;
    ++moves;
    return Move{steps[cursor].song, base_step(old) != base_step(cursor)};
  }
  // Holder's thread: the step undo and redo would move to, or none at either end.
  std::optional<std::size_t> undo_target() const {
    return cursor > 0 ? std::optional<std::size_t>(cursor - 1) : std::nullopt;
  }
  std::optional<std::size_t> redo_target() const {
    return cursor + 1 < steps.size() ? std::optional<std::size_t>(cursor + 1) : std::nullopt;
  }

  // Holder's thread: every step's label, oldest first.
  std::vector<std::string> labels() const {
    std::vector<std::string> out;
    out.reserve(steps.size());
    for (const Step& s : steps) out.push_back(s.label);
    return out;
  }

  std::optional<std::size_t> saved = 0;
  std::optional<std::size_t> previous;
  std::vector<Step> steps;
  std::vector<std::optional<std::string>> notes;
  std::vector<uint64_t> ids;
  std::size_t cursor = 0;
  uint64_t moves = 0;

 private:
  void drop_front(std::size_t d) {
    steps.erase(steps.begin(), steps.begin() + static_cast<std::ptrdiff_t>(d));
    notes.erase(notes.begin(), notes.begin() + static_cast<std::ptrdiff_t>(d));
    ids.erase(ids.begin(), ids.begin() + static_cast<std::ptrdiff_t>(d));
    cursor -= d;
    saved = shift_down(saved, d);
    previous = shift_down(previous, d);
  }
  static std::optional<std::size_t> shift_down(std::optional<std::size_t> i, std::size_t d) {
    if (!i || *i < d) return std::nullopt;
    return *i - d;
  }
};

using History = BasicHistory<Song>;
using HistoryStep = BasicHistoryStep<Song>;
