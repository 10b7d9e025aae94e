#pragma once
// The program's string table (res/strings.inc), in English. Every visible text and every message
// is looked up here by its numeric id; the user interface may translate it (app/base/ui/uistrings.h).
// Thread safety: the table is constant; any thread may read it.

#include <string>
#include <string_view>
#include <vector>

// The English UTF-8 text of the string id, or "" when the table has no such id.
const char* LoadString(int id);
bool HasString(int id);
// Every id of the table, ascending.
std::vector<int> StringTableIds();

// The two parts of a command's string "status text\ntooltip": the part before the first "\n"
// and the part after it (the whole text when it has no "\n").
std::string_view StatusPart(std::string_view text);
std::string_view TooltipPart(std::string_view text);

// Replaces the first "%s" of format by argument and turns "%%" into "%"; the rest stays as it
// is. The shape of the classic one-argument message boxes.
std::string FormatOneArgument(std::string_view format, std::string_view argument);
