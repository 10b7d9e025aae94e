#pragma once
// The names of the string table's texts (res/strings.inc): `inline constexpr int kStr... = id;`
// for every text that is no command's, each id and each name once, made from the table itself.
// Code names a string id by its name here, never by its number (a command's string is named by
// its command id, app/base/command_ids.h); the named_ids test checks it.
// Thread safety: constants only.

#define PL_STRING(id, text)
#define PL_NAMED_STRING(id, name, text) inline constexpr int name = id;
#include "res/strings.inc"
#undef PL_NAMED_STRING
#undef PL_STRING
