/*
 * Backs a mutex with a Windows slim reader/writer lock kept in its own field. A thread that locks
 * it twice deadlocks.
 */
#include "platform/static_mutex.h"

#include "win32.h"

namespace platform {

static_assert(sizeof(SRWLOCK) == sizeof(void*), "an SRWLOCK is one pointer");

void StaticMutex::lock() { AcquireSRWLockExclusive(reinterpret_cast<PSRWLOCK>(&lock_)); }

void StaticMutex::unlock() { ReleaseSRWLockExclusive(reinterpret_cast<PSRWLOCK>(&lock_)); }

bool StaticMutex::try_lock() { return TryAcquireSRWLockExclusive(reinterpret_cast<PSRWLOCK>(&lock_)) != 0; }

}  // namespace platform
