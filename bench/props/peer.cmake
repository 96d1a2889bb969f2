# The bullet volley runs its rays beside Bullet (Debian libbullet-dev).
find_package(PkgConfig REQUIRED)
pkg_check_modules(BULLET REQUIRED bullet)
target_include_directories(bench_props SYSTEM PRIVATE ${BULLET_INCLUDE_DIRS})
target_link_libraries(bench_props PRIVATE ${BULLET_LIBRARIES})
