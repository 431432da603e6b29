# Fails unless the engine library's dynamic symbols are a subset of the twelve functions
# of engine.h and include the nine that this library defines today.
# Arguments: -DLIB=<path of libengine.so> -DNM=<nm>
cmake_minimum_required(VERSION 3.25)
set(allowed run_world load_hist read_world unlock_world clear_world free_world new_world
            init_engine free_engine parse_equation area_cofm suggest_external_dt)
set(required run_world load_hist read_world unlock_world clear_world free_world new_world
             init_engine free_engine)
execute_process(COMMAND "${NM}" -D --defined-only "${LIB}" OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIB}")
endif()
string(REPLACE "\n" ";" lines "${out}")
set(found)
foreach(line IN LISTS lines)
  if(line MATCHES "^[0-9a-fA-F]* +([A-Za-z]) +([^ ]+)$")
    set(kind "${CMAKE_MATCH_1}")
    set(name "${CMAKE_MATCH_2}")
    # Absolute markers the linker places in every shared object are not the engine's.
    if(kind STREQUAL "A")
      continue()
    endif()
    if(NOT name IN_LIST allowed)
      message(FATAL_ERROR "libengine.so exports ${name}, which is not one of the twelve")
    endif()
    list(APPEND found "${name}")
  endif()
endforeach()
foreach(name IN LISTS required)
  if(NOT name IN_LIST found)
    message(FATAL_ERROR "libengine.so does not export ${name}")
  endif()
endforeach()
message(STATUS "libengine.so exports: ${found}")
