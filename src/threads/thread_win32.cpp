/*
 * Starts and joins the library's threads on Windows. lumo_thread_start creates the thread
 * suspended, sets its priority through a handle opened by thread id, chooses a processor with
 * processor_for_spec from the number of threads already started, and then resumes it.
 * thread_wrapper runs on the new thread: it names the thread for an attached debugger and through
 * the thread description where kernel32 exports it, then calls the entry and stores the result in
 * the LumoThread. The wrapper reads the LumoThread, so that object must stay alive until
 * lumo_thread_join.
 */
#include <windows.h>
#include <mmsystem.h>

#include <algorithm>
#include <cstring>
#include <atomic>
#include <cstdint>

#include "threads/kernel32_lookup.h"
#include "threads/processors.h"
#include "threads/thread.h"
#include "threads/thread_internal.h"

namespace lumo {
namespace {

constexpr DWORD kThreadNameException = 0x406D1388;

using IsDebuggerPresentFn = BOOL(WINAPI*)();
using SetIdealProcessorFn = DWORD(WINAPI*)(HANDLE, DWORD);
using SetDescriptionFn = HRESULT(WINAPI*)(HANDLE, PCWSTR);

// Each kernel32 export is looked up by name once and cached in a static; it can be null where the
// system lacks it, and every caller checks for that.
IsDebuggerPresentFn is_debugger_present_function() {
  static const IsDebuggerPresentFn fn =
      kernel32_function_as<IsDebuggerPresentFn>("IsDebuggerPresent");
  return fn;
}

SetIdealProcessorFn set_ideal_processor_function() {
  static const SetIdealProcessorFn fn =
      kernel32_function_as<SetIdealProcessorFn>("SetThreadIdealProcessor");
  return fn;
}

SetDescriptionFn set_description_function() {
  static const SetDescriptionFn fn = kernel32_function_as<SetDescriptionFn>("SetThreadDescription");
  return fn;
}

// The exception-filter swap is process-wide: one naming at a time.
std::atomic<LONG> g_naming_busy{0};

LONG WINAPI continue_after_thread_name(EXCEPTION_POINTERS* info) {
  // Only the naming exception is continued; any other code is passed on to the next handler.
  return info->ExceptionRecord->ExceptionCode == kThreadNameException ? EXCEPTION_CONTINUE_EXECUTION
                                                                      : EXCEPTION_CONTINUE_SEARCH;
}

// The debuggers' convention: they read the name from the arguments of a
// special exception raised on (or naming) the thread.
void name_for_debugger(const char* name, DWORD thread_id) {
  IsDebuggerPresentFn debugger_present = is_debugger_present_function();
  // The exception is raised only when a debugger is attached; a missing IsDebuggerPresent counts
  // as no debugger.
  if (!debugger_present || !debugger_present()) return;
  LONG expected = 0;
  // On failure compare_exchange_weak writes the current value into expected, so it is reset to 0
  // before the next try; a busy flag is waited on in 1 ms sleeps.
  while (!g_naming_busy.compare_exchange_weak(expected, 1)) {
    expected = 0;
    Sleep(1);
  }
  struct {
    DWORD type;
    LPCSTR name;
    DWORD thread_id;
    DWORD flags;
  } record{0x1000, name, thread_id, 0};
  static_assert(sizeof record == 3 * sizeof(ULONG_PTR),
                "the naming record is three pointer-sized words");
  ULONG_PTR arguments[3];
  // The record's bytes become the three pointer-sized exception arguments; the static_assert makes
  // a size mismatch a compile error.
  std::memcpy(arguments, &record, sizeof arguments);
  // The filter is swapped in only for the duration of the raise and the previous one restored
  // after; because the swap is process-wide, it happens under the busy flag.
  LPTOP_LEVEL_EXCEPTION_FILTER previous = SetUnhandledExceptionFilter(continue_after_thread_name);
  RaiseException(kThreadNameException, 0, 3, arguments);
  SetUnhandledExceptionFilter(previous);
  g_naming_busy.store(0);
}

// The newer, persistent description, where the system has it.
void describe_thread(const char* name) {
  SetDescriptionFn describe = set_description_function();
  if (!describe) return;
  wchar_t wide[64];
  // Converts with the ANSI code page into at most 64 wide characters including the terminator;
  // when the name does not fit or conversion fails the result is 0 and no description is set.
  if (MultiByteToWideChar(CP_ACP, 0, name, -1, wide, 64) > 0) describe(GetCurrentThread(), wide);
}

DWORD WINAPI thread_wrapper(void* argument) {
  auto* t = static_cast<LumoThread*>(argument);
  // Runs on the new thread before its entry, so GetCurrentThread in describe_thread is this
  // thread. thread_id was stored by the starter before ResumeThread.
  if (thread_naming_enabled() && t->name && t->name[0]) {
    name_for_debugger(t->name, t->thread_id);
    describe_thread(t->name);
  }
  // The entry's result is kept in the LumoThread; the thread's own exit code is always 0.
  t->result = t->entry(t->argument);
  return 0;
}

int priority_for_spec(uint32_t spec) {
  switch (spec) {
    case 1:
      return THREAD_PRIORITY_LOWEST;
    case 2:
      return THREAD_PRIORITY_BELOW_NORMAL;
    case 3:
      return THREAD_PRIORITY_NORMAL;
    case 4:
      return THREAD_PRIORITY_ABOVE_NORMAL;
    case 5:
      return THREAD_PRIORITY_HIGHEST;
    case 6:
    case 7:
    case 8:
      // Relative to the thread calling lumo_thread_start: 6, 7 and 8 give its priority -1, +0 and
      // +1, so a creator at THREAD_PRIORITY_NORMAL (0) with spec 8 gets 1.
      return GetThreadPriority(GetCurrentThread()) + static_cast<int>(spec) - 7;
    default:
      break;
  }
  // Raw form: with the low nibble all set, the priority is the spec shifted right by 4 as a signed
  // value, so 0x2F gives 2. Anything else gives normal priority.
  if ((spec & 0xF) == 0xF) return static_cast<int32_t>(spec) >> 4;
  return THREAD_PRIORITY_NORMAL;
}

bool set_priority_through(DWORD access, DWORD thread_id, int priority) {
  // A separate handle opened by id with only the asked-for access, closed again either way; false
  // when either the open or the set fails.
  HANDLE h = OpenThread(access, FALSE, thread_id);
  if (!h) return false;
  const bool done = SetThreadPriority(h, priority) != 0;
  CloseHandle(h);
  return done;
}

// The least access first; some systems (Wine among them) set the priority
// only through full set-information access.
void set_priority(DWORD thread_id, uint32_t spec) {
  const int priority = priority_for_spec(spec);
  if (!set_priority_through(THREAD_SET_LIMITED_INFORMATION, thread_id, priority)) {
    set_priority_through(THREAD_SET_INFORMATION, thread_id, priority);
  }
}

void place(HANDLE thread, int32_t cpu, uint32_t spec) {
  SetIdealProcessorFn set_ideal = set_ideal_processor_function();
  // With bit 1 clear and SetThreadIdealProcessor available, the processor is only a preference;
  // otherwise the affinity mask holds that one bit. The caller limits cpu to 0..63, so the shift
  // stays inside the mask.
  if (!(spec & 2) && set_ideal) {
    set_ideal(thread, static_cast<DWORD>(cpu));
  } else {
    SetThreadAffinityMask(thread, DWORD_PTR{1} << cpu);
  }
}

}  // namespace

int lumo_thread_start(LumoThread* thread, ThreadEntry entry, void* argument, uint32_t stack_size,
                      uint32_t priority_spec, uint32_t processor_spec, const char* name) {
  // Makes the one-time read of the environment happen on the starting thread.
  thread_naming_enabled();  // read the variable on the first start
  thread->entry = entry;
  thread->argument = argument;
  thread->name = name;
  thread->result = 0;
  thread->processor = -1;
  // Created suspended, so that priority and placement hold from its first
  // instruction; the size is the initial commit, the reserve is the program's.
  DWORD id = 0;
  HANDLE h = CreateThread(nullptr, stack_size, thread_wrapper, thread, CREATE_SUSPENDED, &id);
  // A failed create returns 0 before the counter or the timer is touched.
  if (!h) return 0;
  thread->handle = h;
  thread->thread_id = id;
  thread->has_handle = true;
  if (priority_spec != 0) set_priority(id, priority_spec);
  // fetch_add returns the count before this thread: it serves both as the round-robin index and as
  // the sign of the first start.
  const uint32_t n = g_started_threads.fetch_add(1);
  const int32_t cpu = processor_for_spec(processor_spec, n);
  // Processors 64 and above are not placed, but are still recorded in processor.
  if (cpu >= 0 && cpu < 64) place(h, cpu, processor_spec);
  thread->processor = cpu;
  if (n == 0) timeBeginPeriod(1);
  // Only now can thread_wrapper run, after handle, thread_id, priority and placement are all set.
  ResumeThread(h);
  return 1;
}

void lumo_thread_join(LumoThread* thread) {
  if (!thread->has_handle) return;
  // When the wait fails, the handle stays open and the thread still counts as started.
  if (WaitForSingleObject(static_cast<HANDLE>(thread->handle), INFINITE) != WAIT_OBJECT_0) return;
  CloseHandle(static_cast<HANDLE>(thread->handle));
  thread->handle = nullptr;
  thread->has_handle = false;
  // fetch_sub returning 1 means this was the last started thread, which ends the timer request
  // made on the first start.
  if (g_started_threads.fetch_sub(1) == 1) timeEndPeriod(1);
}

}  // namespace lumo
