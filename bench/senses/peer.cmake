# The senses benchmark casts its rays beside Bullet (Debian libbullet-dev).
find_package(PkgConfig REQUIRED)
pkg_check_modules(BULLET REQUIRED bullet)
target_include_directories(bench_senses SYSTEM PRIVATE ${BULLET_INCLUDE_DIRS})
target_link_libraries(bench_senses PRIVATE ${BULLET_LIBRARIES})
