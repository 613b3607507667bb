/*
 * Installs one handler for five fatal signals that writes a report to stderr and then lets the
 * signal end the process. The handler can interrupt the program anywhere, even inside malloc, so
 * the code beneath it formats numbers and reads the memory map by hand, in fixed buffers. What the
 * handler needs, a warmed-up backtrace and a stack of its own, is prepared before it is
 * registered.
 */
#include "tests/support/CrashReport.h"

#include <array>
#include <csignal>
#include <cstdint>
#include <cstring>

#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>

namespace testsupport
{
    namespace
    {
        // Only async-signal-safe calls below: write, open, read, close, backtrace_symbols_fd.
        void say (const char* text)
        {
            const auto length = std::strlen (text);
            // The empty branch consumes the result of write; a dying process has no other way to
            // report a failed write.
            if (write (STDERR_FILENO, text, length) < 0) {}
        }

        void sayHex (std::uintptr_t value)
        {
            // Room for "0x", two digits a byte and the terminator, which the zero initialisation
            // supplies.
            std::array<char, 2 + 2 * sizeof (value) + 1> text {};
            text[0] = '0';
            text[1] = 'x';
            // Takes the highest four bits first and keeps leading zeros: with 8-byte addresses the
            // shifts run from 60 down to 0.
            for (size_t i = 0; i < 2 * sizeof (value); ++i)
                text[2 + i] = "0123456789abcdef"[(value >> (4 * (2 * sizeof (value) - 1 - i))) & 0xf];
            say (text.data());
        }

        // Leaves p on the first character that is not a lower-case hex digit: "1f-" gives 31 and
        // stops at the dash.
        std::uintptr_t parseHex (const char*& p)
        {
            std::uintptr_t v = 0;
            for (;; ++p)
            {
                const char c = *p;
                if (c >= '0' && c <= '9')      v = (v << 4) | static_cast<std::uintptr_t> (c - '0');
                else if (c >= 'a' && c <= 'f') v = (v << 4) | static_cast<std::uintptr_t> (c - 'a' + 10);
                else return v;
            }
        }

        // Prints the line of /proc/self/maps whose range holds the address.
        void sayMappingOf (std::uintptr_t address)
        {
            const int fd = open ("/proc/self/maps", O_RDONLY | O_CLOEXEC);
            if (fd < 0)
                return;

            // Static, to keep 4 KB off the signal stack.
            static std::array<char, 4096> line;
            size_t used = 0;
            char c;

            while (read (fd, &c, 1) == 1)
            {
                if (c != '\n')
                {
                    // An overlong line loses its tail, but the address range stands at its start
                    // and is still parsed.
                    if (used + 1 < line.size())
                        line[used++] = c;
                    continue;
                }

                line[used] = '\0';
                const char* p = line.data();
                const auto begin = parseHex (p);
                // Steps over the dash between the two bounds, as in "1000-3000 r--p". The end is
                // exclusive: 2fff belongs to this mapping, 3000 does not.
                ++p;
                const auto end = parseHex (p);

                if (address >= begin && address < end)
                {
                    say ("  in mapping: ");
                    say (line.data());
                    say ("\n");
                    break;
                }
                used = 0;
            }
            close (fd);
        }

        const char* nameOf (int sig)
        {
            switch (sig)
            {
                case SIGSEGV: return "SIGSEGV";
                case SIGBUS:  return "SIGBUS";
                case SIGILL:  return "SIGILL";
                case SIGFPE:  return "SIGFPE";
                case SIGABRT: return "SIGABRT";
                default:      return "signal";
            }
        }

        void onCrash (int sig, siginfo_t* info, void*)
        {
            say ("\n*** test process died of ");
            say (nameOf (sig));
            say (" at address ");
            sayHex (reinterpret_cast<std::uintptr_t> (info->si_addr));
            say ("\n");
            sayMappingOf (reinterpret_cast<std::uintptr_t> (info->si_addr));

            static std::array<void*, 64> frames;
            const int n = backtrace (frames.data(), static_cast<int> (frames.size()));
            // Writes straight to the descriptor, whereas backtrace_symbols would allocate its
            // result.
            backtrace_symbols_fd (frames.data(), n, STDERR_FILENO);

            signal (sig, SIG_DFL);
            // The signal is blocked while its handler runs, so this one is delivered on return and
            // ends the process by default action, leaving the true signal in its exit status.
            raise (sig);
        }
    }

    void installCrashReport()
    {
        // backtrace() loads libgcc on first use, which is not safe inside the handler.
        std::array<void*, 1> warm;
        backtrace (warm.data(), 1);

        // After a stack overflow the normal stack has no room for a handler. Static because the
        // kernel goes on using this memory after the function returns; sigaltstack sets it for the
        // calling thread.
        static std::array<char, 64 * 1024> alternateStack;
        stack_t stack {};
        stack.ss_sp = alternateStack.data();
        stack.ss_size = alternateStack.size();
        sigaltstack (&stack, nullptr);

        struct sigaction action {};
        action.sa_sigaction = onCrash;
        action.sa_flags = static_cast<int> (SA_SIGINFO | SA_ONSTACK | SA_RESETHAND);
        sigemptyset (&action.sa_mask);

        for (const int sig : { SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT })
            sigaction (sig, &action, nullptr);
    }
}
