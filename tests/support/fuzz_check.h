// The fuzz targets' check of an invariant: when it fails, the fuzzer stops (as on a
// crash, keeping the input) and the line names the invariant, so that a saved input
// explains itself when replayed.
#ifndef QUELLOR_TESTS_SUPPORT_FUZZ_CHECK_H
#define QUELLOR_TESTS_SUPPORT_FUZZ_CHECK_H

#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(ok)                                                                  \
    do {                                                                                \
        if (!(ok)) {                                                                    \
            std::fprintf(stderr, "%s:%d: broken: %s\n", __FILE__, __LINE__, #ok);      \
            std::abort();                                                               \
        }                                                                               \
    } while (false)

#endif
