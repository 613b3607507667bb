# zel_add_gui_free_library(<name> [SOURCES <file>...])
# The library <name> from the *.cpp files of the calling folder (or the SOURCES named, for a folder
# that holds a GUI library beside it), for computation that a screen
# builds on but that must not draw: it links core and JUCE's base modules only. Its objects are
# linked once more into <name>_without_gui, a program that links nothing of the GUI, so a GUI symbol
# used by mistake fails the build there.
function(zel_add_gui_free_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES" ${ARGN})
  if(ARG_SOURCES)
    set(sources ${ARG_SOURCES})
  else()
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  add_library(${name}_objects OBJECT ${sources})
  target_include_directories(${name}_objects PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name}_objects PUBLIC zel_core_objects PRIVATE zel_warnings)
  # Every model but the session model's own may read and write the session model.
  set(model_objects)
  if(NOT name STREQUAL zel_session_model)
    set(model_objects zel_session_model_objects)
    target_link_libraries(${name}_objects PUBLIC zel_session_model_objects)
  endif()

  file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/${name}_WithoutGui.cpp CONTENT "int main() { return 0; }\n")
  add_executable(${name}_without_gui ${CMAKE_CURRENT_BINARY_DIR}/${name}_WithoutGui.cpp)
  # Core's objects named too: an object library passes on its usage requirements, not its objects.
  target_link_libraries(${name}_without_gui PRIVATE ${name}_objects ${model_objects} zel_core_objects)

  add_library(${name} STATIC)
  target_link_libraries(${name} PUBLIC ${name}_objects ${model_objects} zel_core)
  add_dependencies(${name} ${name}_without_gui)
endfunction()
