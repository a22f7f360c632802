# The chart window's repaint benchmark; included from bench/CMakeLists.txt when the windows are built.
find_package(Qt6 6.4 REQUIRED COMPONENTS Widgets Charts)

add_executable(bench_chart ${CMAKE_CURRENT_LIST_DIR}/bench_chart.cpp)
target_include_directories(bench_chart PRIVATE ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(bench_chart PRIVATE markov_ui markov_model benchmark::benchmark Qt6::Widgets Qt6::Charts)
