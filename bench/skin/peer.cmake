# The skinning benchmark's peer: osgAnimation's RigTransformSoftware
# (libopenscenegraph-dev).
find_package(OpenSceneGraph REQUIRED COMPONENTS osgAnimation)
target_include_directories(bench_skin SYSTEM PRIVATE ${OPENSCENEGRAPH_INCLUDE_DIRS})
target_link_libraries(bench_skin PRIVATE ${OPENSCENEGRAPH_LIBRARIES})
