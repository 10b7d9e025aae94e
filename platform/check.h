#pragma once
// Checks of the program's own rules, which hold whatever the input: a broken one is a programming
// error, so the program stops (message on standard error, then abort) in every build, with or
// without NDEBUG.
//
// Consistency checks that cost time (the edit history's check that nothing changed the document
// behind its back) run only when switched on: by default in builds without NDEBUG, and in every
// test program, whose main switches them on.
//
// Thread safety: PL_CHECK may run on any thread; switch the consistency checks before other
// threads start.

[[noreturn]] void FailCheck(const char* what, const char* file, int line);

#define PL_CHECK(condition, what)                                  \
    do {                                                           \
        if (!(condition)) FailCheck((what), __FILE__, __LINE__);   \
    } while (false)

bool ConsistencyChecksEnabled();
void SetConsistencyChecks(bool on);
