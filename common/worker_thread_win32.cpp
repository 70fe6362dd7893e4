/*
 * Counts the usable processors and runs threads from a heap record that Start hands to the new
 * thread, while Join waits and closes the handle.
 */
#include "common/worker_thread.h"

#include <process.h>

#include <new>

namespace sfx {

int ProcessorCount() {
  DWORD_PTR process = 0, system = 0;
  int count = 0;
  // Each pass clears the lowest set bit: 1011 becomes 1010, 1000, then 0, which counts 3.
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system))
    for (; process != 0; process &= process - 1) ++count;
  return count > 0 ? count : 1;
}

namespace {

struct ThreadCall {
  void (*entry)(void*);
  void* argument;
};

// _beginthreadex rather than CreateThread: the C runtime's per-thread data
// is set up and freed with the thread.
unsigned __stdcall RunThreadCall(void* data) {
  // Copied and freed first, so that the record is gone even if the entry never returns.
  ThreadCall call = *static_cast<ThreadCall*>(data);
  delete static_cast<ThreadCall*>(data);
  call.entry(call.argument);
  return 0;
}

}  // namespace

bool WorkerThread::Start(void (*entry)(void*), void* argument) {
  ThreadCall* call = new (std::nothrow) ThreadCall{entry, argument};
  if (call == nullptr) return false;
  uintptr_t thread = _beginthreadex(nullptr, 0, &RunThreadCall, call, 0, nullptr);
  if (thread == 0) {
    // No thread took the record over, so it is still owned here.
    delete call;
    return false;
  }
  thread_.reset(reinterpret_cast<HANDLE>(thread));
  return true;
}

void WorkerThread::Join() {
  if (!thread_) return;
  WaitForSingleObject(thread_.get(), INFINITE);
  thread_.reset();
}

}  // namespace sfx
