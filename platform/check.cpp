/*
 * Reports a broken rule with its source position and aborts, and holds the process-wide switch, a
 * plain unsynchronised bool, for the costly consistency checks.
 */
#include "platform/check.h"

#include <cstdio>
#include <cstdlib>

namespace {
#ifdef NDEBUG
bool g_consistencyChecks = false;  // switched by SetConsistencyChecks (the test mains)
#else
bool g_consistencyChecks = true;
#endif
}  // namespace

void FailCheck(const char* what, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, what);
    std::fflush(stderr);
    std::abort();
}

bool ConsistencyChecksEnabled() { return g_consistencyChecks; }
void SetConsistencyChecks(bool on) { g_consistencyChecks = on; }
