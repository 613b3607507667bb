#pragma once

namespace testsupport
{
    // On a crash (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT) writes the signal, the faulting address
    // with the mapping it falls in (for SIGBUS: which file or shared memory was cut short) and the
    // stack to stderr, then dies of the same signal. A test runner shows nothing more than "Bus error".
    void installCrashReport();
}
