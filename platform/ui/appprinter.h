#pragma once
// The application's printer: the one QPrinter (high resolution) that the print, print setup and
// page setup windows share, so that a printer or paper chosen in one is the one the others use.
// Without a system printer a PDF printer on the locale's paper stands in (its file defaults to
// "<documents folder>/Plindoria.pdf"; the print dialog lets the user change it).
// Thread safety: user-interface thread only.

class QPrinter;

// Made on first use, destroyed with the process.
QPrinter& ApplicationPrinter();
// Whether the system has a printer (false: the PDF printer stands in).
bool HasSystemPrinter();
// Puts a fresh printer in place of the current one (tests start from a known printer).
void ResetApplicationPrinter();
