# The object-lighting benchmark casts its shadow rays beside Bullet (Debian libbullet-dev).
find_package(PkgConfig REQUIRED)
pkg_check_modules(BULLET REQUIRED bullet)
target_include_directories(bench_vorn_lights SYSTEM PRIVATE ${BULLET_INCLUDE_DIRS})
target_link_libraries(bench_vorn_lights PRIVATE ${BULLET_LIBRARIES})
