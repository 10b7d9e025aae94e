#pragma once
// The main window's title: "<frame title> - [<document>]", the document being its full path or,
// without one, its title, with "*" inside the brackets while it is modified.
// Thread safety: pure function.

#include <string>
#include <string_view>

// The frame title: the first field of string 128.
std::string FrameTitle();
std::string MakeFrameTitle(std::string_view frameTitle, std::string_view path, std::string_view title, bool modified);
