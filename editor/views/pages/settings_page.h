// The settings pages' frame (rows on the left; on the right the page's manual section that
// follows the row under the pointer, or on the Song settings page the Player options), their
// kit of rows, and the Song settings page, whose every change is one "song settings" step.
//
//   each frame, in the middle panel's Song settings tab:
//       pages::draw_settings_tab(st, env, rect, pages::SettingsPage::Song)
//   env.draw_help is the App's call of help::draw_settings_help with the page's manual text,
//   the marked entry (env gets `mark`, `scroll_to_mark`); env.help_on is editor.txt's
//   settings_help; env.now the input clock in seconds. A click on the header's Help switch
//   flips st.help_on_changed for the App to store.
//
// Thread contract: UI thread.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "sidcore/files/records.h"

#include "deckwork/interact.h"
#include "deckwork/kit.h"
#include "deckwork/theme.h"

namespace pages {

enum class SettingsPage : uint8_t { Song = 0, Export = 1, Editor = 2, Audio = 3, Midi = 4 };

struct SettingsRow {
  std::string label;
  float top = 0, bottom = 0;
};

struct SettingsRows {
  std::vector<SettingsRow> rows;
  std::size_t closed = 0;
  // Draws a row's label and registers its band.
  void push_label(std::string_view text);
  // The bands of the rows added since the last close end at the next row's top, the last at `bottom`.
  void close(float bottom);
};

struct PageHelpFollow {
  std::optional<std::string> shown, candidate;
  double since = 0;
  bool settled = false, just_settled = false;
  // One frame of the rule: the row under the pointer settles after 0.15 s of rest.
  void follow(const SettingsRows& rows, ImVec2 pointer, float left, float right, bool button_down, double now);
};

struct HelpColumn {
  std::string_view manual_page;  // "settings.md"
  std::optional<std::string_view> mark;
  bool scroll_to_mark = false;
};

struct SettingsEnv {
  const deckwork::Theme& theme;
  bool help_on = false;
  double now = 0;
  std::function<void(const HelpColumn&)> draw_help;  // the App's help column; may be empty
  std::optional<std::filesystem::path> song_file;    // the open song's file, when it has one
  // The Editor, Audio and MIDI pages' body, which the Preferences window draws; it registers the
  // rows the help follows.
  std::function<void(SettingsRows&)> body = {};
  // Opens a manual page ("preferences.md") in the help window; may be empty.
  std::function<void(std::string_view manual_page)> open_manual = {};
};

struct SettingsPageState {
  PageHelpFollow follow;
  std::optional<std::string> hr_adsr_text;
  std::optional<std::string> layout_refusal;  // the Export page's "Not changed: " reason
  bool help_on_changed = false;
  bool pending_tuning_step = false;  // a Tuning drag owes its undo step
  // The Export page: its five field buffers, the song file it saw last, the estimate's cache.
  std::array<std::string, 5> export_buffers;
  std::optional<std::filesystem::path> seen_song_path;
  bool seen_song_once = false;
  std::optional<std::tuple<uint32_t, bool, std::optional<uint16_t>, std::optional<uint8_t>>> estimate_key;
  std::string estimate;
  // What the last frame drew, for tests and screenshots.
  std::vector<std::string> lines;
  std::vector<std::pair<std::string, ImRect>> controls;
  SettingsRows drawn_rows;
  float left_width = 0;       // the rows' column as last drawn
  bool right_shown = false;   // a right column (help or Player options) was drawn
  ImRect manual_link;         // the link to the manual that had no room beside the page, if drawn
  bool close_clicked = false; // the tab's X was clicked in the last frame
};

// The Help switch of a page header, laid out right to left in `rect` (the switch, then "Help");
// whether it was clicked (the caller turns the help over). Nothing when it does not fit.
bool help_switch(const ImRect& rect, bool on, const deckwork::Theme& theme, ImRect* drawn = nullptr);
// The tab's header, the packer's refusal line and the page (Song settings: page 0).
void draw_settings_tab(SettingsPageState& st, const SettingsEnv& env, const ImRect& rect, SettingsPage page);
// The page in two columns, its help following the pointer.
void draw_settings_page(SettingsPageState& st, const SettingsEnv& env, const ImRect& rect, SettingsPage page);
// The Song settings page body.
void draw_song_settings(SettingsPageState& st, const SettingsEnv& env, SettingsRows& rows);
// The Player options page body.
void draw_player_options(SettingsPageState& st, const SettingsEnv& env, SettingsRows& rows);
// The Export page body: the PSID header texts, where it loads, the packing scheme.
void draw_export_page(SettingsPageState& st, const SettingsEnv& env, SettingsRows& rows);

// ---- Pieces, for the tests ---------------------------------------------------------------

// "steps" count and step values of a swing word.
std::pair<uint8_t, std::array<uint8_t, 4>> unpack_swing(uint16_t swing);
uint16_t pack_swing(uint8_t count, const std::array<uint8_t, 4>& steps);
// One text per step: the tempo plus the step's frames.
std::vector<std::string> swing_tick_lengths(uint8_t speed, const std::array<uint8_t, 4>& steps, uint8_t count);
// (number, prefix, suffix) of a count-in.
std::string count_in_text(uint8_t count);
// The song edit of the page: the whole Params replaced, generated curves refit, republished.
void set_song_params(std::string_view label, const Params& params);

}  // namespace pages
