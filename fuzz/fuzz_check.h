#pragma once

// What a fuzz target does when one of its properties fails: says which, with
// the bytes concerned, and aborts, so that libFuzzer keeps the input as a
// crash and a CI run fails.

#include <QByteArray>

#include <cstdio>
#include <cstdlib>

namespace Fuzz {

[[noreturn]] inline void fail(const char *property, const QByteArray &detail = QByteArray())
{
    std::fprintf(stderr, "\nproperty failed: %s\n", property);
    if (!detail.isEmpty())
        std::fprintf(stderr, "  %s\n", detail.constData());
    std::fflush(stderr);
    std::abort();
}

} // namespace Fuzz

#define FUZZ_CHECK(condition, property)                                                                              \
    do {                                                                                                             \
        if (!(condition))                                                                                            \
            Fuzz::fail(property);                                                                                    \
    } while (0)

#define FUZZ_CHECK_BYTES(condition, property, bytes)                                                                 \
    do {                                                                                                             \
        if (!(condition))                                                                                            \
            Fuzz::fail(property, (bytes));                                                                           \
    } while (0)
