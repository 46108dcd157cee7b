# Run by CTest (test level_objects): fails when the object of a vector level
# of the block converter, conv/block_<level>.cpp, defines any global or weak
# symbol but the table of its converter's entry points,
# sumi::convert_<level>.  Such a symbol holds code or data built for that
# level's instructions, and the linker may keep it for every caller, so that
# a processor without those instructions crashes.
#
#   cmake -DNM=<the toolchain's nm> -DOBJECTS=<objects of sumi_core>
#         -P level-objects.cmake

set(levels 0)
set(failed "")
foreach(object IN LISTS OBJECTS)
  get_filename_component(file ${object} NAME)
  if(NOT file MATCHES "^block_([a-z0-9]+)\\.cpp\\.")
    continue()
  endif()
  set(level ${CMAKE_MATCH_1})
  math(EXPR levels "${levels} + 1")
  # sumi::convert_<level>, as the compiler spells it.
  string(LENGTH "convert_${level}" length)
  set(converter "_ZN4sumi${length}convert_${level}E")
  execute_process(COMMAND ${NM} -P ${object}
                  OUTPUT_VARIABLE listing RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${NM} failed on ${object}")
  endif()
  string(REPLACE "\n" ";" lines "${listing}")
  set(found_converter FALSE)
  foreach(line IN LISTS lines)
    # nm -P: name, type, then value and size where the symbol has them.
    # The names are left mangled, so that none holds a blank.
    if(NOT line MATCHES "^([^ ]+) ([A-Za-z?])( |$)")
      continue()
    endif()
    set(name "${CMAKE_MATCH_1}")
    set(type "${CMAKE_MATCH_2}")
    # Upper case is global (W and V weak), but U only a reference; of the
    # lower case, which is local, u and i are GNU's unique and indirect
    # globals.
    if(NOT type MATCHES "^[A-TV-Zui]$")
      continue()
    endif()
    if(name STREQUAL converter)
      set(found_converter TRUE)
    elseif(name MATCHES "^\\.refptr\\.")
      # mingw-w64's pointers to another object's data: data, not code, and
      # the same in every object.
    elseif(name MATCHES "^__odr_asan[._]")
      # AddressSanitizer's marker beside each global variable, which is
      # itself checked here.
    elseif(name MATCHES "^_ZT[IS]")
      # Type descriptions, which UndefinedBehaviorSanitizer checks indirect
      # calls against under clang: constant data, the same everywhere.
    else()
      string(APPEND failed "\n  ${file}: ${type} ${name}")
    endif()
  endforeach()
  if(NOT found_converter)
    string(APPEND failed "\n  ${file}: no sumi::convert_${level}")
  endif()
endforeach()

if(levels EQUAL 0)
  message(FATAL_ERROR "no object of a level among: ${OBJECTS}")
endif()
if(failed)
  message(FATAL_ERROR "level objects define more than their converter "
                      "(names as the compiler spells them; c++filt reads "
                      "them):${failed}")
endif()
message(STATUS
        "${levels} level objects define their converter and nothing else")
