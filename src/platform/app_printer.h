#pragma once
// The program's printer: the one every window prints on, so a choice made in "Printer Setup"
// holds for the next print of any window. Made on first use, on the GUI thread.
class QPrinter;

namespace orv {

QPrinter& ApplicationPrinter();

}  // namespace orv
