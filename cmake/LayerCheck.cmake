# The build refuses an include that points up the layers: scripts/check-layers.py reads the
# includes of the system's folders again whenever one of their files changes.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(kyrno_layer_folders about app controller detector platform records remote sim views)
list(TRANSFORM kyrno_layer_folders PREPEND ${PROJECT_SOURCE_DIR}/ OUTPUT_VARIABLE kyrno_layer_paths)
list(TRANSFORM kyrno_layer_paths APPEND /*.[ch]*)
file(GLOB_RECURSE kyrno_layer_sources CONFIGURE_DEPENDS ${kyrno_layer_paths})
set(kyrno_layer_stamp ${CMAKE_BINARY_DIR}/layers-checked.stamp)
add_custom_command(
    OUTPUT ${kyrno_layer_stamp}
    COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/scripts/check-layers.py
            --root ${PROJECT_SOURCE_DIR} --stamp ${kyrno_layer_stamp}
    DEPENDS ${PROJECT_SOURCE_DIR}/scripts/check-layers.py ${kyrno_layer_sources}
    COMMENT "Checking that every include points down the layers")
add_custom_target(kyrno_check_layers ALL DEPENDS ${kyrno_layer_stamp})
