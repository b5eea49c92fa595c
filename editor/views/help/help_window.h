// The help window: a second OS window beside the main one showing a page of the built-in manual
// or the results of a search, a navigation column (search field, Follow context, page list),
// and the rules that open, close and turn it to the page about the panel in front.
//
// The App owns one HelpState for the whole run (page, search, jumps and reading positions survive
// closing the window) and, each frame of the main window:
//   1. help::main_window_rules(state, open, last_context_page, help_key_pressed, context_page)
//      with context_page = help::context_page(...) of what is in front;
//   2. while it returns true, draws the help window (Shell::open_window "Morvane - Help",
//      1000 x 760) whose body calls help::viewport_body(ui, state, theme, input);
//   3. help::open_help_at / help::open_error_help for help links and status codes;
//   4. writes "help_follow 0" to editor.txt while state.follow is off.
// Locks: A jump, B search, C anchors, E viewer cache, always taken in the order B, C, E, A; the
// help window's frame holds B for the whole frame. (A width change is settled within the frame
// that sees it: the page is laid out whole before it is painted, so no frame is drawn twice.)
#pragma once

#include "help_page.h"
#include "help_pages.h"
#include "help_reading.h"
#include "help_search.h"
#include "markdown.h"

#include "deckwork/kit.h"
#include "deckwork/svg/svg_icon.h"
#include "deckwork/theme.h"

#include <array>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace help {

struct PendingJump {
  unsigned page = 0;
  unsigned section = 0;
  // 1 scroll the section into view on the next draw, then highlight it; 0 keep highlighting
  // it; 2 nothing pending.
  uint8_t state = 2;
};

// Where the help window's parts stood in its last frame (for tests and the App's driver).
struct BodyLayout {
  ImRect nav, content;
  float nav_width = 0, content_width = 0;
  std::array<ImRect, kPageCount> page_rows{};
  ImRect search_field;
  ImRect follow_switch;
  std::vector<ImRect> blocks;  // the page's block rectangles, on screen
  std::vector<ImRect> hits;    // the search hits' rows
};

struct HelpState {
  HelpState();

  unsigned page = 0;  // the page shown, 0 (Overview) at start
  std::mutex viewer_lock;  // E
  ViewerCache viewer_cache;
  std::mutex jump_lock;  // A
  PendingJump jump;
  std::mutex search_lock;  // B
  SearchState search;
  unsigned context_page = 0;  // written by the main window every frame
  std::mutex anchors_lock;  // C
  std::array<std::optional<ReadingAnchor>, kPageCount> anchors;
  bool close_requested = false;  // the help window wants to close; the main window clears it
  bool focus_search = false;     // the search field takes keyboard focus once
  bool focus_given = false;      // that focus is on its way to the field (no click of the user's)
  bool follow = true;            // the Follow context switch
  bool repaint_main = false;     // the help window asks the main window for a frame
  bool repaint_help = false;     // the main window asks the help window for a frame
  bool escape_frame = false;     // Escape was pressed in this frame of the help window
  deckwork::SvgIcon search_icon;
  std::array<float, kPageCount> scroll{};  // each page's scroll offset in its last frame
  float last_width = 0;                    // the content width of the last frame
  BodyLayout drawn;                        // where the parts stood in the last frame
  PageCache page_cache;                    // the last page laid out (under lock E)
};

// The built-in magnifying glass of the search field.
extern const char kSearchIconSvg[];

// ---- Settings -------------------------------------------------------------------------------------

// Follow context from the value of editor.txt's "help_follow" line (none: no line): only
// exactly "0" turns it off.
bool follow_from_setting(std::optional<std::string_view> value);
// The line editor.txt gets: "help_follow 0\n" while Follow context is off, else nothing.
std::string follow_setting_line(bool follow);

// ---- What is in front ------------------------------------------------------------------------------

enum class PrefsPage : uint8_t { None, Editor, Audio, Midi, Keys };
enum class MiddlePage : uint8_t { None, ClipEditor, ClipList, Instrument, LiveClips, SongSettings,
                                  Capacity, Export, Import, Other };

struct ContextInputs {
  PrefsPage prefs = PrefsPage::None;  // the Preferences window's page, when it is open
  bool tracker = false;               // the Tracker view is active (else the DAW view)
  MiddlePage middle = MiddlePage::None;  // the middle panel's page in front (its focused half)
  bool signal_path = false;           // the instrument page shows the signal path
  uint8_t tracker_column_kind = 0;    // 0 note, 1 instrument, others
};

// The manual page for what is in front of the user.
unsigned context_page(const ContextInputs& in);

// ---- Opening and following ---------------------------------------------------------------------------

// The main window's help rules for one frame (help key toggles; the context page is followed
// while the window is open and Follow context is on; a close request closes it). `open` and
// `last_context_page` are the App's. Gives whether the help window is to be drawn this frame.
bool main_window_rules(HelpState& s, bool& open, unsigned& last_context_page, bool help_key_pressed,
                       unsigned context_page_now);

// Opens the window at a page, at a section when given (which is then scrolled to and lit).
// Gives the context page it stored as the last one, so the next frame does not turn away.
unsigned open_help_at(HelpState& s, bool& open, unsigned& last_context_page, unsigned page,
                      std::optional<unsigned> section, unsigned context_page_now);
// Opens the Error messages page at the entry of a status code ("F04"); at the page's top when
// no entry has that code.
unsigned open_error_help(HelpState& s, bool& open, unsigned& last_context_page,
                         std::string_view code, unsigned context_page_now);
// Opens at a help link ("caps.md#command-rows-past-64"); false (nothing changes) when the link
// names no page or section.
bool open_help_link(HelpState& s, bool& open, unsigned& last_context_page, std::string_view link,
                    unsigned context_page_now);

// Opens at a view's help request (ui/requests.h HelpRequest: a page's file name and an anchor):
// on the Error messages page an anchor that is a status code opens its entry; otherwise
// "page#anchor", else the page alone. False when the page is unknown.
bool open_help_request(HelpState& s, bool& open, unsigned& last_context_page, std::string_view page,
                       std::string_view anchor, unsigned context_page_now);

// ---- Drawing ---------------------------------------------------------------------------------------

struct ViewportInput {
  bool close_button = false;  // the window's close button was used
  bool help_key = false;      // the help action's key was pressed in this window
};

// The style the help window draws with (Body 15.5, Monospace 13.5, Heading 25, each scaled).
MdStyle window_style(const deckwork::Theme& theme);

// One frame of the help window, inside its own toolkit context's frame: paints the ground,
// handles Escape, the close button and the help key, and draws the body in a 14-point margin.
void viewport_body(deckwork::Ui& ui, HelpState& s, const deckwork::Theme& theme,
                   const ViewportInput& input);

// The body: navigation column, separator, and the search results or page `page` (which a link,
// a hit or the page list may change). The caller holds the search lock.
void draw_window_body(const deckwork::Theme& theme, HelpState& s, SearchState& search, unsigned& page);

const BodyLayout& last_body_layout(const HelpState& s);

// ---- Help beside the settings pages ----------------------------------------------------------------

struct SettingsHelp {
  std::string_view markdown;               // the help page's text
  std::optional<std::string_view> mark;    // the "### " entry of the setting the user is at
  bool scroll_to_mark = false;
};
// Draws a help page beside a settings page's rows (inside the caller's scroll area): "## " as
// section headers, "### " as framed entries (the marked one lit and scrolled to), the rest as
// Markdown. A clicked hooked link lands in `link_slot` (the first one of a frame stays).
void draw_settings_help(const deckwork::Theme& theme, const SettingsHelp& in, ViewerCache& cache,
                        std::optional<std::string>& link_slot);

// Registers every key of the link index as a hook of `cache`.
void register_link_hooks(ViewerCache& cache);

}  // namespace help
