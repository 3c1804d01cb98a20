// Test hook of the embedded driver: the server then chooses this process's batches as deadlock
// victims (server error 1205), as a busy real server can.
#pragma once

enum { QREL_DEADLOCK_AT_EXEC = 0, QREL_DEADLOCK_AT_FETCH = 1 };

// The next `count` statements whose text contains `match` (any statement when it is empty)
// fail with a deadlock when they are run (QREL_DEADLOCK_AT_EXEC) or at their first row
// (QREL_DEADLOCK_AT_FETCH), on any embedded connection. A count of 0 stops it.
namespace oqrel {
void qrel_embedded_inject_deadlock(int count, int where, const char* match);
}  // namespace oqrel
using oqrel::qrel_embedded_inject_deadlock;
