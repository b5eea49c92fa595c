// The dialog host's windows through the real App: the New song dialog (its settings, what they
// come to, Create and Cancel, the unsaved-changes question), the About window and its pages,
// the bend-room warning before recording, and the popups' bodies and placing.
#include "app/windows/about_window.h"
#include "app/app_testing.h"
#include "app/windows/new_song_dialog.h"
#include "app/windows/popups.h"

#include "app/hosts/keys_bridge.h"

#include "sidcore/fit/tempo.h"
#include "sidcore/store/lib.h"

#include "deckwork/headless.h"
#include "deckwork/painter.h"

#include <gtest/gtest.h>

#include <cmath>

namespace app {
namespace {

using testing::Driver;

// The first half of the history's pair. Tests compare the whole list, so a result of just "New"
// means that the earlier history is gone.
std::vector<std::string> labels() { return lib::history_labels().first; }

// Returns a copy, which stays usable after with_song ends. With no song it gives default Params
// instead of reading through a null pointer.
Params song_params() {
  return lib::with_song([](const Song* s) { return s ? s->params : Params{}; });
}

// The texts of the last frame that start with `prefix`.
std::vector<std::string> texts_starting(const Driver& d, std::string_view prefix) {
  // The strings are copied out in drawing order, so the result does not depend on the log of a
  // later frame.
  std::vector<std::string> out;
  for (const deckwork::PaintRecord& r : d.log().items)
    if (r.kind == deckwork::PaintRecord::Kind::Text && r.text.starts_with(prefix)) out.push_back(r.text);
  return out;
}

// Whether a text of the last frame holds `part`.
bool drew_containing(const Driver& d, std::string_view part) {
  for (const deckwork::PaintRecord& r : d.log().items)
    if (r.kind == deckwork::PaintRecord::Kind::Text && r.text.find(part) != std::string::npos) return true;
  return false;
}

// ---- The New song dialog's arithmetic and texts

NewSongSettings settings(double bpm, uint8_t sig, uint8_t res, bool multispeed) {
  // `sig` and `res` are indexes into the dialog's choices, not musical values. In the cases below,
  // signature 2 is 4/4, 4 is 6/8 and 6 is 12/8; resolution 1 is 1/16 and 2 is 1/32.
  NewSongSettings s;
  s.bpm = bpm;
  s.time_sig = sig;
  s.resolution = res;
  s.multispeed = multispeed;
  return s;
}

// Each case checks the value and note of one summary row: 0 frames a tick, 1 swing steps, 2 calls
// a frame, 3 time signature, 4 ticks a beat, 5 the BPM reached against the BPM asked.
TEST(NewSongSummary, RowsNotesAndFormulaForTheWorkedTempos) {
  struct Case {
    NewSongSettings s;
    size_t row;
    const char* value;
    const char* note;
  };
  // 3007.47 is 60 seconds times 50.1246 frames a second, and 24 is 6 frames a tick times 4 ticks a
  // quarter note. The result, 125.3114, is a tempo that whole ticks reach without swing.
  const double blank = 3007.4743928910593 / 24;
  const std::vector<Case> cases = {
      // One step of 6 frames: 125.31 BPM, 6000 / 50.12 = 119.7 ms.
      {settings(blank, 2, 1, false), 0, "6", "every tick 6 frames, 120 ms"},
      {settings(blank, 2, 1, false), 1, "none", "every tick as long"},
      {settings(blank, 2, 1, false), 2, "1", "no multispeed"},
      {settings(blank, 2, 1, false), 3, "4/4", "4 beats a bar"},
      {settings(blank, 2, 1, false), 4, "4", "a beat is a quarter note: a bar is 16 ticks"},
      {settings(blank, 2, 1, false), 5, "125.31", "125.3 asked"},
      // 120 at 1/16: the cycle 6, 7, 6, 6, 120.30 BPM.
      {settings(120, 2, 1, true), 0, "6", "the shortest tick, 6 frames"},
      {settings(120, 2, 1, true), 1, "steps 4: 0 1 0 0", "ticks of 6, 7, 6, 6 frames: every beat 25"},
      {settings(120, 2, 1, true), 5, "120.30", "120.0 asked"},
      // Eighth-note beats.
      {settings(120, 4, 1, true), 4, "2", "a beat is an eighth note: a bar is 12 ticks"},
      {settings(120, 6, 2, true), 4, "4", "a beat is an eighth note: a bar is 48 ticks"},
      {settings(120, 6, 2, true), 3, "12/8", "12 beats a bar"},
  };
  for (const Case& c : cases) {
    const NewSongSummary r = new_song_summary(c.s);
    EXPECT_EQ(r.rows[c.row].value, c.value) << c.s.bpm << " row " << c.row;
    EXPECT_EQ(r.rows[c.row].note, c.note) << c.s.bpm << " row " << c.row;
  }
  const NewSongSummary one = new_song_summary(settings(blank, 2, 1, false));
  EXPECT_EQ(one.formula, "BPM = 60 x 50.12 frames a second / (6 frames a tick x 4 ticks a quarter note)");
  // One call a frame and a tempo that is met: neither the multispeed row nor the BPM row has
  // anything to warn of.
  EXPECT_FALSE(one.rows[2].warn);
  EXPECT_FALSE(one.rows[5].warn);
  const NewSongSummary swing = new_song_summary(settings(120, 2, 1, true));
  // The four ticks last 6 + 7 + 6 + 6 = 25 frames, a mean of 6.25, and 3007.47 / 25 gives the
  // 120.30 BPM of the row above.
  EXPECT_EQ(swing.mean_text, "6.25");
  EXPECT_EQ(swing.steps, (std::vector<uint32_t>{6, 7, 6, 6}));
}

TEST(NewSongSummary, ABpmOneCallCannotReachUsesMultispeedOrSaysHowFarOff) {
  // 300 BPM at 1/32 is 1.25 frames a tick: more than one call a frame.
  const NewSongSummary multi = new_song_summary(settings(300, 2, 2, true));
  // The exact number of calls is left to the fitter. The texts below are built from `multi.calls`,
  // so they must agree with whatever it chose, as long as that is more than one.
  ASSERT_GT(multi.calls, 1u);
  EXPECT_EQ(multi.unit, "calls");
  EXPECT_TRUE(multi.rows[2].warn);
  EXPECT_EQ(multi.rows[2].note, "Multispeed, Whole player: " + std::to_string(multi.calls) + "x the raster time");
  EXPECT_NE(multi.formula.find(" x " + std::to_string(multi.calls) + " calls a frame / ("), std::string::npos)
      << multi.formula;
  // Without multispeed the nearest one-call tempo is far from the asked BPM.
  const NewSongSummary single = new_song_summary(settings(300, 2, 2, false));
  // The same request held to one call: now the BPM row carries the warning, as the tempo falls
  // short. Just the end of the note is compared, since the amount in front of it depends on the
  // fit.
  EXPECT_EQ(single.calls, 1u);
  EXPECT_TRUE(single.rows[5].warn);
  EXPECT_TRUE(single.rows[5].note.ends_with(" slower than the 300.0 asked: the nearest it can play"))
      << single.rows[5].note;
}

TEST(NewSongSummary, MeanTextsAndTheIndexesOfASongsSettings) {
  // Two decimals at the most in these cases, with trailing zeros dropped: 6.50 is written 6.5 and
  // 6.00 is written 6.
  EXPECT_EQ(short_number(6), "6");
  EXPECT_EQ(short_number(6.25), "6.25");
  EXPECT_EQ(short_number(6.5), "6.5");
  struct Case {
    std::array<uint8_t, 2> sig;
    uint8_t beat_ticks;
    uint8_t want_sig, want_res;
  };
  // `beat_ticks` counts ticks a beat, and in an x/8 signature a beat is half a quarter note. So
  // 6/8 with 4 has 8 ticks a quarter note, resolution 2, while 4/4 with 4 is resolution 1. What
  // the dialog does not offer moves to a choice it has: 3 ticks a quarter note become resolution
  // 1, and 9/8 becomes 4/4.
  for (const Case& c : std::vector<Case>{{{4, 4}, 4, 2, 1}, {{6, 8}, 4, 4, 2}, {{2, 4}, 2, 0, 0}, {{4, 4}, 3, 2, 1},
                                         {{7, 8}, 2, 5, 1}, {{9, 8}, 1, 2, 0}}) {
    Params p;
    p.speed = 6;
    p.time_sig = c.sig;
    p.beat_ticks = c.beat_ticks;
    const NewSongSettings s = new_song_settings_of(p);
    EXPECT_EQ(s.time_sig, c.want_sig) << int(c.sig[0]) << "/" << int(c.sig[1]);
    EXPECT_EQ(s.resolution, c.want_res) << int(c.sig[0]) << "/" << int(c.sig[1]) << " x " << int(c.beat_ticks);
    EXPECT_TRUE(s.multispeed);
  }
  // 6 frames a tick, no swing, one call, 4 ticks a quarter note.
  Params p;
  p.speed = 6;
  p.swing = 0;
  p.multispeed = 0;  // read as one call
  EXPECT_NEAR(new_song_settings_of(p).bpm, 3007.4743928910593 / 24, 1e-9);
  const NewSongSettings d = new_song_dialog_defaults();
  // The tolerance accepts both the exact 125.3114 and the rounded 125.31.
  EXPECT_NEAR(d.bpm, 125.31, 0.005);
  EXPECT_EQ(d.time_sig, 2);
  EXPECT_EQ(d.resolution, 1);
  EXPECT_TRUE(d.multispeed);
}

TEST(NewSongSettle, ABpmOutOfRangeIsHeldAndOneNotFiniteTakesTheDefault) {
  struct Case {
    double in, out;
  };
  // Finite values are held to 30..300. Infinity does not go to the upper bound but, like NaN, to
  // the default; NaN compares false with both bounds, so clamping by comparison alone would let it
  // through.
  for (const Case& c : std::vector<Case>{{10, 30}, {400, 300}, {NAN, new_song_dialog_defaults().bpm},
                                         {INFINITY, new_song_dialog_defaults().bpm}, {120, 120}}) {
    NewSongSettings s = settings(c.in, 2, 1, true);
    const NewSongSettings before = s;
    const bool changed = settle_new_song_settings(s, before);
    EXPECT_DOUBLE_EQ(s.bpm, c.out) << c.in;
    // The return value says whether the settings were altered, so of these inputs 120 alone,
    // already in range, reports no change.
    EXPECT_EQ(changed, c.in != 120) << c.in;
  }
}

// ---- The New song dialog in the App

TEST(NewSongDialog, ATempoAndTimeSignatureTypedInMakeTheSongsSettings) {
  // Follows one set of settings from the keyboard to the stored song: what is typed, what the
  // dialog says it comes to, and the Params that Create writes.
  Driver d;
  d.frame();
  d.key(SDLK_n, KMOD_LCTRL);
  ASSERT_TRUE(d.app().windows.new_song_dialog);
  EXPECT_EQ(*d.app().windows.new_song_dialog, new_song_dialog_defaults());
  d.frame();
  EXPECT_NE(d.find("New song"), nullptr);
  EXPECT_NE(d.find("125.31"), nullptr) << "the blank song's tempo";
  EXPECT_NE(d.find("BPM = 60 x 50.12 frames a second / (6 frames a tick x 4 ticks a quarter note)"), nullptr);
  // Tab into the BPM slider's text field, type the tempo, Enter to take it.
  d.key(SDLK_TAB);
  d.frame();
  ASSERT_TRUE(d.app().text_focus) << "the slider takes typed text";
  // Ctrl+A selects the number already in the field, so the typed 120 replaces it instead of being
  // added to it. Press and release are a frame apart so that the field sees the key go down.
  d.push_key_event(true, SDLK_a, KMOD_LCTRL);
  d.frame();
  d.push_key_event(false, SDLK_a);
  d.type("120");
  d.frame();
  d.key(SDLK_RETURN);
  d.frames(2);
  ASSERT_TRUE(d.app().windows.new_song_dialog) << "Enter in the text field takes the number, it does not create";
  EXPECT_NEAR(d.app().windows.new_song_dialog->bpm, 120.0, 1e-6);
  // The summary follows the typed tempo at once: 120 BPM at 1/16 needs ticks of 6, 7, 6 and 6
  // frames, so the second step is one frame longer.
  EXPECT_NE(d.find("steps 4: 0 1 0 0"), nullptr);
  // The resolution stays at 1/16, but the beat is now an eighth note of 2 ticks, so 6 beats make a
  // bar of 12.
  ASSERT_TRUE(d.click("6/8"));
  d.frame();
  EXPECT_EQ(d.app().windows.new_song_dialog->time_sig, 4);
  EXPECT_NE(d.find("a beat is an eighth note: a bar is 12 ticks"), nullptr);
  ASSERT_TRUE(d.click("Create"));
  d.frame();
  EXPECT_FALSE(d.app().windows.new_song_dialog);
  EXPECT_FALSE(d.app().files.pending_request) << "no unsaved changes: nothing to ask";
  // The song's settings: the fitter's tempo for 120 BPM at 4 ticks a quarter, 2 a beat.
  const uint32_t word = tempo::fit_bpm(120, 4, 2, 16);
  const Params p = song_params();
  // The fitted word packs three values: the low 16 bits are the swing, the next 8 the speed and
  // the top 8 the calls a frame. A top byte of 0 stands for one call, hence the maximum with 1
  // below.
  EXPECT_EQ(p.speed, (word >> 16) & 0xFF);
  EXPECT_EQ(p.swing, word & 0xFFFF);
  EXPECT_EQ(p.multispeed, std::max<uint32_t>(1, word >> 24));
  EXPECT_EQ(p.time_sig, (std::array<uint8_t, 2>{6, 8}));
  EXPECT_EQ(p.beat_ticks, 2);
  EXPECT_EQ(labels(), std::vector<std::string>{"New"});
  // The new song belongs to no file, so a later save cannot write over the one that was open
  // before.
  EXPECT_FALSE(d.app().files.song_path);
}

TEST(NewSongDialog, EnterCreatesAndCancelOrEscapeChangesNothing) {
  // A fresh Driver for each way out, so that no answer starts from the state the one before it
  // left.
  for (const char* how : {"Cancel", "Escape", "Enter"}) {
    Driver d;
    d.frame();
    // Taken before the dialog opens, so that a change made merely by opening it would show as
    // well.
    const Params before = song_params();
    const std::vector<std::string> history = labels();
    ASSERT_TRUE(d.click("File"));
    ASSERT_TRUE(d.click("New Project"));
    d.frame();
    ASSERT_TRUE(d.app().windows.new_song_dialog) << how;
    if (std::string(how) == "Cancel") ASSERT_TRUE(d.click("Cancel"));
    else d.key(std::string(how) == "Escape" ? SDLK_ESCAPE : SDLK_RETURN);
    d.frame();
    EXPECT_FALSE(d.app().windows.new_song_dialog) << how;
    if (std::string(how) == "Enter") {
      EXPECT_EQ(labels(), std::vector<std::string>{"New"});
      // The untouched defaults come to the blank tempo of 6 frames a tick.
      EXPECT_EQ(song_params().speed, 6);
    } else {
      EXPECT_EQ(labels(), history) << how;
      EXPECT_TRUE(song_params() == before) << how;
    }
  }
}

// Create with unsaved changes closes the dialog but makes no song yet: it leaves a pending
// request, and the answer to the prompt decides whether that goes through.
TEST(NewSongDialog, WithUnsavedChangesItAsksFirstAndTheAnswerDecides) {
  for (const char* answer : {"Cancel", "Don't save"}) {
    Driver d;
    d.frame();
    // The smallest edit that leaves the song unsaved. What it changes does not matter, only that
    // the history now differs from the saved state.
    lib::edit_song("Draw note", [](Song& s) { s.params.swing = uint16_t(s.params.swing + 1); });
    d.frame();
    const std::vector<std::string> history = labels();
    d.key(SDLK_n, KMOD_LCTRL);
    d.frame();
    ASSERT_TRUE(d.click("Create"));
    d.frame();
    EXPECT_FALSE(d.app().windows.new_song_dialog);
    ASSERT_TRUE(d.app().files.pending_request) << "the unsaved-changes question comes first";
    EXPECT_EQ(d.app().files.pending_request->kind, SongRequest::NewSong);
    EXPECT_NE(d.find("The song has changes that are not saved. A new song replaces it."), nullptr);
    EXPECT_EQ(labels(), history) << "nothing changes while it asks";
    ASSERT_TRUE(d.click(answer));
    d.frame();
    // Cancel keeps the edited song with its history; "Don't save" lets the request through, and
    // the new song starts a history of its own.
    if (std::string(answer) == "Cancel") EXPECT_EQ(labels(), history);
    else EXPECT_EQ(labels(), std::vector<std::string>{"New"});
  }
}

// ---- The About window

TEST(AboutSizing, TheLogoGrowsByWholePixelsAndTheTextColumnGivesWay) {
  // `k` is the number of screen pixels to one logo pixel and is whole, so the logo stays sharp.
  // The width is 320 * k / ppp: k = 4 at 2 pixels a point gives 640 points, the same as k = 2 at
  // 1.
  struct Case {
    float screen, ppp;
    int k;
    float logo_w, text_w;
  };
  const float m = 18;
  const float narrow = 520 + 2 * (m + 8) + 18;  // only as wide as the text column
  // `narrow` is 520 + 52 + 18 = 590. At 590 + 640 = 1230, taking off the 52 of margins leaves
  // 1178, exactly text 520, gap 18 and logo 640, so k is 2. One point less and the logo drops to
  // 320 while the text keeps its 520. At 590 itself even the small logo leaves too little, and the
  // text goes down to 260.
  for (const Case& c : std::vector<Case>{{narrow, 1, 1, 320, 260},
                                         {4000, 1, 2, 640, 520},
                                         {4000, 2, 4, 640, 520},
                                         {narrow + 320 + 320, 1, 2, 640, 520},
                                         {narrow + 320 + 319, 1, 1, 320, 520}}) {
    const AboutSizing s = about_sizing(c.screen, m, c.ppp);
    EXPECT_EQ(s.k, c.k) << c.screen << " at " << c.ppp;
    EXPECT_FLOAT_EQ(s.logo_w, c.logo_w) << c.screen;
    EXPECT_FLOAT_EQ(s.logo_h, c.logo_w * 200 / 320) << c.screen;
    EXPECT_FLOAT_EQ(s.text_w, c.text_w) << c.screen;
    EXPECT_FLOAT_EQ(s.body_w, c.text_w + 18 + c.logo_w) << c.screen;
  }
  EXPECT_EQ(about_sizing(NAN, m, 1).k, 2) << "not a number: the upper limit";
}

TEST(AboutTexts, TheLicenceLinesAndTheRowsInView) {
  // Both "\r\n" and "\n" end a line. The line end that closes the first text adds no empty line,
  // so "c" comes straight after the one blank line that is really there.
  const std::vector<std::string_view> lines = text_lines("a\r\nb\n\r\n", "c\r\nd");
  EXPECT_EQ(lines, (std::vector<std::string_view>{"a", "b", "", "c", "d"}));
  const std::vector<std::string_view> notice = text_lines(license_notice());
  // An ASSERT, because the lines below index up to 8 and would read past the end of a shorter
  // list.
  ASSERT_EQ(notice.size(), 9u);
  EXPECT_EQ(notice[5], "");
  EXPECT_EQ(notice[6], std::string(77, '-'));
  EXPECT_EQ(notice[7], "");
  EXPECT_EQ(notice[8], "");
  const std::vector<std::string_view> gpl = text_lines(gpl2_text());
  ASSERT_FALSE(gpl.empty());
  EXPECT_NE(std::string(gpl2_text()).find("GNU GENERAL PUBLIC LICENSE"), std::string::npos);
  EXPECT_NE(std::string(gpl2_text()).find("Version 2, June 1991"), std::string::npos);
  EXPECT_EQ(gpl.size(), 339u) << "the licence's own line count";
  EXPECT_NE(std::string(other_licences_text()).find("SDL2"), std::string::npos);
  struct Case {
    float top, bottom, row;
    size_t count, first, last;
  };
  // The result is half open, `last` being one past the end, with a spare row at the bottom. For
  // 25..125 with rows of 10, the first is 2.5 rounded down to 2, and the last is 12.5 rounded up
  // to 13 plus 1, so 14. Both ends are held to the row count: past the end of 5 rows the range is
  // 5 to 5, which is empty.
  for (const Case& c : std::vector<Case>{{0, 100, 10, 1000, 0, 11}, {25, 125, 10, 1000, 2, 14},
                                         {0, 100, 10, 5, 0, 5}, {95, 100, 10, 5, 5, 5}})
    EXPECT_EQ(std::pair(visible_rows(c.top, c.bottom, c.row, c.count).first,
                        visible_rows(c.top, c.bottom, c.row, c.count).last),
              std::pair(c.first, c.last))
        << c.top << ".." << c.bottom;
}

TEST(AboutWindow, OpensFromTheHelpMenuShowsItsPagesAndCloses) {
  Driver d;
  d.frame();
  ASSERT_TRUE(d.click("Help"));
  ASSERT_TRUE(d.click("About Morvane"));
  d.frames(2);
  ASSERT_TRUE(d.app().windows.about_open);
  EXPECT_EQ(d.app().windows.about_page, 0u);
  for (const char* text : {"About", "License", "Other licences", "Morvane", "HOME PAGE: ", "HELP & COMMUNITY: ",
                           "DONATE: ", kHomePage, kCommunityPage, kDonatePage, "Close"})
    EXPECT_NE(d.find(text), nullptr) << text;
  // Kept for the License page, which must come out at the same height so that the window does not
  // jump when the page changes.
  const float about_h = d.app().windows.about_height;
  EXPECT_GT(about_h, 100);
  // The License page: the notice's rule on a line of its own, then the licence; as high as
  // the About page was.
  ASSERT_TRUE(d.click("License"));
  d.frame();
  EXPECT_EQ(d.app().windows.about_page, 1u);
  EXPECT_NE(d.find(std::string(77, '-')), nullptr);
  EXPECT_TRUE(drew_containing(d, "GNU GENERAL PUBLIC LICENSE"));
  EXPECT_FALSE(drew_containing(d, "END OF TERMS AND CONDITIONS")) << "only the lines in view are drawn";
  EXPECT_FLOAT_EQ(d.app().windows.about_height, about_h);
  ASSERT_TRUE(d.click("Close"));
  d.frame();
  EXPECT_FALSE(d.app().windows.about_open);
  // The page stays for the next opening from the key-less path; Help > About turns to About.
  EXPECT_EQ(d.app().windows.about_page, 1u);
  // Set directly, not through the menu, so the page is still License; the menu entry further down
  // turns it back to 0.
  d.app().windows.about_open = true;
  d.frame();
  EXPECT_TRUE(drew_containing(d, "GNU GENERAL PUBLIC LICENSE"));
  d.key(SDLK_ESCAPE);
  d.frame();
  EXPECT_FALSE(d.app().windows.about_open) << "Escape closes it";
  ASSERT_TRUE(d.click("Help"));
  ASSERT_TRUE(d.click("About Morvane"));
  EXPECT_EQ(d.app().windows.about_page, 0u);
}

// ---- The bend-room warning

TEST(BendRoom, TheRecordPressAsksOnlyWhenTheRoomIsLow) {
  struct Case {
    std::optional<uint32_t> room;
    bool never_ask, asks;
  };
  // The limit is 32: that much room records at once, and 31 asks. An empty `room` does not ask,
  // and `never_ask` overrides even a low room.
  for (const Case& c : std::vector<Case>{{std::nullopt, false, false}, {32, false, false}, {200, false, false},
                                         {31, false, true}, {0, false, true}, {5, true, false}})
    EXPECT_EQ(record_asks_first(c.room, c.never_ask), c.asks) << (c.room ? int(*c.room) : -1) << c.never_ask;
  // Zero and one have wordings of their own; from two on the number is put into the plural
  // sentence.
  EXPECT_EQ(bend_room_sentence(0), "It has no room left for bend lines.");
  EXPECT_EQ(bend_room_sentence(1), "It has room for about one more bend line.");
  EXPECT_EQ(bend_room_sentence(31), "It has room for about 31 more bend lines.");
}

// Goes through the ways out of the warning in one session, because the checkbox flag has to last
// from one record press to the next and end with the song.
TEST(BendRoom, TheWarningsAnswersAndItsCheckboxForTheOpenSong) {
  Driver d;
  d.frame();
  // The default song has room to spare: Record arms at once, and again disarms.
  run_action(d.app(), keys::kind::Record, 0, 0);
  d.frame();
  EXPECT_TRUE(d.app().transport.record);
  EXPECT_FALSE(d.app().windows.bend_room);
  run_action(d.app(), keys::kind::Record, 0, 0);
  EXPECT_FALSE(d.app().transport.record);
  // A song nearly out of room: the press leaves this pending, as record_pressed does.
  d.app().windows.bend_room = 1;
  // The sentence asked for below is only the start of a longer text, which is why it is searched
  // by prefix.
  d.frames(2);
  EXPECT_NE(d.find("The song is nearly out of room for bends"), nullptr);
  EXPECT_FALSE(texts_starting(d, "It has room for about one more bend line. A take").empty());
  EXPECT_NE(d.find("Don't show this again while the song is open"), nullptr);
  ASSERT_TRUE(d.click("Record"));
  d.frame();
  EXPECT_FALSE(d.app().windows.bend_room);
  EXPECT_TRUE(d.app().transport.record) << "Record arms";
  EXPECT_FALSE(d.app().windows.bend_room_never_ask);
  // Recording was armed by the answer above. This press turns it off again, so that the check
  // after Cancel really shows that Cancel did not arm it.
  run_action(d.app(), keys::kind::Record, 0, 0);
  // Ticked and cancelled: no recording, and the next press arms at once.
  d.app().windows.bend_room = 0;
  // `bend_room` holds 0 here, which still counts as set: the window shows because there is a
  // value, whatever the number is.
  d.frame();
  ASSERT_TRUE(d.click("Don't show this again while the song is open"));
  EXPECT_TRUE(d.app().windows.bend_room_check);
  ASSERT_TRUE(d.click("Cancel"));
  d.frame();
  EXPECT_FALSE(d.app().windows.bend_room);
  EXPECT_FALSE(d.app().transport.record);
  // The checkbox counts with Cancel too. Its state lives in `bend_room_check` while the window is
  // up; the answer carries it over to `bend_room_never_ask` and clears it.
  EXPECT_TRUE(d.app().windows.bend_room_never_ask);
  EXPECT_FALSE(d.app().windows.bend_room_check) << "the checkbox is off after every answer";
  // Escape answers as Cancel.
  d.app().windows.bend_room = 3;
  d.frame();
  d.key(SDLK_ESCAPE);
  EXPECT_FALSE(d.app().windows.bend_room);
  EXPECT_FALSE(d.app().transport.record);
  // A new song forgets the flag.
  d.key(SDLK_n, KMOD_LCTRL);
  // Enter in the freshly opened dialog creates a song from its defaults. Nothing is unsaved, so no
  // prompt comes between.
  d.key(SDLK_RETURN);
  d.frame();
  EXPECT_EQ(labels(), std::vector<std::string>{"New"});
  EXPECT_FALSE(d.app().windows.bend_room_never_ask);
}

// ---- Popup bodies and placing

class PopupBodies : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture for each test, so pointer position and item state do not carry
  // over from one to another.
  deckwork::Headless h;
  const deckwork::Theme& t = deckwork::THEMES[0].theme;
  // One frame of `body` with a paint log; the log's records.
  template <class F>
  std::vector<deckwork::PaintRecord> frame(F&& body) {
    // The log is not handed to the frame; it records by being alive around it, so it has to exist
    // before h.frame runs.
    deckwork::PaintLog log;
    h.frame([&] {
      // The same start in each frame keeps the items where they were, so a position read from one
      // frame's records can be clicked in the next.
      ImGui::SetCursorScreenPos(ImVec2(10, 10));
      body();
    });
    return log.items;
  }
  static size_t count(const std::vector<deckwork::PaintRecord>& items, deckwork::PaintRecord::Kind k) {
    return size_t(std::count_if(items.begin(), items.end(), [k](const auto& r) { return r.kind == k; }));
  }
  static const deckwork::PaintRecord* text(const std::vector<deckwork::PaintRecord>& items, std::string_view s) {
    // The pointer goes into `items` and is null if the text was not drawn. It lasts as long as
    // that vector: a temporary one, as in `*text(frame(on), ...)`, lives to the end of the full
    // expression, which covers the click it is passed to.
    for (const auto& r : items)
      if (r.kind == deckwork::PaintRecord::Kind::Text && r.text == s) return &r;
    return nullptr;
  }
  // Clicks the middle of `r` over three frames of `body`.
  template <class F>
  void click(const deckwork::PaintRecord& r, F&& body) {
    const ImVec2 c((r.a.x + r.b.x) / 2, (r.a.y + r.b.y) / 2);
    // The move has a frame of its own so that the item is already hovered when the button goes
    // down. Press and release need separate frames too, or the click would not be seen as one.
    h.move(c.x, c.y);
    frame(body);
    h.button(true, c.x, c.y);
    frame(body);
    h.button(false, c.x, c.y);
    frame(body);
  }
};

// Entry i has the code 100 + i, and entry 1 is the disabled one. Slots from n on keep their
// default code of -1, which ends the menu.
ActionMenu filled_menu(size_t n) {
  ActionMenu m{};
  for (size_t i = 0; i < n; ++i) m[i] = ActionMenuEntry{int64_t(100 + i), "Entry " + std::to_string(i), i != 1, "", ""};
  return m;
}

TEST_F(PopupBodies, AnActionMenuEndsAtMinusOneAndSeparatesItsGroups) {
  ImVec2 size;
  int64_t answer = 0;
  auto items = frame([&] { answer = action_menu_body(ActionMenu{}, t, size); });
  EXPECT_EQ(answer, -1);
  EXPECT_EQ(count(items, deckwork::PaintRecord::Kind::Text), 0u) << "a first code of -1 shows nothing";
  ActionMenu full = filled_menu(11);
  items = frame([&] { action_menu_body(full, t, size); });
  EXPECT_EQ(count(items, deckwork::PaintRecord::Kind::Line), 3u);
  const std::vector<MenuRow> rows = action_menu_rows(full);
  // 11 entries and 3 separators. The separators at rows 3, 9 and 12 split the entries into groups
  // of 3, 5, 2 and 1.
  ASSERT_EQ(rows.size(), 14u);
  for (size_t i : {3u, 9u, 12u}) EXPECT_TRUE(rows[i].separator) << i;
  // The slots after a -1 are dropped.
  ActionMenu cut = filled_menu(11);
  cut[5].code = -1;
  // Entries 0 to 4 remain, with the one separator that falls among them, after entry 2: 5 + 1 = 6
  // rows.
  EXPECT_EQ(action_menu_rows(cut).size(), 6u);
  // A click answers that entry's code, past the separators; a disabled entry answers nothing.
  int64_t got = -1;
  auto body = [&] {
    // A click takes three frames and the body answers -1 in those where nothing is chosen, so the
    // code is kept when it comes and not overwritten by the frames after it.
    const int64_t c = action_menu_body(full, t, size);
    if (c != -1) got = c;
  };
  items = frame(body);
  click(*text(items, "Entry 9"), body);
  // Entry 9 stands in row 11, behind two separators, so a code worked out from the row number
  // would be wrong here.
  EXPECT_EQ(got, 109);
  got = -1;
  click(*text(items, "Entry 1"), body);
  EXPECT_EQ(got, -1) << "disabled";
}

TEST_F(PopupBodies, PasteHereIsDisabledWithNothingCopiedAndCopyLinkFillsTheClipboard) {
  ImVec2 size;
  bool pasted = false;
  // Gathered with |= because the popup answers in a single one of the click's frames.
  auto off = [&] { pasted |= paste_here_popup(false, t, size); };
  auto items = frame(off);
  ASSERT_NE(text(items, "Paste here"), nullptr);
  EXPECT_EQ(text(items, "Paste here")->colour, t.text_dim);
  click(*text(items, "Paste here"), off);
  EXPECT_FALSE(pasted);
  auto on = [&] { pasted |= paste_here_popup(true, t, size); };
  click(*text(frame(on), "Paste here"), on);
  EXPECT_TRUE(pasted);

  std::string clip;
  // Puts a local string in the clipboard's place, so the test can read what was copied and leaves
  // the desktop's clipboard alone.
  h.kit().set_clipboard = [&](const std::string& s) { clip = s; };
  bool copied = false;
  auto link = [&] { copied |= copy_link_menu("https://example.org/x", t, size); };
  click(*text(frame(link), "Copy link"), link);
  EXPECT_TRUE(copied);
  EXPECT_EQ(clip, "https://example.org/x");

  bool settings = false;
  auto control = [&] { settings |= control_menu_settings({}, t, size); };
  click(*text(frame(control), "Settings"), control);
  EXPECT_TRUE(settings);
  bool vib = false;
  auto copy_vib = [&] { vib |= copy_to_vib_popup(t, size); };
  click(*text(frame(copy_vib), "Copy to Vib"), copy_vib);
  EXPECT_TRUE(vib);
}

TEST_F(PopupBodies, AnAreaClosesOnEscapeOrAClickOutsideButNotOnItsOwnSurface) {
  ImVec2 size;
  bool closed = false;
  bool first = true;
  auto body = [&] {
    begin_popup_area("area_test", ImVec2(100, 100), t);
    paste_here_popup(false, t, size);  // a disabled row: a click on it is a click on the surface
    // `std::exchange` passes true in the opening frame and false from then on. `closed` is
    // overwritten each time and so tells about the latest frame only, which is why the checks
    // below follow single frames.
    closed = end_popup_area(size, false, std::exchange(first, false));
  };
  auto items = frame(body);
  EXPECT_FALSE(closed);
  const deckwork::PaintRecord row = *text(items, "Paste here");
  click(row, body);
  EXPECT_FALSE(closed) << "a click on its own surface";
  h.move(600, 500);
  frame(body);
  h.button(true, 600, 500);
  frame(body);
  // The press itself closes the area, without waiting for the release; the body goes on being
  // drawn here, so the release frame can show that it asks for nothing more.
  EXPECT_TRUE(closed) << "a click outside";
  h.button(false, 600, 500);
  frame(body);
  EXPECT_FALSE(closed);
  h.key(true, SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);
  frame(body);
  EXPECT_TRUE(closed) << "Escape";
  h.key(false, SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);
  frame(body);
  // A press in the frame it opens does not close it.
  first = true;
  // The click that opens a popup lies outside its surface, so without this exception the popup
  // would close in the very frame it appeared.
  h.button(true, 600, 500);
  frame(body);
  EXPECT_FALSE(closed);
}

TEST(PopupPlace, APopupIsKeptOnScreenAndTheLowerBoundWins) {
  const ImRect screen(ImVec2(0, 0), ImVec2(1600, 1000));
  struct Case {
    ImVec2 at, want;
  };
  // A popup is taken as 320 by 220 and kept 4 away from the top left. On 1600 by 1000 the furthest
  // place is therefore 1280, 780, which is itself still allowed.
  for (const Case& c : std::vector<Case>{{{100, 100}, {100, 100}},
                                         {{1500, 900}, {1280, 780}},
                                         {{-50, -20}, {4, 4}},
                                         {{1280, 780}, {1280, 780}}}) {
    const ImVec2 got = place_popup(c.at, screen);
    EXPECT_EQ(got.x, c.want.x) << c.at.x;
    EXPECT_EQ(got.y, c.want.y) << c.at.y;
  }
  // A screen smaller than the popup: the top-left bound wins.
  const ImVec2 small = place_popup(ImVec2(50, 50), ImRect(ImVec2(10, 10), ImVec2(200, 100)));
  // Here the right bound is 200 - 320 = -120 and the left one 10 + 4 = 14. The two cannot both
  // hold, and the left and top ones win, so the popup's start stays visible.
  EXPECT_EQ(small.x, 14);
  EXPECT_EQ(small.y, 14);
}

}  // namespace
}  // namespace app

#include "app/hosts/prefs_host.h"
#include "app/view_state.h"

namespace app {
namespace {

TEST(PageShortcutsPopup, ItIsKeptOnScreenAndARenameIsTrimmed) {
  Driver d;
  d.frame();
  // Ten from the screen's bottom right corner, where the popup would lie almost wholly outside if
  // it were not moved.
  d.app().windows.shortcuts_page = ImVec2(1590, 990);
  d.frame();
  const ImGuiWindow* w = ImGui::FindWindowByName("Shortcuts");
  ASSERT_NE(w, nullptr);
  EXPECT_LE(w->Pos.x, 1600 - 320);
  EXPECT_LE(w->Pos.y, 1000 - 220);
  d.app().windows.shortcuts_page.reset();
  d.frame();
  // A stored page renamed to its own title, spaces around it: no name of its own. An empty
  // key keeps the trimmed text.
  ASSERT_TRUE(d.app().tabs.pages[0]);
  // Key 5 is emptied so that the second rename has no page title to be compared with.
  d.app().tabs.pages[5].reset();
  pages::ShortcutsPageResult r;
  // After trimming, the text equals the page's own title, so an empty name is stored and the key
  // goes on showing the title.
  r.rename = std::pair<uint8_t, std::string>(0, "  " + page_title(*d.app().tabs.pages[0]) + " ");
  apply_shortcuts_result(d.app(), r);
  EXPECT_EQ(d.app().tabs.page_names[0], "");
  r.rename = std::pair<uint8_t, std::string>(5, "  Mixing ");
  apply_shortcuts_result(d.app(), r);
  EXPECT_EQ(d.app().tabs.page_names[5], "Mixing");
}

TEST(PageShortcutsPopup, StoringTheScreenOnAKeyMakesItTheKeyOnScreen) {
  Driver d;
  d.frame();
  // 10 stands for no key on screen. The history gets a single entry to match, so the checks below
  // can tell an entry rewritten in place from one added.
  d.app().tabs.current_page = 10;
  d.app().tabs.view_history = {{10, d.app().tabs.start_view}};
  d.app().tabs.view_history_pos = 0;
  d.app().tabs.pages[4].reset();
  d.app().tabs.left_tab = kTabCapacity;  // a screen unlike the shipped pages
  // Captured after the tab change and before the store, so it is exactly what the key should
  // receive.
  const ViewState shown = d.app().capture_view();
  pages::ShortcutsPageResult r;
  r.store = 4;
  apply_shortcuts_result(d.app(), r);
  ASSERT_TRUE(d.app().tabs.pages[4]);
  EXPECT_TRUE(*d.app().tabs.pages[4] == shown);
  EXPECT_EQ(d.app().tabs.current_page, 4);
  EXPECT_TRUE(d.app().tabs.start_view == shown) << "no key was on screen: the unkeyed view keeps it too";
  // Still one entry: storing relabels the current step from 10 to key 4 and does not add a step to
  // go back through.
  ASSERT_EQ(d.app().tabs.view_history.size(), 1u);
  EXPECT_EQ(d.app().tabs.view_history[0].first, 4);
  EXPECT_TRUE(d.app().tabs.view_history[0].second == shown);
}

}  // namespace
}  // namespace app
