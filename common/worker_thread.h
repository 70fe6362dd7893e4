// A mutex, a condition variable and joinable threads for worker pools. On
// Windows they are SRW locks, condition variables and C runtime threads, which
// keep the C++ library's POSIX thread layer out of the programs; elsewhere
// they are the standard library's.
#pragma once
#include <mutex>  // std::lock_guard and std::unique_lock, which work on Mutex

#ifdef _WIN32
#include <windows.h>

#include "common/unique_handle.h"
#else
#include <condition_variable>
#include <thread>
#endif

namespace sfx {

// The number of processors this process may run on; at least 1.
int ProcessorCount();

// Not recursive. lock/unlock are spelled for std::lock_guard and std::unique_lock.
class Mutex {
 public:
  Mutex() = default;
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  void lock();
  void unlock();

 private:
  friend class ConditionVariable;
#ifdef _WIN32
  SRWLOCK lock_ = SRWLOCK_INIT;
#else
  std::mutex mutex_;
#endif
};

class ConditionVariable {
 public:
  ConditionVariable() = default;
  ConditionVariable(const ConditionVariable&) = delete;
  ConditionVariable& operator=(const ConditionVariable&) = delete;

  // `lock` holds its mutex before and after; wake-ups may be spurious.
  void Wait(std::unique_lock<Mutex>& lock);
  // Waits until `done()` is true, checking it under the lock.
  template <typename Predicate>
  void Wait(std::unique_lock<Mutex>& lock, Predicate done) {
    while (!done()) Wait(lock);
  }
  void NotifyAll();

 private:
#ifdef _WIN32
  CONDITION_VARIABLE condition_ = CONDITION_VARIABLE_INIT;
#else
  std::condition_variable condition_;
#endif
};

// One thread running entry(argument). Move-only; the destructor joins.
class WorkerThread {
 public:
  WorkerThread() = default;
  WorkerThread(WorkerThread&&) = default;
  WorkerThread& operator=(WorkerThread&&) = delete;
  ~WorkerThread() { Join(); }

  // False when the system could not start the thread; nothing runs then.
  bool Start(void (*entry)(void*), void* argument);
  // Waits for the thread to end; nothing when it was never started.
  void Join();
#ifdef _WIN32
  // For a window's thread that must serve messages while it waits for the
  // thread to end; null when none was started.
  HANDLE handle() const { return thread_.get(); }
#endif

 private:
#ifdef _WIN32
  UniqueHandle<KernelHandleTraits> thread_;
#else
  std::thread thread_;
#endif
};

}  // namespace sfx
