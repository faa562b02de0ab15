// The process's limit of open files, raised where each program starts: a scan
// holds descriptors of many directories at once (the read-ahead up to half of
// those the process may still open), and the soft limit many systems set
// (1,024) is far below the hard one. Raising it is the program's choice, made
// once in its main(), never a side effect of a library.
#pragma once

namespace volmar {

// Raises the soft limit of open files to the hard limit (2^20 where the hard
// limit is unlimited). Does nothing where the soft limit is the hard one
// already or the system refuses.
void RaiseOpenFileLimit();

}  // namespace volmar
