# The NPC frame benchmark's peer: osgAnimation (libopenscenegraph-dev).
find_package(OpenSceneGraph REQUIRED COMPONENTS osgAnimation osgUtil)
target_include_directories(bench_npcframe SYSTEM PRIVATE ${OPENSCENEGRAPH_INCLUDE_DIRS})
target_link_libraries(bench_npcframe PRIVATE ${OPENSCENEGRAPH_LIBRARIES})
