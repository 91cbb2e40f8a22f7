# The main window and its handlers.
add_library(app STATIC
  controls.cpp controls.h dialogs.cpp dialogs.h tmain.cpp tmain.h
  tmain_files.cpp tmain_fit.cpp tmain_acquire.cpp)
target_include_directories(app PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(app PUBLIC mainunit chart files fit acquire link Qt6::Widgets)

add_executable(velmarisonde main.cpp)
target_link_libraries(velmarisonde PRIVATE app)
target_compile_definitions(velmarisonde PRIVATE VELMA_EVAULB=$<BOOL:${EVAULB}>)
set_target_properties(velmarisonde PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${VELMA_BIN_DIR})

# The example measurements sit beside the program as measures/.
add_custom_command(TARGET velmarisonde POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E make_directory ${VELMA_BIN_DIR}/measures
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${PROJECT_SOURCE_DIR}/examples/measures ${VELMA_BIN_DIR}/measures
  VERBATIM)
