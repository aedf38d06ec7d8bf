# Builds the program's .ico files from the editable text grids kept next to
# this file.  Include it from src/ui/CMakeLists.txt; afterwards
# VEKDNS_ICON_FILES lists the generated icons so the resource script can
# depend on them and be rebuilt whenever a drawing changes.

find_package(Python3 COMPONENTS Interpreter REQUIRED)

set(_vekdns_icon_res_dir "${CMAKE_CURRENT_LIST_DIR}")
get_filename_component(_vekdns_make_ico
    "${CMAKE_CURRENT_LIST_DIR}/../../../tools/icons/make_ico.py" ABSOLUTE)

set(_vekdns_window_grids
    "${_vekdns_icon_res_dir}/window-16.txt")
# Order matters: Windows picks images by size, but keep 16 before 32 so the
# file reads the same way as the grids.
set(_vekdns_browse_grids
    "${_vekdns_icon_res_dir}/browse-16.txt"
    "${_vekdns_icon_res_dir}/browse-32.txt")

add_custom_command(
    OUTPUT "${CMAKE_CURRENT_BINARY_DIR}/window.ico"
    COMMAND Python3::Interpreter "${_vekdns_make_ico}"
            "${CMAKE_CURRENT_BINARY_DIR}/window.ico" ${_vekdns_window_grids}
    DEPENDS "${_vekdns_make_ico}" ${_vekdns_window_grids}
    COMMENT "Generating window.ico"
    VERBATIM)

add_custom_command(
    OUTPUT "${CMAKE_CURRENT_BINARY_DIR}/browse.ico"
    COMMAND Python3::Interpreter "${_vekdns_make_ico}"
            "${CMAKE_CURRENT_BINARY_DIR}/browse.ico" ${_vekdns_browse_grids}
    DEPENDS "${_vekdns_make_ico}" ${_vekdns_browse_grids}
    COMMENT "Generating browse.ico"
    VERBATIM)

set(VEKDNS_ICON_FILES
    "${CMAKE_CURRENT_BINARY_DIR}/window.ico"
    "${CMAKE_CURRENT_BINARY_DIR}/browse.ico")
