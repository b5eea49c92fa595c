// One page of the window's layout (`ViewState`), its text form in editor.txt, its title, and
// the selection snapshot that undo and redo put back.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace app {

// The middle panel's pages; kNoTab for none.
enum Tab : uint8_t {
  kTabClip = 0, kTabInstrument = 1, kTabLive = 2, kTabClipList = 3, kTabSettings = 4,
  kTabCapacity = 5, kTabExport = 6, kTabImport = 7,
};
inline constexpr uint8_t kNoTab = 255;
inline constexpr int kTabCount = 8;

enum class EditorMode : uint8_t { Tracker = 0, Daw = 1 };

struct ViewState {
  std::optional<uint8_t> max;    // maximised scope, voice 0 to 2
  std::optional<float> zoom;     // timeline zoom; +inf fitted; none when not stored
  EditorMode view = EditorMode::Daw;
  std::array<bool, 4> auto_rows{};
  float rows = 56;               // row height / row scale; +inf fills the room
  float divide = 0.5f;
  std::optional<std::array<bool, 2>> clipfit;
  std::array<uint8_t, 6> panels{0, 1, 2, 3, 4, 5};
  uint8_t column_break = 6;
  bool scopes = true, signal = false, frames = false, framesform = false;
  bool fill = false, fill_timeline = false;
  bool side_by_side = false;
  uint8_t tab = kNoTab, beside = kNoTab;
  uint8_t folds = 0;             // seven bits
  uint8_t lane = 1;              // 0 pitch ... 5 arp

  bool operator==(const ViewState&) const = default;

  // The base with the page text read onto it; never fails.
  static ViewState from_page_text(std::string_view text, const ViewState& base);
  std::string to_page_text() const;
};

// The default view and the three shipped pages (slots 0 to 2).
ViewState default_view();
std::array<std::optional<ViewState>, 10> shipped_pages();

// "Tracker", "Song", "Clip editor", "Instrument: Waveform", "empty | Clip list", "Scope V2".
std::string page_title(const ViewState& v);
std::string tab_title(uint8_t tab, uint8_t lane);

// Whether the page on screen matches a stored page (a page without zoom or clip fit
// matches any).
bool page_matches(const ViewState& stored, const ViewState& shown);

// The editor.txt key of page slot i: 1 to 9, and 0 for slot 9.
int page_key_number(int slot);

// The clip editor's selection: the open clip and the piano roll's three lists of picked ids.
struct NoteSelection {
  std::optional<uint64_t> clip;
  std::array<std::vector<uint64_t>, 3> picks;
  bool operator==(const NoteSelection&) const = default;
};

}  // namespace app
