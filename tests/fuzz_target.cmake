# One fuzz target per parser of outside input. With the tests it is linked with a replay driver and
# run over its seed corpus (corpus/<name>) and deterministic mutations as an ordinary test under the
# sanitizers; with TARNOVELL_FUZZ (clang) it is also a libFuzzer binary, fuzz/<group>/fuzz_<group>_<name>,
# for scripts/fuzz. One clang build can so serve both.
#   tarnovell_fuzz_target(<group> <name> LIBS <library>... [MUTATIONS <count>])
if(TARNOVELL_FUZZ)
  # Every libFuzzer binary, for scripts/fuzz to build in one go.
  add_custom_target(fuzz_targets)
endif()
if(TARNOVELL_TESTS)
  # The replay driver, compiled once for every target.
  add_library(tarnovell_fuzz_replay OBJECT ${PROJECT_SOURCE_DIR}/tests/btc/fuzz/replay_main.cpp)
endif()
function(tarnovell_fuzz_target group name)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "MUTATIONS" "LIBS")
  if(NOT arg_MUTATIONS)
    set(arg_MUTATIONS 20000)
  endif()
  set(target fuzz_${group}_${name})
  # The target's own source, compiled once for the replay test and the libFuzzer binary alike: with
  # TARNOVELL_FUZZ every unit carries the coverage instrumentation, so both take the same object.
  add_library(${target}_input OBJECT fuzz_${name}.cpp)
  target_link_libraries(${target}_input PRIVATE ${arg_LIBS})
  if(TARNOVELL_TESTS)
    add_executable(${target} $<TARGET_OBJECTS:${target}_input>
                             $<TARGET_OBJECTS:tarnovell_fuzz_replay>)
    target_link_libraries(${target} PRIVATE ${arg_LIBS})
    add_test(NAME fuzz_replay.${group}_${name}
             COMMAND ${target} ${CMAKE_CURRENT_SOURCE_DIR}/corpus/${name} ${arg_MUTATIONS})
  endif()
  if(TARNOVELL_FUZZ)
    set(fuzzer ${target}_libfuzzer)
    add_executable(${fuzzer} $<TARGET_OBJECTS:${target}_input>)
    set_target_properties(${fuzzer} PROPERTIES OUTPUT_NAME ${target}
                                               RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz/${group})
    target_link_options(${fuzzer} PRIVATE -fsanitize=fuzzer)
    if(TARNOVELL_SANITIZE)
      # libFuzzer's runtime puts libstdc++ before a shared sanitizer runtime, which must come first.
      target_link_options(${fuzzer} PRIVATE -static-libsan)
    endif()
    target_link_libraries(${fuzzer} PRIVATE ${arg_LIBS})
    add_dependencies(fuzz_targets ${fuzzer})
  endif()
endfunction()
