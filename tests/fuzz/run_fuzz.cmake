# Builds the settings parser's fuzzer with clang and runs it for SECONDS seconds.
# cmake -DSOURCE=<Darkwell tree> -DBUILD=<folder> -DCLANGXX=<clang++> -DSECONDS=20 -P run_fuzz.cmake
foreach(v SOURCE BUILD CLANGXX SECONDS)
  if(NOT ${v})
    message(FATAL_ERROR "run_fuzz.cmake needs -D${v}=...")
  endif()
endforeach()

execute_process(
  COMMAND ${CMAKE_COMMAND} -S ${SOURCE}/tests/fuzz -B ${BUILD} -DCMAKE_CXX_COMPILER=${CLANGXX}
          -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDARKWELL_SOURCE=${SOURCE}
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "configuring the fuzzer failed")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "building the fuzzer failed")
endif()

# New inputs go to a corpus in the build folder; the seeds in the source tree are read only.
file(MAKE_DIRECTORY ${BUILD}/corpus)
execute_process(
  COMMAND ${BUILD}/settings_fuzz -max_total_time=${SECONDS} -max_len=4096 -timeout=10
          -print_final_stats=1 -artifact_prefix=${BUILD}/ ${BUILD}/corpus ${SOURCE}/tests/fuzz/settings_seeds
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the settings fuzzer found a fault (status ${rc}); the input is in ${BUILD}")
endif()
