# The real Max SDK base as an external dependency: a max-sdk-base checkout, or its c74support
# folder. Nothing of it is copied into the build.
#
#   zorvic_find_max_sdk(<root> <prefix>) sets <prefix>_MAX_INCLUDES, <prefix>_MSP_INCLUDES,
#     <prefix>_MAXAPI_LIBRARY and <prefix>_MAXAUDIO_LIBRARY in the caller, or fails with a message
#     that says what is missing.
#   zorvic_use_max_sdk() makes the SDK the host layer: the targets MaxAPI and MaxAudio become the
#     SDK's headers with its x64 import libraries, and zorvic_use_maxapi(<target>) links both.
function(zorvic_find_max_sdk root prefix)
  # A checkout holds c74support/; the c74support folder holds the include folders itself.
  set(suffixes_max c74support/max-includes max-includes)
  set(suffixes_msp c74support/msp-includes msp-includes)
  find_path(${prefix}_MAX_INCLUDES ext.h PATHS ${root} PATH_SUFFIXES ${suffixes_max}
            NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  find_path(${prefix}_MSP_INCLUDES buffer.h PATHS ${root} PATH_SUFFIXES ${suffixes_msp}
            NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  if(NOT ${prefix}_MAX_INCLUDES OR NOT ${prefix}_MSP_INCLUDES)
    message(FATAL_ERROR "${root} is no Max SDK base: it holds neither c74support/max-includes/ext.h "
                        "and c74support/msp-includes/buffer.h nor max-includes/ext.h and "
                        "msp-includes/buffer.h (give a max-sdk-base checkout or its c74support folder)")
  endif()
  find_file(${prefix}_MAXAPI_LIBRARY MaxAPI.lib PATHS ${${prefix}_MAX_INCLUDES}/x64
            NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  find_file(${prefix}_MAXAUDIO_LIBRARY MaxAudio.lib PATHS ${${prefix}_MSP_INCLUDES}/x64
            NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  if(NOT ${prefix}_MAXAPI_LIBRARY OR NOT ${prefix}_MAXAUDIO_LIBRARY)
    message(FATAL_ERROR "${root} holds no x64/MaxAPI.lib beside max-includes and x64/MaxAudio.lib "
                        "beside msp-includes")
  endif()
  foreach(var MAX_INCLUDES MSP_INCLUDES MAXAPI_LIBRARY MAXAUDIO_LIBRARY)
    set(${prefix}_${var} ${${prefix}_${var}} PARENT_SCOPE)
  endforeach()
endfunction()

macro(zorvic_use_max_sdk)
  if(NOT WIN32)
    message(FATAL_ERROR "ZORVIC_MAX_SDK builds the Windows external: use the toolchain "
                        "cmake/mingw-w64-x86_64.cmake")
  endif()
  zorvic_find_max_sdk(${ZORVIC_MAX_SDK} ZORVIC_SDK)
  # System includes: the SDK's own warnings are not the project's.
  add_library(MaxAPI INTERFACE)
  target_include_directories(MaxAPI SYSTEM INTERFACE ${ZORVIC_SDK_MAX_INCLUDES})
  target_link_libraries(MaxAPI INTERFACE ${ZORVIC_SDK_MAXAPI_LIBRARY})
  target_compile_definitions(MaxAPI INTERFACE ZORVIC_MAX_SDK=1 WIN_VERSION)
  add_library(MaxAudio INTERFACE)
  target_include_directories(MaxAudio SYSTEM INTERFACE ${ZORVIC_SDK_MSP_INCLUDES})
  target_link_libraries(MaxAudio INTERFACE ${ZORVIC_SDK_MAXAUDIO_LIBRARY} MaxAPI)

  function(zorvic_use_maxapi target)
    target_link_libraries(${target} PRIVATE MaxAPI MaxAudio)
  endfunction()
endmacro()
