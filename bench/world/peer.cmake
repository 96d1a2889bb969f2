# The world benchmark's peer: GSL's R250 generator (libgsl-dev).
find_package(GSL REQUIRED)
target_link_libraries(bench_world PRIVATE GSL::gsl)
