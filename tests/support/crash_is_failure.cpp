// Under Wine an unhandled fault starts Wine's debugger, which ends the
// program with exit code 0: a test program that crashed would pass. Linked
// into every win32 test program, this ends it with a failure instead.
#include <windows.h>

#include <cstdio>

namespace {

LONG WINAPI FailTheRun(EXCEPTION_POINTERS* fault) {
    std::fprintf(stderr, "the test program crashed: exception 0x%08lX at %p\n",
                 static_cast<unsigned long>(fault->ExceptionRecord->ExceptionCode),
                 fault->ExceptionRecord->ExceptionAddress);
    std::fflush(stderr);
    TerminateProcess(GetCurrentProcess(), 3);
    return EXCEPTION_EXECUTE_HANDLER;
}

const LPTOP_LEVEL_EXCEPTION_FILTER previous = SetUnhandledExceptionFilter(&FailTheRun);

}  // namespace
