# The markov-batch benchmark's helper program; bench/run_batch_bench.sh builds and runs it.
add_executable(bench_batch ${CMAKE_CURRENT_LIST_DIR}/bench_batch.cpp)
target_link_libraries(bench_batch PRIVATE markov_model)
