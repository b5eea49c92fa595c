// midi.txt by its rules: what each line sets, what is skipped while the rest applies, the
// ranges brought into bounds after the last line, and the writer's text read back the same.
#include "live/midi_settings.h"

#include "sidcore/base/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <unistd.h>

namespace {

using live::MidiSettings;
using live::read_midi_settings;

keys::Action action_of(const char* id) { return keys::action_def_by_id(id)->action; }

TEST(MidiSettingsFile, GlobalValuesAndTheirBounds) {
  struct Case {
    const char* text;
    uint8_t bend;
    std::array<uint8_t, 2> stick;
    bool take_logs;
    uint8_t computer;
  } cases[] = {
      {"", 2, {1, 2}, false, 0},  // the stick keeps the value it had
      {"bend_range 0\n", 1, {1, 2}, false, 0},
      {"bend_range 99\n", 24, {1, 2}, false, 0},
      {"bend_range -3\n", 2, {1, 2}, false, 0},
      {"bend_range 256\n", 2, {1, 2}, false, 0},
      {"bend_range +7\nbend_range 9x\n", 7, {1, 2}, false, 0},
      {"bend_range\n", 2, {1, 2}, false, 0},
      {"stick_vib 1 200\n", 2, {2, 200}, false, 0},
      {"stick_vib 129 200\n", 2, {130, 127}, false, 0},
      {"stick_vib 40\n", 2, {1, 2}, false, 0},
      {"take_log on\n", 2, {1, 2}, true, 0},
      {"take_log on\ntake_log yes\n", 2, {1, 2}, false, 0},  // a later line overrides
      {"computer_voices 3 x 1 4 +2\n", 2, {1, 2}, false, 0b111},
      {"computer_voices 1 3\ncomputer_voices\n", 2, {1, 2}, false, 0},
      {"controller k\ntake_log on\nbend_range 5\n", 5, {1, 2}, true, 0},  // global words act anywhere
      // A line that is not UTF-8 is skipped alone; the others still apply.
      {"\xff\xfe bend_range 5\nbend_range 6\n", 6, {1, 2}, false, 0},
      {"controller \xff\nbend_range 6\ntake_log on\n", 6, {1, 2}, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const MidiSettings s = read_midi_settings(c.text, {1, 2});
    EXPECT_EQ(s.bend_range, c.bend);
    EXPECT_EQ(s.stick_vib, c.stick);
    EXPECT_EQ(s.take_logs, c.take_logs);
    EXPECT_EQ(s.computer_voices, c.computer);
  }
}

TEST(MidiSettingsFile, ControllerBlocksAndBindings) {
  const std::string note_key = std::string(keys::action_def(keys::note_action(0))->id);
  const std::string text =
      "cc 0 7 play\n"                  // before any controller: every controller's
      "listen off\n"                   // no controller yet: skipped
      "controller Keys 20:0\n"
      "listen maybe\n"
      "notes off\n"
      "voices 2\n"
      "keys 2 60 40\n"                 // low above high
      "keys 4 0 10\n"                  // no voice 4
      "keys 2 40 60\n"
      "keys 3 10 200\n"                // past 127
      "cc 1 74 env_attack\n"
      "note 300 60 play\n"             // channel past a byte
      "note 0 60 " + note_key + "\n"   // a note key is no binding
      "cc 0 1 no_such_action\n"
      "cc 0 1\n"
      "note 15 36 arp_speed_v2\n"
      "controller  spaced\r\n"         // two spaces: the name starts with one
      "listen off\r\n";
  const MidiSettings s = read_midi_settings(text);
  ASSERT_EQ(s.global.size(), 1u);
  EXPECT_EQ(s.global[0], (keys::MidiBinding{0, 0, 7, action_of("play")}));
  ASSERT_EQ(s.controllers.size(), 2u);
  const live::ControllerSettings& k = s.controllers[0];
  EXPECT_EQ(k.name, "Keys 20:0");
  EXPECT_TRUE(k.listen);
  EXPECT_FALSE(k.notes);
  EXPECT_EQ(k.voices, 0b010);
  EXPECT_EQ(k.keys[0], (std::pair<uint8_t, uint8_t>{0, 127}));
  EXPECT_EQ(k.keys[1], (std::pair<uint8_t, uint8_t>{40, 60}));
  EXPECT_EQ(k.keys[2], (std::pair<uint8_t, uint8_t>{0, 127}));
  ASSERT_EQ(k.bindings.size(), 2u);
  EXPECT_EQ(k.bindings[0], (keys::MidiBinding{0, 1, 74, action_of("env_attack")}));
  EXPECT_EQ(k.bindings[1], (keys::MidiBinding{1, 15, 36, action_of("arp_speed_v2")}));
  EXPECT_EQ(k.bindings[1].action.param, 1);
  EXPECT_EQ(s.controllers[1].name, " spaced");
  EXPECT_FALSE(s.controllers[1].listen);
  // CR LF reads as LF.
  std::string lf = text;
  std::erase(lf, '\r');
  EXPECT_EQ(read_midi_settings(lf), s);
}

TEST(MidiSettingsFile, WrittenInOrderAndReadBackTheSame) {
  MidiSettings s;
  s.bend_range = 12;
  s.take_logs = true;
  s.computer_voices = 0b101;
  s.stick_vib = {8, 40};
  s.global = {{1, 9, 36, action_of("play")}};
  live::ControllerSettings quiet;  // at its defaults: not written
  quiet.name = "Quiet";
  live::ControllerSettings k;
  k.name = "Keys 20:0";
  k.listen = false;
  k.notes = false;
  k.voices = 0b011;
  k.keys[2] = {36, 59};
  k.bindings = {{0, 0, 74, action_of("env_attack")}};
  s.controllers = {quiet, k};
  const std::string text = live::midi_settings_text(s);
  EXPECT_EQ(text,
            "bend_range 12\n"
            "stick_vib 8 40\n"
            "take_log on\n"
            "computer_voices 1 3\n"
            "note 9 36 play\n"
            "controller Keys 20:0\n"
            "listen off\n"
            "notes off\n"
            "voices 1 2\n"
            "keys 3 36 59\n"
            "cc 0 74 env_attack\n");
  MidiSettings back = read_midi_settings(text);
  s.controllers.erase(s.controllers.begin());  // the controller at its defaults is gone
  EXPECT_EQ(back, s);
}

// Port names are whatever bytes the system gives: each comes back from the text byte for byte, and
// no part of one is read as a setting.
TEST(MidiSettingsFile, AnyControllerNameComesBackByteForByte) {
  const std::vector<std::string> names = {
      "Keys 20:0",
      "x\nbend_range 24",       // a line feed: its second part would set the bend range
      "Pads\r",                 // ending in CR: would lose it on each round
      "Pads\r\r",
      std::string("Latin \xe9 1", 9),  // not UTF-8
      std::string("nul\0in", 6),
      " leading and trailing ",
      "",
      "tab\there",
  };
  MidiSettings s;
  for (const std::string& n : names) {
    live::ControllerSettings c;
    c.name = n;
    c.listen = false;  // not at its defaults, so written
    s.controllers.push_back(c);
  }
  s.controllers.back().bindings = {{0, 0, 74, action_of("env_attack")}};
  const std::string text = live::midi_settings_text(s);
  const MidiSettings back = read_midi_settings(text);
  EXPECT_EQ(back, s) << text;
  EXPECT_EQ(back.bend_range, 2) << "no name's part is read as a setting";
  // A plain name keeps the line it always had.
  EXPECT_NE(text.find("\ncontroller Keys 20:0\n"), std::string::npos);
  // A hex name line that does not read starts a controller that is dropped, lines and all.
  const MidiSettings odd = read_midi_settings("controller A\ncontroller_hex 4G\nlisten off\ncc 0 7 play\n");
  ASSERT_EQ(odd.controllers.size(), 1u);
  EXPECT_TRUE(odd.controllers[0].listen);
  EXPECT_TRUE(odd.controllers[0].bindings.empty());
  EXPECT_TRUE(odd.global.empty());
}

std::string first_bytes(const std::filesystem::path& p, std::size_t n) {
  std::ifstream in(p, std::ios::binary);
  std::string out(n, '\0');
  in.read(out.data(), std::streamsize(n));
  out.resize(std::size_t(in.gcount()));
  return out;
}

// The file on disk: a file past 64 MB is set aside before the defaults could be written over it;
// a readable one applies; a missing one gives the defaults and nothing is made.
TEST(MidiSettingsFile, AFileThatCannotBeReadWholeIsSetAside) {
  const std::filesystem::path dir = morvane_testing::make_temp_dir("midi-txt-");
  ASSERT_FALSE(dir.empty());
  const std::filesystem::path file = dir / "midi.txt";
  EXPECT_EQ(live::read_midi_settings_file(file, {1, 2}), read_midi_settings("", {1, 2}));
  EXPECT_FALSE(std::filesystem::exists(file));
  {
    std::ofstream(file) << "bend_range 7\n";
  }
  EXPECT_EQ(live::read_midi_settings_file(file, {1, 2}).bend_range, 7);
  // 64 MB and one byte, sparse: the reader refuses it by its size.
  ASSERT_EQ(::truncate(file.c_str(), (off_t{64} << 20) + 1), 0);
  testing::internal::CaptureStderr();
  const MidiSettings s = live::read_midi_settings_file(file, {1, 2});
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(s, read_midi_settings("", {1, 2}));
  EXPECT_FALSE(std::filesystem::exists(file)) << "moved aside";
  ASSERT_TRUE(std::filesystem::exists(dir / "midi.txt.bad"));
  EXPECT_EQ(std::filesystem::file_size(dir / "midi.txt.bad"), (std::uintmax_t{64} << 20) + 1);
  EXPECT_EQ(first_bytes(dir / "midi.txt.bad", 13), "bend_range 7\n");
  EXPECT_EQ(said, "midi.txt: it is larger than 64 MB, more than a settings file holds; the defaults stay, the file is "
                  "kept as midi.txt.bad\n");
  std::filesystem::remove_all(dir);
}

}  // namespace
