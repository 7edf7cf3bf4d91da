# Helpers shared by the project's CMake files.

# quendra_library(<target> <dir> [INCLUDE_AS <path>] [LIBS <deps...>] [PRIVATE <deps...>]
#                 [EXCLUDE <files...>])
# A static library from every .cpp/.c file in <dir> (recursively), but the EXCLUDE files. LIBS are
# the dependencies its headers expose (users compile against them too); PRIVATE those only its
# sources use.
# Its public include path is <dir> itself, or with INCLUDE_AS a folder of its own in the build tree
# that holds nothing but <dir> under the name <path> (a symbolic link): sources then include its
# headers as "<path>/Header.h", and a library that sits beside others in one source folder exposes
# only itself, so a target sees the headers of the libraries it links and of no other.
function(quendra_library target dir)
  cmake_parse_arguments(Q "" "INCLUDE_AS" "LIBS;PRIVATE;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.c)
  if(Q_EXCLUDE AND srcs)
    list(REMOVE_ITEM srcs ${Q_EXCLUDE})
  endif()
  if(NOT srcs)
    set(srcs ${CMAKE_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  add_library(${target} STATIC ${srcs})
  if(Q_INCLUDE_AS)
    set(view ${CMAKE_BINARY_DIR}/include/${target})
    get_filename_component(parent ${view}/${Q_INCLUDE_AS} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${dir} ${view}/${Q_INCLUDE_AS} SYMBOLIC)
    target_include_directories(${target} PUBLIC ${view})
  else()
    target_include_directories(${target} PUBLIC ${dir})
  endif()
  target_link_libraries(${target} PUBLIC ${Q_LIBS} PRIVATE ${Q_PRIVATE})
  # Remembered for quendra_headers_alone() and the layer check (tests/layers).
  set_property(GLOBAL APPEND PROPERTY QUENDRA_LIBRARIES ${target})
  set_target_properties(${target} PROPERTIES QUENDRA_FOLDER ${dir} QUENDRA_INCLUDE_AS "${Q_INCLUDE_AS}")
endfunction()

# quendra_headers_alone()
# Every header of every quendra_library compiles on its own: per header a generated source that
# includes nothing but that header, as the code spells it ("Dicom/core/DcmUtils.h"), compiled
# with the include folders, definitions and options of the header's own library (Qt's for the
# widget libraries). One object library <target>_alone per library, all of them part of the
# default build and gathered by the target headers_alone; a header added to a library's folder
# is picked up when the build runs. Call it once, after every library is defined.
function(quendra_headers_alone)
  get_property(libraries GLOBAL PROPERTY QUENDRA_LIBRARIES)
  add_custom_target(headers_alone)
  foreach(target ${libraries})
    get_target_property(dir ${target} QUENDRA_FOLDER)
    get_target_property(as ${target} QUENDRA_INCLUDE_AS)
    file(GLOB_RECURSE headers CONFIGURE_DEPENDS RELATIVE ${dir} ${dir}/*.h)
    if(NOT headers)
      continue()
    endif()
    list(SORT headers)
    set(folder ${CMAKE_BINARY_DIR}/headers-alone/${target})
    set(sources "")
    foreach(header ${headers})
      if(as)
        set(spelled "${as}/${header}")
      else()
        set(spelled "${header}")
      endif()
      set(source ${folder}/${header}.cpp)
      file(CONFIGURE OUTPUT ${source} CONTENT "#include \"${spelled}\"\n")
      list(APPEND sources ${source})
    endforeach()
    # The sources of headers that are gone.
    file(GLOB_RECURSE stale ${folder}/*.cpp)
    list(REMOVE_ITEM stale ${sources})
    if(stale)
      file(REMOVE ${stale})
    endif()
    add_library(${target}_alone OBJECT ${sources})
    target_include_directories(${target}_alone PRIVATE
      $<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>)
    target_compile_definitions(${target}_alone PRIVATE
      $<TARGET_PROPERTY:${target},COMPILE_DEFINITIONS>)
    # Neither code nor debug information is wanted from these, only the compiler's verdict.
    target_compile_options(${target}_alone PRIVATE $<TARGET_PROPERTY:${target},COMPILE_OPTIONS>
      -O0 -g0)
    add_dependencies(headers_alone ${target}_alone)
  endforeach()
endfunction()

# quendra_test(<name> SOURCES <files...> [LIBS <deps...>] LABELS unit|process [<labels...>]
#              [RESOURCE_LOCK <locks...>] [TIMEOUT <seconds>])
# A GoogleTest executable with the project's test main; each test case becomes one CTest test.
# Every program carries one of two labels:
#   unit     the test runs alone in its own process: it starts no other program and talks to no
#            peer (a fork of itself, or a loopback socket it opens and closes itself, is allowed);
#            `ctest -L unit` takes seconds;
#   process  real peers, other programs (DICOM tools, xmllint, openssl, probes) or the Router
#            program: `ctest -L process`.
function(quendra_test name)
  cmake_parse_arguments(Q "" "TIMEOUT" "SOURCES;LIBS;LABELS;RESOURCE_LOCK" ${ARGN})
  if("unit" IN_LIST Q_LABELS AND "process" IN_LIST Q_LABELS)
    message(FATAL_ERROR "quendra_test(${name}): LABELS unit and process exclude each other")
  elseif(NOT "unit" IN_LIST Q_LABELS AND NOT "process" IN_LIST Q_LABELS)
    message(FATAL_ERROR "quendra_test(${name}): LABELS must name unit or process")
  endif()
  add_executable(${name} ${Q_SOURCES})
  target_link_libraries(${name} PRIVATE quendra_testsupport ${Q_LIBS})
  if(NOT Q_TIMEOUT)
    set(Q_TIMEOUT 120)
  endif()
  set(props TIMEOUT ${Q_TIMEOUT} LABELS "${Q_LABELS}")
  if(Q_RESOURCE_LOCK)
    list(APPEND props RESOURCE_LOCK "${Q_RESOURCE_LOCK}")
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    PROPERTIES ${props})
endfunction()
