// Mutex and ConditionVariable of common/worker_thread.h on Windows. Apart
// from WorkerThread so that a program that only starts threads does not
// import the lock functions, which Windows XP lacks.
#include "common/worker_thread.h"

namespace sfx {

void Mutex::lock() { AcquireSRWLockExclusive(&lock_); }
void Mutex::unlock() { ReleaseSRWLockExclusive(&lock_); }

void ConditionVariable::Wait(std::unique_lock<Mutex>& lock) {
  SleepConditionVariableSRW(&condition_, &lock.mutex()->lock_, INFINITE, 0);
}
void ConditionVariable::NotifyAll() { WakeAllConditionVariable(&condition_); }

}  // namespace sfx
