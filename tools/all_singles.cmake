# The exhaustive check runs on every core.
find_package(Threads REQUIRED)
target_link_libraries(all_singles PRIVATE Threads::Threads)
