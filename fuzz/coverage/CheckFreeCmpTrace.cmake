# Builds fuzz/coverage/CheckFreeCmpTrace.cpp, the comparison-tracing plug-in of
# the fuzz build (see that file for why).
#
#   vosk_cmp_trace_plugin(<clang++> <variable>)  sets <variable> to the plug-in,
#       or to nothing without the LLVM headers of that compiler's version
#   vosk_trace_program_comparisons_only()        the fuzz build's compiles load it
#
# It is built at configure time because every object of the fuzz build loads it
# before its first compile. Its file name carries its source's hash, so a
# changed plug-in changes every compile line and no cached object outlives it.
function(vosk_cmp_trace_plugin clang variable)
  set(source ${CMAKE_SOURCE_DIR}/fuzz/coverage/CheckFreeCmpTrace.cpp)
  set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
  execute_process(COMMAND ${clang} -dumpversion OUTPUT_VARIABLE version OUTPUT_STRIP_TRAILING_WHITESPACE)
  string(REGEX MATCH "^[0-9]+" major "${version}")
  find_program(VOSK_LLVM_CONFIG_${major} NAMES llvm-config-${major})
  set(config ${VOSK_LLVM_CONFIG_${major}})
  file(MD5 ${source} hash)
  set(plugin ${CMAKE_BINARY_DIR}/coverage/CheckFreeCmpTrace-${hash}.so)
  if(config AND NOT EXISTS ${plugin})
    execute_process(COMMAND ${config} --cxxflags OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE
                    RESULT_VARIABLE rc)
    if(rc EQUAL 0)
      string(REPLACE "-I" "-isystem " flags "${flags}")
      separate_arguments(flags UNIX_COMMAND "${flags}")
      file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/coverage)
      execute_process(COMMAND ${clang} -shared -fPIC -O2 -Wall -Wextra -Werror ${flags} ${source}
                              -o ${plugin}.part RESULT_VARIABLE rc ERROR_VARIABLE error)
      if(rc EQUAL 0)
        file(RENAME ${plugin}.part ${plugin})
      else()
        message(WARNING "The comparison-tracing plug-in did not build:\n${error}")
      endif()
    endif()
  endif()
  if(EXISTS ${plugin})
    set(${variable} ${plugin} PARENT_SCOPE)
  else()
    set(${variable} "" PARENT_SCOPE)
  endif()
endfunction()

function(vosk_trace_program_comparisons_only)
  vosk_cmp_trace_plugin(${CMAKE_CXX_COMPILER} plugin)
  if(plugin)
    add_compile_options(-fno-sanitize-coverage=trace-cmp -fpass-plugin=${plugin})
  else()
    message(WARNING "Fuzz build: no comparison-tracing plug-in; the sanitizers' checks are traced too")
  endif()
endfunction()
