# Checks the include folders of each target (FOLDER/<target>.includes) against the layer table
# (FOLDER/layers.txt, one "<target>|<layer>|<header>|<layers it finds>|<outside>" a line, read
# from docs/code-map.md) with the compiler's preprocessor (COMPILER), the compiler's own folders
# (FOLDER/implicit.txt) left to the compiler. From each target of the project, the header of its
# own layer and of every layer it finds is found as the code spells it ("Dicom/core/DcmUtils.h");
# the header of any other layer is found neither so nor by its bare name ("DcmUtils.h", which a
# source folder put on the path would show). One preprocessor run per target asks __has_include
# for each header, which searches as #include does. What the table itself gets wrong
# (FOLDER/problems.txt) fails the check too.
#
#   cmake -DCOMPILER=<c++> -DFOLDER=<folder> -P LayerIncludes.cmake

cmake_minimum_required(VERSION 3.25)

file(READ ${FOLDER}/problems.txt failures)
file(STRINGS ${FOLDER}/layers.txt rows)
file(STRINGS ${FOLDER}/implicit.txt implicit)

# The layers: name -> header.
set(layers "")
foreach(row ${rows})
  string(REPLACE "|" ";" cells "${row}")
  list(GET cells 1 layer)
  list(GET cells 2 header)
  if(header)
    list(APPEND layers ${layer})
    set(header_${layer} ${header})
  endif()
endforeach()

set(checked 0)
foreach(row ${rows})
  string(REPLACE "|" ";" cells "${row}")
  list(GET cells 0 target)
  list(GET cells 1 layer)
  list(GET cells 2 own)
  list(GET cells 3 finds)
  list(GET cells 4 outside)
  if(outside)
    continue()
  endif()
  separate_arguments(finds UNIX_COMMAND "${finds}")
  foreach(name ${finds})
    if(NOT name IN_LIST layers)
      string(APPEND failures "${target} finds ${name}, which the table does not define\n")
    endif()
  endforeach()

  set(probe "")
  foreach(other ${layers})
    set(header ${header_${other}})
    if(other STREQUAL layer OR other IN_LIST finds)
      string(APPEND probe "#if !__has_include(\"${header}\")\n"
                          "#error ${target} does not find ${header} of ${other}\n#endif\n")
    else()
      get_filename_component(bare ${header} NAME)
      string(APPEND probe "#if __has_include(\"${header}\")\n"
                          "#error ${target} finds ${header} of ${other}\n#endif\n"
                          "#if __has_include(\"${bare}\")\n"
                          "#error ${target} finds ${bare} of ${other} by its bare name\n#endif\n")
    endif()
  endforeach()
  set(source ${FOLDER}/probe_${target}.cpp)
  file(WRITE ${source} "${probe}")

  file(STRINGS ${FOLDER}/${target}.includes folders)
  list(REMOVE_DUPLICATES folders)
  if(implicit)
    list(REMOVE_ITEM folders ${implicit})
  endif()
  set(flags "")
  foreach(dir ${folders})
    list(APPEND flags -I${dir})
  endforeach()
  execute_process(COMMAND ${COMPILER} -std=c++20 -E ${flags} ${source} -o /dev/null
                  RESULT_VARIABLE rc ERROR_VARIABLE errors)
  if(NOT rc EQUAL 0)
    string(APPEND failures "${errors}")
  endif()
  math(EXPR checked "${checked} + 1")
endforeach()

if(failures)
  message(FATAL_ERROR "${failures}")
endif()
list(LENGTH layers count)
message(STATUS "${checked} targets: each finds the layers the map draws for it, of ${count}, and no other")
