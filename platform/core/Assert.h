#pragma once

#include <cstdio>
#include <cstdlib>

// A broken promise between parts of the program (a handle that was never made, a second instance
// of a one-off), not an operating error: no operator message can mend it, so the program stops at
// once and says where. Checked in every build.
#define KYRNO_ASSERT(condition, what)                                                           \
    do {                                                                                        \
        if (!(condition)) {                                                                     \
            std::fprintf(stderr, "kyrno: programming error at %s:%d: %s\n", __FILE__, __LINE__, \
                         what);                                                                 \
            std::abort();                                                                       \
        }                                                                                       \
    } while (false)
