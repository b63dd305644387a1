# Compiler flags of the fuzz build: every library is instrumented for
# coverage (fuzzer-no-link) and runs under ASan and UBSan; only the fuzz
# targets link the libFuzzer driver. The library's assertions catch an index
# past the end of a vector or string, which ASan misses inside the capacity.
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "ZELTRA_FUZZ needs clang: configure with -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang")
endif()
add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all
                    -fno-omit-frame-pointer -gline-tables-only -D_GLIBCXX_ASSERTIONS)
add_link_options(-fsanitize=address,undefined)
