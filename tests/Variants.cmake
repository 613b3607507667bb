# The runs that need a build tree of their own, as entries of the release tree's ctest, so that
# scripts/test runs them and -L / -LE select them like any other test:
#   label fuzz:  fuzz.build, then fuzz.<target>: each parser of outside files under libFuzzer (clang,
#                AddressSanitizer, UndefinedBehaviorSanitizer) for a bounded number of runs
#   label tsan:  tsan.build, then tsan: the code shared between the audio thread, workers and the
#                message thread under ThreadSanitizer
#   label debug: debug.build, then debug.shell and, for each screen subsystem (setup, timealign,
#                analysis, tuning, levels, distortion), debug.<label> and debug.<label>_jack, and debug.guide
#                (the guided mode starts no JACK servers): the windowed suites with JUCE's own checks and leak
#                detector on (a Debug tree at -Og), under a virtual display
# Each run is a script that also works by hand (scripts/fuzz, scripts/tsan, scripts/debug-tests).
# A build is a fixture of its runs: selecting a run selects its build, and a failed build skips its
# runs. Builds get long time-outs: a cold build compiles all of JUCE once more (instrumented).

set(ZEL_SCRIPTS ${PROJECT_SOURCE_DIR}/scripts)
set(ZEL_BUILD_TIMEOUT 5400)

# The variant runs start several test processes of their own; ctest counts them as two. A run whose
# tests mostly wait in real time (WAITS: the JACK suites, whose dummy servers keep the audio clock)
# counts as one, so that it does not hold both slots of a two-core machine while it waits: the Debug
# run of the tuning JACK suite used 36 s of processor time in 163 s on two cores.
function(zel_add_variant_run name)
  cmake_parse_arguments(ARG "WAITS" "FIXTURE;TIMEOUT" "LABELS;COMMAND;PROPERTIES" ${ARGN})
  set(processors 2)
  if(ARG_WAITS)
    set(processors 1)
  endif()
  add_test(NAME ${name} COMMAND ${ARG_COMMAND})
  set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}" FIXTURES_REQUIRED ${ARG_FIXTURE}
                       TIMEOUT ${ARG_TIMEOUT} PROCESSORS ${processors} ${ARG_PROPERTIES})
endfunction()

function(zel_add_variant_build name fixture label)
  add_test(NAME ${name} COMMAND ${ARGN})
  set_tests_properties(${name} PROPERTIES LABELS ${label} FIXTURES_SETUP ${fixture}
                       TIMEOUT ${ZEL_BUILD_TIMEOUT} PROCESSORS 2)
endfunction()

# Fuzzing: one entry per target (tests/fuzz/<name>Fuzz.cpp).
find_program(ZEL_CLANG clang++)
if(ZEL_CLANG)
  zel_add_variant_build(fuzz.build fuzz_tree fuzz ${ZEL_SCRIPTS}/fuzz --build)
  file(GLOB ZEL_FUZZ_TARGETS CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/*Fuzz.cpp)
  foreach(source ${ZEL_FUZZ_TARGETS})
    get_filename_component(target ${source} NAME_WE)
    zel_add_variant_run(fuzz.${target} LABELS fuzz FIXTURE fuzz_tree TIMEOUT 900
                        COMMAND ${ZEL_SCRIPTS}/fuzz --no-build --runs 20000 ${target})
  endforeach()
else()
  message(WARNING "clang++ not found: the fuzz runs are left out (scripts/setup installs clang)")
endif()

# ThreadSanitizer.
zel_add_variant_build(tsan.build tsan_tree tsan ${ZEL_SCRIPTS}/tsan --build)
zel_add_variant_run(tsan LABELS tsan FIXTURE tsan_tree TIMEOUT 1800 COMMAND ${ZEL_SCRIPTS}/tsan --run)

# Debug. The inner runs keep the rules their suites have in this tree: with private mounts
# (tests/CMakeLists.txt) the program tests keep their machine-wide state to themselves there too,
# else they take the program's single-instance lock and the suites that start JACK servers run
# alone, in the inner run and, as an entry, in this one.
zel_add_variant_build(debug.build debug_tree debug ${ZEL_SCRIPTS}/debug-tests --build)
if(ZEL_PRIVATE_MOUNTS)
  set(ZEL_DEBUG_PROGRAM_LOCK)
  set(ZEL_DEBUG_JACK_ALONE)
else()
  set(ZEL_DEBUG_PROGRAM_LOCK RESOURCE_LOCK zel_interactive_instance)
  set(ZEL_DEBUG_JACK_ALONE RUN_SERIAL TRUE)
endif()
# The nineteen-step AUTO run on the car is left to the release tree: its steps measure for seconds
# each, and the driver it runs is covered here by the shell suite's own AUTO tests.
zel_add_variant_run(debug.shell LABELS debug FIXTURE debug_tree TIMEOUT 1800
                    COMMAND ${ZEL_SCRIPTS}/debug-tests --run -L shell -E AutoNineteenStepsOnCar
                    PROPERTIES ${ZEL_DEBUG_PROGRAM_LOCK})
# Each screen subsystem twice: its in-process suites, and those that start JACK servers.
foreach(label setup timealign analysis tuning levels distortion)
  zel_add_variant_run(debug.${label} LABELS debug FIXTURE debug_tree TIMEOUT 1800
                      COMMAND ${ZEL_SCRIPTS}/debug-tests --run -L ${label} -LE jack)
  zel_add_variant_run(debug.${label}_jack WAITS LABELS "debug;jack" FIXTURE debug_tree TIMEOUT 1800
                      COMMAND ${ZEL_SCRIPTS}/debug-tests --run -L ${label} -L jack
                      PROPERTIES ${ZEL_DEBUG_JACK_ALONE})
endforeach()
# The help suites (the manual, the info panel, the update dialog's windows and the update check's
# threads) start no JACK servers and take no lock.
zel_add_variant_run(debug.help LABELS debug FIXTURE debug_tree TIMEOUT 1800
                    COMMAND ${ZEL_SCRIPTS}/debug-tests --run -L help)
# The session screen's suites start no JACK servers and take no lock.
zel_add_variant_run(debug.session_screen LABELS debug FIXTURE debug_tree TIMEOUT 1800
                    COMMAND ${ZEL_SCRIPTS}/debug-tests --run -L session_screen)
# The guided mode's suites (its windows among them) start no JACK servers.
zel_add_variant_run(debug.guide LABELS debug FIXTURE debug_tree TIMEOUT 1800
                    COMMAND ${ZEL_SCRIPTS}/debug-tests --run -L guide -LE jack)
