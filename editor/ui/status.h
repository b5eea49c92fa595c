// The status message: one code of a fixed table of 42 and one line of text, shown along the foot
// of the main window until it is dismissed, replaced or cleared by the success that ends it.
// UI thread only.
#pragma once

#include "deckwork/fonts.h"
#include "deckwork/interact.h"
#include "deckwork/theme.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace app {

enum class StatusCode : uint8_t {
  C01, C02, C03, C04, L01, L02, L03, L04, L05, V01, B02, B03, B04, B05, I01, I02, P01, T01, T02,
  T03, M01, R01, R02, R03, K01, K02, F01, F02, F03, F04, F05, F06, F07, F08, F09, F10, A01, A02,
  A03, D01, D02, N01,
};
inline constexpr std::size_t kStatusCodes = 42;

// The three letters ("C01").
std::string_view status_code_text(StatusCode code);
// The code's title, the heading of its entry on the error page ("Slot occupied").
std::string_view status_code_title(StatusCode code);
// A code by its three letters; none for any other text.
std::optional<StatusCode> status_code_from_text(std::string_view text);
// Codes the toolbar's raster box marks ERR: T02, T03, R02, R03, F01 to F10, N01.
bool is_error_code(StatusCode code);

struct StatusMessage {
  StatusCode code = StatusCode::C01;
  std::string text;  // one line, without the code
  bool operator==(const StatusMessage&) const = default;
};

// The one message the window shows (absent at start).
class Status {
 public:
  void set(StatusCode code, std::string text);
  void set(StatusCode code, std::string_view text) { set(code, std::string(text)); }
  void set(StatusCode code, const char* text) { set(code, std::string(text)); }
  void clear();
  // Clears only a message of this code (or of one of these codes).
  void clear_if(StatusCode code);
  void clear_if(std::initializer_list<StatusCode> codes);
  void clear_if(std::span<const StatusCode> codes);
  const std::optional<StatusMessage>& message() const { return msg_; }
  bool has(StatusCode code) const;
  explicit operator bool() const { return msg_.has_value(); }

 private:
  std::optional<StatusMessage> msg_;
};

// The codes whose message a success ends ("goes by itself"), for the callers' clear_if.
inline constexpr std::array<StatusCode, 3> kOpenFailures = {StatusCode::F01, StatusCode::F04,
                                                          StatusCode::F06};
inline constexpr std::array<StatusCode, 3> kExportFailures = {StatusCode::F03, StatusCode::F05,
                                                            StatusCode::F08};

// One CTO command whose offset pushes a filter-program jump out of range, as the pack lists it.
struct CutoffWrap {
  uint32_t tick = 0;
  uint8_t voice = 0;
  uint8_t instrument = 0;
  uint8_t cto = 0;
  uint8_t extra = 0;
  uint8_t jump = 0;
  uint8_t lands = 0;
  bool operator==(const CutoffWrap&) const = default;
};

// The C03 sentence for a list's first entry ("Voice 1, tick 96: CTO $0a takes instrument 0A's
// jump at $10 to $02 (2 more)."); empty for an empty list.
std::string cutoff_wrap_text(const std::vector<CutoffWrap>& wraps);
// Once a frame: when the list differs from `last`, it replaces `last` and, when not empty,
// raises C03. Gives whether C03 was raised.
bool note_cutoff_wraps(Status& status, std::vector<CutoffWrap>& last,
                       const std::vector<CutoffWrap>& now);

// ---- Painting -----------------------------------------------------------------------------------

// The length of the longest start of `text` (whole UTF-8 characters) no wider than `width`.
std::size_t fitting_prefix(std::string_view text, deckwork::FontId font, float width);
// Where the longest end of `text` (whole UTF-8 characters) no wider than `width` starts.
std::size_t fitting_suffix(std::string_view text, deckwork::FontId font, float width);

// Paints one status message (the red code badge, the text cut with "..." to fit) in `rect` and
// senses clicks on it under `id`; shows the hover text and the pointing hand itself. A failure's
// text that names its file first ("{path}: {reason}") loses the middle of the path instead, so
// that the reason stays in view.
deckwork::Response draw_status_code_line(const ImRect& rect, std::string_view id,
                                         StatusCode code, std::string_view text,
                                         const deckwork::Theme& theme);

// The bar's height, 20 times the UI scale.
float status_bar_height();

// What a click on the bar asked for.
struct StatusBarResult {
  bool dismissed = false;                // the x was clicked: the message is cleared
  std::optional<StatusCode> open_help;   // the line was clicked: cleared; open its help entry
};

// Paints the status bar along the bottom of `area` (the window's whole area) and handles its
// clicks: the x clears the message; a click on the line clears it and asks for its help entry
// (the App opens "errors.md" at that code).
StatusBarResult draw_status_bar(const ImRect& area, Status& status, const deckwork::Theme& theme);

}  // namespace app
