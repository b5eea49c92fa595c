// The GL driver, X and SDL keep allocations to the end of the process, and some of them unwind
// to no library the leak checker's suppressions can name. A test that opens a real window holds
// one of these for the window's life, so the leak checker ignores what is allocated meanwhile.
#pragma once

// g++ names an AddressSanitizer build by a macro, clang by a feature.
#if defined(__SANITIZE_ADDRESS__)
#define DECKWORK_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DECKWORK_LEAK_CHECKED 1
#endif
#endif
#if defined(DECKWORK_LEAK_CHECKED)
#include <sanitizer/lsan_interface.h>
namespace deckwork::testing {
using WindowAllocations = __lsan::ScopedDisabler;
}  // namespace deckwork::testing
#else
namespace deckwork::testing {
struct WindowAllocations {};
}  // namespace deckwork::testing
#endif
