# Checks the include folders of each layer (FOLDER/<target>.includes, the layers lowest first in
# FOLDER/layers.txt as "<target>|<header>", the compiler's own folders in FOLDER/implicit.txt) with
# the compiler's preprocessor (COMPILER): a layer's own header is found, the header of every layer
# above it is not. One preprocessor run per layer asks __has_include for each header, which
# searches as #include does.
#
#   cmake -DCOMPILER=<c++> -DFOLDER=<folder> -P LayerIncludes.cmake

file(STRINGS ${FOLDER}/layers.txt layers)
file(STRINGS ${FOLDER}/implicit.txt implicit)
set(targets "")
set(headers "")
foreach(layer ${layers})
  string(REPLACE "|" ";" parts "${layer}")
  list(GET parts 0 target)
  list(GET parts 1 header)
  list(APPEND targets ${target})
  list(APPEND headers ${header})
endforeach()
list(LENGTH targets count)
math(EXPR last "${count} - 1")

set(failures "")
foreach(i RANGE ${last})
  list(GET targets ${i} target)
  list(GET headers ${i} own)
  set(probe "#if !__has_include(\"${own}\")\n#error ${target} does not find its own ${own}\n#endif\n")
  math(EXPR above "${i} + 1")
  if(above LESS_EQUAL last)
    foreach(j RANGE ${above} ${last})
      list(GET targets ${j} higher)
      list(GET headers ${j} header)
      string(APPEND probe "#if __has_include(\"${header}\")\n"
                          "#error ${target} finds ${header} of the higher layer ${higher}\n#endif\n")
    endforeach()
  endif()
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
endforeach()

if(failures)
  message(FATAL_ERROR "${failures}")
endif()
message(STATUS "${count} layers: each finds its own header and none of a higher layer")
