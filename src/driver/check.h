// -Check: reads TALVORN.CFG and EXTRACT.LST exactly as a run would and
// checks what a run needs, one finding a line ("file:line: level: text",
// levels error, warning and note), then a summary line. It writes nothing
// and takes no lock.
#pragma once

/// Runs the check and ends the program: 0 when no error was found, 2
/// otherwise.
[[noreturn]] void RunCheck();
