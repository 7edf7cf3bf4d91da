# Helpers shared by the project's CMake files.

# quendra_library(<target> <dir> LIBS <deps...>)
# A static library from every .cpp/.c file in <dir> (recursively), with <dir> as public include path.
function(quendra_library target dir)
  cmake_parse_arguments(Q "" "" "LIBS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.c)
  if(NOT srcs)
    set(srcs ${CMAKE_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  add_library(${target} STATIC ${srcs})
  target_include_directories(${target} PUBLIC ${dir})
  target_link_libraries(${target} PUBLIC ${Q_LIBS})
endfunction()

# quendra_test(<name> SOURCES <files...> [LIBS <deps...>] [LABELS <labels...>]
#              [RESOURCE_LOCK <locks...>] [TIMEOUT <seconds>])
# A GoogleTest executable with the project's test main; each test case becomes one CTest test.
function(quendra_test name)
  cmake_parse_arguments(Q "" "TIMEOUT" "SOURCES;LIBS;LABELS;RESOURCE_LOCK" ${ARGN})
  add_executable(${name} ${Q_SOURCES})
  target_link_libraries(${name} PRIVATE quendra_testsupport ${Q_LIBS})
  if(NOT Q_TIMEOUT)
    set(Q_TIMEOUT 120)
  endif()
  set(props TIMEOUT ${Q_TIMEOUT})
  if(Q_LABELS)
    list(APPEND props LABELS "${Q_LABELS}")
  endif()
  if(Q_RESOURCE_LOCK)
    list(APPEND props RESOURCE_LOCK "${Q_RESOURCE_LOCK}")
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    PROPERTIES ${props})
endfunction()
