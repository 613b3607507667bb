# The application frame and the program. Included from the top level after every screen library
# has been added, since the main component creates the screens. The sources stay in shell/.
add_library(zel_app STATIC ${ZEL_APP_SOURCES})
target_include_directories(zel_app PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(zel_app PUBLIC zel_setup zel_timealign zel_analysis zel_tuning zel_levels zel_distortion zel_guide zel_guideflow zel_session zel_report_charts zel_session_document zel_session_file zel_update_dialog zel_help zel_shell PRIVATE zel_warnings)

add_executable(ZEL ${CMAKE_CURRENT_LIST_DIR}/Main.cpp)
target_link_libraries(ZEL PRIVATE zel_app zel_warnings)
set_target_properties(ZEL PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)
