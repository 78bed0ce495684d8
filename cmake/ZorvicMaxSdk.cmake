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
  set(base "")
  foreach(candidate ${root}/c74support ${root})
    if(EXISTS ${candidate}/max-includes/ext.h AND EXISTS ${candidate}/msp-includes/buffer.h)
      set(base ${candidate})
      break()
    endif()
  endforeach()
  if(NOT base)
    message(FATAL_ERROR "${root} is no Max SDK base: it holds neither c74support/max-includes/ext.h "
                        "and c74support/msp-includes/buffer.h nor max-includes/ext.h and "
                        "msp-includes/buffer.h (give a max-sdk-base checkout or its c74support folder)")
  endif()
  set(maxapi ${base}/max-includes/x64/MaxAPI.lib)
  set(maxaudio ${base}/msp-includes/x64/MaxAudio.lib)
  if(NOT EXISTS ${maxapi} OR NOT EXISTS ${maxaudio})
    message(FATAL_ERROR "${base} holds no max-includes/x64/MaxAPI.lib and "
                        "msp-includes/x64/MaxAudio.lib, the SDK's Win64 import libraries")
  endif()
  set(${prefix}_MAX_INCLUDES ${base}/max-includes PARENT_SCOPE)
  set(${prefix}_MSP_INCLUDES ${base}/msp-includes PARENT_SCOPE)
  set(${prefix}_MAXAPI_LIBRARY ${maxapi} PARENT_SCOPE)
  set(${prefix}_MAXAUDIO_LIBRARY ${maxaudio} PARENT_SCOPE)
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
