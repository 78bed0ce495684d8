# Compiler settings shared by every target of the project.

add_compile_options(-Wall -Wextra)
if(ZORVIC_NATIVE)
  add_compile_options(-march=native)
endif()

# Sanitizer builds are for finding faults, not for speed: -O1 keeps Eigen-heavy
# sources quick to compile while the suite still runs fast enough.
if(NOT ZORVIC_SANITIZE STREQUAL "")
  add_compile_options(-O1)
endif()
if(ZORVIC_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(ZORVIC_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT ZORVIC_SANITIZE STREQUAL "")
  message(FATAL_ERROR "ZORVIC_SANITIZE must be empty, 'address' or 'thread'")
endif()

# Adds one GoogleTest executable as one CTest test.
#   zorvic_add_test(NAME <name> SOURCES <files...> [LIBS <targets...>] [LABELS <labels...>])
# Label "threads" marks suites that the ThreadSanitizer job runs.
function(zorvic_add_test)
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE zorvic_core GTest::gtest GTest::gtest_main ${T_LIBS})
  # The ThreadSanitizer build exists for the threaded suites only: the others stay
  # declared (callers may add to them) but are neither built nor run there.
  if(ZORVIC_SANITIZE STREQUAL "thread" AND NOT "threads" IN_LIST T_LABELS)
    set_target_properties(${T_NAME} PROPERTIES EXCLUDE_FROM_ALL ON)
    return()
  endif()
  add_test(NAME ${T_NAME} COMMAND ${T_NAME})
  set_tests_properties(${T_NAME} PROPERTIES TIMEOUT 600)
  if(T_LABELS)
    set_tests_properties(${T_NAME} PROPERTIES LABELS "${T_LABELS}")
  endif()
endfunction()

# Adds every folder of the calling directory that has its own CMakeLists.txt,
# so that a new topic folder needs no registration.
function(zorvic_add_topic_folders)
  file(GLOB children LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/*)
  foreach(child ${children})
    if(IS_DIRECTORY ${child} AND EXISTS ${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()
