// The probe's commands: one function a command, each in its own probe_NAME.cpp, listed once in
// the table of morvane_probe.cpp. A command gets the words after its name and returns the exit
// status: 0 success, 1 a refusal (its one line on standard error), 2 a usage error.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "sidcore/base/result.h"
#include "sidcore/song/song.h"

namespace probe {

using Args = std::span<char* const>;

inline constexpr int kUsageError = 2;
// A command's return for a wrong command line it has explained itself: status 2, no usage text.
inline constexpr int kSaid = -2;

// A .morvane project, or any file the importer reads, as a song; "PATH: reason" on a refusal.
morvane::Result<Song> load_song(const std::string& path);
// Whether one of the files a command would write (each as itself or under its NAME.tmp) is the
// song: then it says so in one line on standard error, and the command returns kSaid before
// anything is written.
bool writes_over_song(const std::string& song, const std::vector<std::string>& outputs);
// Prints the refusal on standard error and gives exit status 1.
int refuse(const std::string& why);

int psid(Args args);
int laws(Args args);
int stats(Args args);
int trace(Args args);
int render(Args args);
int midi(Args args);

}  // namespace probe
