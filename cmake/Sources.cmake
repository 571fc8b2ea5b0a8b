# Source collection for libraries that span several folders (the platform layer,
# the raster library): each folder hands its *.cpp and *.c files to a named
# group, and the group's owner builds one library from them.

# pk_collect_sources(<group> [SUBFOLDERS <folders...>]): add this folder's
# sources to <group>, and those of the named subfolders (a folder filed by
# concern: each subfolder holds one concern of the same library).
function(pk_collect_sources group)
  cmake_parse_arguments(C "" "" "SUBFOLDERS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  foreach(dir ${C_SUBFOLDERS})
    file(GLOB found CONFIGURE_DEPENDS
      ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.c)
    if(NOT IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${dir})
      message(FATAL_ERROR "pk_collect_sources(${group}): no folder ${dir}")
    endif()
    list(APPEND srcs ${found})
  endforeach()
  set_property(GLOBAL APPEND PROPERTY PK_SOURCES_${group} ${srcs})
endfunction()

# pk_group_sources(<group> <out-var>): the sources handed to <group> so far.
function(pk_group_sources group out)
  get_property(srcs GLOBAL PROPERTY PK_SOURCES_${group})
  set(${out} ${srcs} PARENT_SCOPE)
endfunction()
