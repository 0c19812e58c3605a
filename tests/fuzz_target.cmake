# One fuzz target per parser of outside input. With TARNOVELL_FUZZ (clang) it is a libFuzzer binary
# for scripts/fuzz; otherwise it is linked with a replay driver and run over its seed corpus
# (corpus/<name>) and deterministic mutations as an ordinary test under the sanitizers.
#   tarnovell_fuzz_target(<group> <name> LIBS <library>... [MUTATIONS <count>])
function(tarnovell_fuzz_target group name)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "MUTATIONS" "LIBS")
  if(NOT arg_MUTATIONS)
    set(arg_MUTATIONS 20000)
  endif()
  set(target fuzz_${group}_${name})
  if(TARNOVELL_FUZZ)
    add_executable(${target} fuzz_${name}.cpp)
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer)
    target_link_options(${target} PRIVATE -fsanitize=fuzzer)
  else()
    add_executable(${target} fuzz_${name}.cpp ${PROJECT_SOURCE_DIR}/tests/btc/fuzz/replay_main.cpp)
    add_test(NAME fuzz_replay.${group}_${name}
             COMMAND ${target} ${CMAKE_CURRENT_SOURCE_DIR}/corpus/${name} ${arg_MUTATIONS})
  endif()
  target_link_libraries(${target} PRIVATE ${arg_LIBS})
endfunction()
