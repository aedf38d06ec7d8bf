# The version of a shipped program, as Windows reads it: vekdns_version.h (for
# its resource script's VERSIONINFO) and its manifest, both in the calling
# folder's build folder, with the version of project(VERSION) in the four
# parts Windows counts. Included by the Windows build.
set(VEKDNS_VERSION_HEADER_IN "${CMAKE_CURRENT_LIST_DIR}/vekdns_version.h.in")

# vekdns_version_resources(TARGET MANIFEST RC): makes the header and, from
# MANIFEST (a .manifest.in), the manifest; RC, one of TARGET's sources, is
# compiled again when either changes, and finds both.
function(vekdns_version_resources target manifest rc)
  set(version_parts ${PROJECT_VERSION_MAJOR} ${PROJECT_VERSION_MINOR} ${PROJECT_VERSION_PATCH}
      ${PROJECT_VERSION_TWEAK} 0 0 0)
  list(SUBLIST version_parts 0 4 version_parts)
  list(JOIN version_parts ", " VEKDNS_VERSION_COMMAS)
  list(JOIN version_parts "." VEKDNS_VERSION_DOTS)
  get_filename_component(manifest_name "${manifest}" NAME)
  string(REGEX REPLACE "\\.in$" "" manifest_name "${manifest_name}")
  configure_file("${VEKDNS_VERSION_HEADER_IN}" "${CMAKE_CURRENT_BINARY_DIR}/vekdns_version.h" @ONLY)
  configure_file("${manifest}" "${CMAKE_CURRENT_BINARY_DIR}/${manifest_name}" @ONLY)
  set_property(SOURCE "${rc}" APPEND PROPERTY OBJECT_DEPENDS
               "${CMAKE_CURRENT_BINARY_DIR}/${manifest_name}" "${CMAKE_CURRENT_BINARY_DIR}/vekdns_version.h")
  target_include_directories(${target} PRIVATE "${CMAKE_CURRENT_BINARY_DIR}")
endfunction()
