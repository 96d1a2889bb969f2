# The particle benchmark's peer: osgParticle (libopenscenegraph-dev), drawn
# through Mesa's llvmpipe (OSMesa).
find_package(OpenSceneGraph REQUIRED COMPONENTS osgParticle osgUtil osgDB)
target_include_directories(bench_effects SYSTEM PRIVATE ${OPENSCENEGRAPH_INCLUDE_DIRS})
target_link_libraries(bench_effects PRIVATE ${OPENSCENEGRAPH_LIBRARIES})
find_library(OSMESA_LIBRARY OSMesa REQUIRED)
target_link_libraries(bench_effects PRIVATE ${OSMESA_LIBRARY})
