#pragma once

// A property that fails stops the run like a crash, so libFuzzer keeps the input.

#include <cstdio>
#include <cstdlib>

#define QB_FUZZ_CHECK(condition)                                                                  \
    do {                                                                                          \
        if (!(condition)) {                                                                       \
            std::fprintf(stderr, "%s:%d: property failed: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                         \
        }                                                                                         \
    } while (false)
