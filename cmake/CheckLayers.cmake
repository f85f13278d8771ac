# Checks that every source of kestrova/ includes only from its own layer or below, and that no
# core source includes a Qt header. Run as a script:
#   cmake -DROOT=<folder holding kestrova/> -P CheckLayers.cmake
# Prints one line per broken include (file, line, include, rule) and fails when there is one.

if(NOT ROOT)
    message(FATAL_ERROR "CheckLayers: ROOT is not set")
endif()

# Folder -> layer; a higher number may include a lower or equal one.
set(layer_support 0)
set(layer_data 1)
set(layer_program 2)
set(layer_device 3)
set(layer_journal 4)
set(layer_transfer 4)
set(layer_devices 4)
set(layer_personnel 4)
set(layer_aktar 5)
set(layer_cihaz 5)
set(layer_widgets 6)
set(layer_forms 7)
# kestrova-aktar sits on the core alone: it may not reach the windows.
set(core_folders support data program device journal transfer devices personnel aktar cihaz)

file(GLOB_RECURSE sources RELATIVE "${ROOT}/kestrova"
    "${ROOT}/kestrova/*.h" "${ROOT}/kestrova/*.cpp")
set(faults "")
foreach(source IN LISTS sources)
    string(REGEX MATCH "^[^/]+" folder "${source}")
    if(NOT DEFINED layer_${folder})
        list(APPEND faults "kestrova/${source}: folder '${folder}' has no layer in cmake/CheckLayers.cmake")
        continue()
    endif()
    set(own ${layer_${folder}})
    list(FIND core_folders ${folder} core_index)
    # One list item per line; semicolons and brackets would split or join list items.
    file(READ "${ROOT}/kestrova/${source}" content)
    string(REGEX REPLACE "[;\\[\\]]" "_" content "${content}")
    string(REPLACE "\n" ";" all_lines "${content}")
    set(number 0)
    foreach(line IN LISTS all_lines)
        math(EXPR number "${number} + 1")
        if(NOT line MATCHES "^[ \t]*#[ \t]*include")
            continue()
        endif()
        set(where "kestrova/${source}:${number}")
        if(core_index GREATER_EQUAL 0 AND line MATCHES "<(Q[A-Za-z]*|Qt[A-Za-z]+/[^>]*)>")
            list(APPEND faults "${where}: includes ${CMAKE_MATCH_0}: a core file may not use Qt")
        endif()
        if(line MATCHES "\"([a-z]+)/[^\"]+\"")
            set(target ${CMAKE_MATCH_1})
            if(DEFINED layer_${target} AND (layer_${target} GREATER own
                                             OR (target STREQUAL "aktar" AND NOT folder STREQUAL "aktar")))
                list(APPEND faults "${where}: includes \"${target}/...\" (layer ${layer_${target}}) from ${folder}/ (layer ${own}): a file includes only from its own layer or below")
            endif()
        endif()
    endforeach()
endforeach()

if(faults)
    foreach(fault IN LISTS faults)
        message(NOTICE "${fault}")
    endforeach()
    list(LENGTH faults count)
    message(FATAL_ERROR "Layering broken: ${count} include(s) above their layer")
endif()
list(LENGTH sources count)
message(STATUS "Layering holds for ${count} files")
