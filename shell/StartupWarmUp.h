#pragma once

#include "core/WarmHeap.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

// What the program readies at start, on a thread of its own, so that the installer's first
// measurement of each kind costs about what the next one does. In a fresh process a first analysis
// paid for FFTW's own start (about 10 ms), a plan per transform size (1 to 30 ms), the first write
// of every page of its buffers (about 30 us per 4 KB on the virtual machines measured) and the
// tables it keeps for the next call: tens to hundreds of times the warm call, on the message thread.
//
// In order: the sizes the main component's analysers plan as they are made; each screen's analysis
// run once, at the screen's first settings and 48 kHz, on made-up input (the time-alignment sweep
// with the waterfall and phase split of its result, the distortion screens, the acoustics STI, the
// transfer analyser at every frame size), on a thread that ends there, so that what those analyses
// keep per thread goes with it; every way of running each size they used planned
// (RealFft::prepareSizesInUse); last, a block of the message thread's heap, taken when the warm-up
// is made, written page by page and freed back into that heap (WarmHeap), where the main component
// and the screens' first analyses find their memory. What it leaves is process-wide: the plans, the
// shared windows, the sweep analyses' unity path of the first sweep, the heap's pages.
//
//   ZELApplication::initialise:  warmUp = std::make_unique<StartupWarmUp>();   // returns at once
//
// It takes about half a second of one processor on this machine, while the splash shows for 2.7 s.
// Threads: make it on the message thread (the heap block is that thread's). The steps share nothing
// with the screens but what is thread-safe anyway (RealFft's plans, the caches of windows and of the
// unity path), so a screen that measures before the warm-up has ended computes the same results and
// at most waits for the one plan FFTW is making. Destroying it stops after the step running and
// waits for it.
class StartupWarmUp
{
public:
    StartupWarmUp();
    ~StartupWarmUp();

    StartupWarmUp (const StartupWarmUp&) = delete;
    StartupWarmUp& operator= (const StartupWarmUp&) = delete;

    // Whether every step has run (false when stopped early).
    bool isFinished() const noexcept;

    // For the benchmarks and tests: waits until every step has run, or the limit has passed.
    bool waitUntilFinished (std::chrono::milliseconds limit);

private:
    void run();

    std::atomic<bool> stop { false };
    std::mutex lock;
    std::condition_variable changed;
    std::atomic<bool> finished { false };   // set under the lock
    WarmHeap heap;
    std::thread thread;
};
