// For test programs that end at once with std::_Exit (so the engine's threads never meet the
// process's static destructors): the sanitizer's leak check runs at a normal exit only, so such a
// program runs it here first. Nothing without the address sanitizer.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define MORVANE_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MORVANE_LEAK_CHECK 1
#endif
#endif

#ifdef MORVANE_LEAK_CHECK
#include <sanitizer/lsan_interface.h>
#endif

namespace morvane_testing {

// Reports every leak found now (and ends the program with the leak status when there is one).
inline void check_leaks_before_exit() {
#ifdef MORVANE_LEAK_CHECK
  __lsan_do_leak_check();
#endif
}

}  // namespace morvane_testing
