// The help window's host in the App (help_host.cpp). UI thread only.
#pragma once

#include "app/app.h"

#include <string_view>

namespace app {

inline constexpr const char* kHelpTitle = "Morvane - Help";

// The App's help state, made on first use with Follow context from the settings.
void ensure_help_state(App& a);
// The manual page about what is in front of the user now.
unsigned help_context_page(const App& a);
// The help rules of one main-window frame and, while the window is open, its frame.
void help_frame(App& a, WindowHost& host, bool help_key_pressed);
// Opens the Error messages page at a status code's entry.
void open_help_for_code(App& a, StatusCode code);
// Opens at a help link ("caps.md#command-rows-past-64"); false when it names nothing.
bool open_help_link(App& a, std::string_view link);
// Opens at a view's help request.
void open_help_request(App& a, const HelpRequest& r);

}  // namespace app
