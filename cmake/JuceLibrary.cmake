# One compiled copy of JUCE, in two archives: zel_juce_base (everything but the GUI) and zel_juce
# (the GUI modules, linking zel_juce_base). The measurement core links only the first, so a GUI
# symbol used in core/ fails the link of core's check program (core/CMakeLists.txt).
#
# Every module is compiled once, in the one object library below, so every JUCE translation unit
# sees the same settings, the JUCE_MODULE_AVAILABLE_* set of all modules included; project code sees
# that same set (re-exported by zel_juce_base). Compiling the base modules on their own, with a
# smaller set, would build classes such as those of juce_audio_devices (which includes
# juce_graphics when it is available) two ways: an ODR fault.
#
# The module targets carry their .cpp files as interface sources, so they are linked PRIVATE and
# their settings re-exported; linking them PUBLIC would compile JUCE again in every consumer.
#
# The fuzz tree builds only parsers of outside files and what they link, none of which draws: it
# compiles the base modules alone (one set in that tree as well) and has no zel_juce.
add_library(zel_juce_modules OBJECT)

target_link_libraries(zel_juce_modules PRIVATE
  juce::juce_core juce::juce_events juce::juce_data_structures juce::juce_graphics
  juce::juce_audio_basics juce::juce_audio_devices juce::juce_audio_formats juce::juce_dsp)
if(NOT ZEL_FUZZ)
  target_link_libraries(zel_juce_modules PRIVATE juce::juce_gui_basics juce::juce_gui_extra juce::juce_audio_utils)
endif()

target_compile_definitions(zel_juce_modules PRIVATE
  JUCE_WEB_BROWSER=0
  JUCE_USE_CURL=1
  JUCE_JACK=1
  JUCE_ALSA=1
  JUCE_USE_MP3AUDIOFORMAT=1
  JUCE_USE_FLAC=1
  JUCE_USE_OGGVORBIS=1
  JUCE_USE_CDREADER=0
  JUCE_USE_CDBURNER=0
  JUCE_STANDALONE_APPLICATION=1
  JUCE_DISPLAY_SPLASH_SCREEN=0)

# FFTW behind juce::dsp::FFT; off only to compare with JUCE's built-in FFT (scripts/bench --builtin-fft).
option(ZEL_FFTW "Run juce::dsp::FFT on FFTW" ON)
if(ZEL_FFTW)
  target_compile_definitions(zel_juce_modules PRIVATE JUCE_DSP_USE_STATIC_FFTW=1)
endif()

# JUCE's own sources: no warnings from code we do not maintain.
target_compile_options(zel_juce_modules PRIVATE -w)

pkg_check_modules(ZEL_CODECS REQUIRED IMPORTED_TARGET flac vorbis vorbisenc vorbisfile ogg)
pkg_check_modules(ZEL_FFTW REQUIRED IMPORTED_TARGET fftw3f)

# JUCE's recommended flags (-O3 in Release, -g -O0 in Debug), with the Debug tree's optimisation as a
# setting: at -Og or -O1 JUCE and the measurement code run faster than at -O0, and NDEBUG stays
# undefined and DEBUG defined, so JUCE_DEBUG, jassert and the leak detector stay on at any level.
set(ZEL_DEBUG_OPTIMISATION -O0 CACHE STRING "Optimisation of a Debug tree (-O0, -Og, -O1, ...)")
add_library(zel_config_flags INTERFACE)
target_compile_options(zel_config_flags INTERFACE
  $<$<CONFIG:Debug>:-g ${ZEL_DEBUG_OPTIMISATION}> $<$<CONFIG:Release>:-O3>)
# The same level for the targets made from here on that link no JUCE (CMake's Debug flags are -g
# alone, which is -O0).
if(NOT ZEL_DEBUG_OPTIMISATION STREQUAL "-O0")
  add_compile_options($<$<CONFIG:Debug>:${ZEL_DEBUG_OPTIMISATION}>)
endif()

set(ZEL_JUCE_LINKED
  zel_config_flags
  juce::pkgconfig_JUCE_CURL_LINUX_DEPS
  juce::pkgconfig_JUCE_IMG_LINUX_DEPS
  PkgConfig::ZEL_CODECS
  PkgConfig::ZEL_FFTW)
target_link_libraries(zel_juce_modules PRIVATE ${ZEL_JUCE_LINKED})

# The GUI: windows, components, look and feel, the device chooser and the plug-in hosting that
# juce_audio_utils brings along. juce_graphics stays in the base: core's records hold juce::Colour.
set(ZEL_JUCE_GUI_MODULES juce_gui_basics juce_gui_extra juce_audio_processors juce_audio_utils)
list(JOIN ZEL_JUCE_GUI_MODULES "|" gui_modules)
set(gui_objects "/(${gui_modules})/[^/]*$")

add_library(zel_juce_base STATIC $<FILTER:$<TARGET_OBJECTS:zel_juce_modules>,EXCLUDE,${gui_objects}>)
add_dependencies(zel_juce_base zel_juce_modules)

target_compile_definitions(zel_juce_base INTERFACE $<TARGET_PROPERTY:zel_juce_modules,COMPILE_DEFINITIONS>)
target_include_directories(zel_juce_base SYSTEM INTERFACE $<TARGET_PROPERTY:zel_juce_modules,INCLUDE_DIRECTORIES>)

# The system libraries the modules name (alsa, freetype, zlib, ...), without their sources.
target_link_libraries(zel_juce_base PUBLIC ${ZEL_JUCE_LINKED} INTERFACE
  $<LINK_ONLY:juce::juce_core> $<LINK_ONLY:juce::juce_events> $<LINK_ONLY:juce::juce_data_structures>
  $<LINK_ONLY:juce::juce_graphics> $<LINK_ONLY:juce::juce_audio_basics> $<LINK_ONLY:juce::juce_audio_devices>
  $<LINK_ONLY:juce::juce_audio_formats> $<LINK_ONLY:juce::juce_dsp>)

if(NOT ZEL_FUZZ)
  add_library(zel_juce STATIC $<FILTER:$<TARGET_OBJECTS:zel_juce_modules>,INCLUDE,${gui_objects}>)
  add_dependencies(zel_juce zel_juce_modules)
  target_link_libraries(zel_juce PUBLIC zel_juce_base INTERFACE
    $<LINK_ONLY:juce::juce_gui_extra> $<LINK_ONLY:juce::juce_audio_utils>)
endif()
