# One compiled copy of JUCE, linked by the program, the tests, the rig and the benchmarks.
# The module targets carry their .cpp files as interface sources, so they are linked PRIVATE here
# and their settings re-exported; linking them PUBLIC would compile JUCE again in every consumer.
add_library(zel_juce STATIC)

target_link_libraries(zel_juce PRIVATE
  juce::juce_core juce::juce_events juce::juce_data_structures
  juce::juce_graphics juce::juce_gui_basics juce::juce_gui_extra
  juce::juce_audio_basics juce::juce_audio_devices juce::juce_audio_formats juce::juce_audio_utils
  juce::juce_dsp)

target_compile_definitions(zel_juce PRIVATE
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
  target_compile_definitions(zel_juce PRIVATE JUCE_DSP_USE_STATIC_FFTW=1)
endif()

target_compile_definitions(zel_juce INTERFACE $<TARGET_PROPERTY:zel_juce,COMPILE_DEFINITIONS>)
target_include_directories(zel_juce SYSTEM INTERFACE $<TARGET_PROPERTY:zel_juce,INCLUDE_DIRECTORIES>)

# JUCE's own sources: no warnings from code we do not maintain.
target_compile_options(zel_juce PRIVATE -w)

pkg_check_modules(ZEL_CODECS REQUIRED IMPORTED_TARGET flac vorbis vorbisenc vorbisfile ogg)
pkg_check_modules(ZEL_FFTW REQUIRED IMPORTED_TARGET fftw3f)

target_link_libraries(zel_juce PUBLIC
  juce::juce_recommended_config_flags
  juce::pkgconfig_JUCE_CURL_LINUX_DEPS
  juce::pkgconfig_JUCE_IMG_LINUX_DEPS
  PkgConfig::ZEL_CODECS
  PkgConfig::ZEL_FFTW)
