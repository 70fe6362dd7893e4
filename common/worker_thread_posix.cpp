#include "common/worker_thread.h"

#include <system_error>

namespace sfx {

int ProcessorCount() {
  unsigned processors = std::thread::hardware_concurrency();
  return processors > 0 ? static_cast<int>(processors) : 1;
}

void Mutex::lock() { mutex_.lock(); }
void Mutex::unlock() { mutex_.unlock(); }

void ConditionVariable::Wait(std::unique_lock<Mutex>& lock) {
  // The standard condition variable waits on the std::mutex inside; the
  // caller's lock keeps owning it throughout.
  std::unique_lock<std::mutex> inner(lock.mutex()->mutex_, std::adopt_lock);
  condition_.wait(inner);
  inner.release();
}
void ConditionVariable::NotifyAll() { condition_.notify_all(); }

bool WorkerThread::Start(void (*entry)(void*), void* argument) {
  try {
    thread_ = std::thread(entry, argument);
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

void WorkerThread::Join() {
  if (thread_.joinable()) thread_.join();
}

}  // namespace sfx
