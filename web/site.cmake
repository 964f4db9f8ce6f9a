# The site of the web build (tools/web.sh): one page per program, each with
# its program compiled to WebAssembly with the browser backend, and an index.
# Everything lands in <build>/site, ready for any static host.
set(SUITE_SITE_DIR ${CMAKE_BINARY_DIR}/site)

add_library(backend_web OBJECT platform/backend_web.cpp)
target_link_libraries(backend_web PUBLIC platform_core)
suite_target(backend_web)

add_custom_target(site ALL)

# The shipped files, one package for every page (shipped.data, loaded by
# shipped.js), so that the browser fetches and caches them once; they seed
# the programs' directory (web/suite.js).
add_custom_command(
  OUTPUT ${SUITE_SITE_DIR}/shipped.data ${SUITE_SITE_DIR}/shipped.js
  COMMAND ${CMAKE_COMMAND} -E make_directory ${SUITE_SITE_DIR}
  COMMAND ${CMAKE_COMMAND} -E chdir ${SUITE_SITE_DIR} ${EMSCRIPTEN_ROOT_PATH}/tools/file_packager shipped.data
          --preload ${SUITE_DATA_DIR}@/shipped --js-output=shipped.js
  DEPENDS shipped_data ${SUITE_DATA_DIR}/apar ${SUITE_DATA_DIR}/collages
  COMMENT "Packing the shipped files for the pages"
  VERBATIM)
add_custom_target(site_shipped DEPENDS ${SUITE_SITE_DIR}/shipped.data)
add_dependencies(site site_shipped)
set(SUITE_PAGE_ENTRIES "")
foreach(name ${SUITE_PROGRAMS})
  if(NOT EXISTS ${CMAKE_SOURCE_DIR}/${name}/main.cpp)
    continue()
  endif()
  add_executable(${name}_page ${name}/main.cpp)
  set_target_properties(${name}_page PROPERTIES OUTPUT_NAME ${name} RUNTIME_OUTPUT_DIRECTORY ${SUITE_SITE_DIR})
  target_link_libraries(${name}_page PRIVATE ${name}_lib backend_web)
  suite_target(${name}_page)
  # Asyncify: the one thread of the program gives the browser its turn at
  # every wait, so no special server headers (for threads) are needed.
  target_link_options(${name}_page PRIVATE -sASYNCIFY -sASYNCIFY_STACK_SIZE=262144 -sENVIRONMENT=web
                      -sFORCE_FILESYSTEM=1 -sEXPORTED_RUNTIME_METHODS=FS,addRunDependency,removeRunDependency
                      -lidbfs.js)
  configure_file(${CMAKE_SOURCE_DIR}/web/page.html.in ${SUITE_SITE_DIR}/${name}.html @ONLY)
  add_dependencies(site ${name}_page)
  # The index shows each program's own picture: its menu icon
  # (tools/install.cmake), drawn by the web build's replay tool.
  add_custom_command(
    OUTPUT ${SUITE_SITE_DIR}/${name}.png
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_BINARY_DIR}/icons/${name}.png ${SUITE_SITE_DIR}/${name}.png
    DEPENDS ${CMAKE_BINARY_DIR}/icons/${name}.png
    VERBATIM)
  add_custom_target(${name}_page_icon DEPENDS ${SUITE_SITE_DIR}/${name}.png)
  add_dependencies(${name}_page_icon suite_icons)
  add_dependencies(site ${name}_page_icon)
  string(APPEND SUITE_PAGE_ENTRIES
         "<li><a href=\"${name}.html\"><img src=\"${name}.png\" width=\"96\" height=\"96\" alt=\"\">"
         "<span><b>${name}</b> ${generic_name_${name}}</span></a></li>\n")
endforeach()
configure_file(${CMAKE_SOURCE_DIR}/web/index.html.in ${SUITE_SITE_DIR}/index.html @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/web/suite.js ${SUITE_SITE_DIR}/suite.js COPYONLY)
