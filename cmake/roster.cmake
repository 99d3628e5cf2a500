# The roster (gauges/roster.json): every module build, read at configure.
# tools/roster.py reads the same file for the Python tools.
#
# vxr_add_roster_modules() builds each entry with add_gauge_module() and sets,
# in the calling scope:
#   VXR_MODULE_TARGETS    every module target, in roster order
#   VXR_SHIPPED_TARGETS   those the release's panel/ folder holds
#   VXR_EXTRA_TARGETS     those it puts in extras/
#   VXR_MODULE_TESTS      each module's test folder, once each, in roster order
#   VXR_ROSTER_ENTRIES_DIR  the folder of roster_entries.h, every build for the tests
# Each target carries VXR_ROSTER_INDEX, its entry's place in the roster.
# A missing folder, source or resource is a configure error naming the entry.
set(VXR_ROSTER ${CMAKE_SOURCE_DIR}/gauges/roster.json)
if(NOT Python3_EXECUTABLE)
    find_package(Python3 COMPONENTS Interpreter REQUIRED)
endif()
set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${VXR_ROSTER}
             ${CMAKE_SOURCE_DIR}/tools/roster.py)
file(READ ${VXR_ROSTER} VXR_ROSTER_JSON)

# vxr_roster_get(<out> <index> <key>...): a value of module <index>; "" when absent.
function(vxr_roster_get out index)
    string(JSON value ERROR_VARIABLE err GET "${VXR_ROSTER_JSON}" modules ${index} ${ARGN})
    if(err)
        set(value "")
    endif()
    set(${out} "${value}" PARENT_SCOPE)
endfunction()

# vxr_roster_list(<out> <index> <key>...): an array of strings or numbers as a list.
function(vxr_roster_list out index)
    set(items "")
    string(JSON n ERROR_VARIABLE err LENGTH "${VXR_ROSTER_JSON}" modules ${index} ${ARGN})
    if(NOT err AND n GREATER 0)
        math(EXPR last "${n} - 1")
        foreach(i RANGE ${last})
            string(JSON item GET "${VXR_ROSTER_JSON}" modules ${index} ${ARGN} ${i})
            list(APPEND items "${item}")
        endforeach()
    endif()
    set(${out} "${items}" PARENT_SCOPE)
endfunction()

function(vxr_roster_count out)
    string(JSON n LENGTH "${VXR_ROSTER_JSON}" modules)
    set(${out} ${n} PARENT_SCOPE)
endfunction()

# The absolute path of a file an entry names, which must be there.
function(_vxr_roster_file out target dir rel what)
    get_filename_component(file ${rel} ABSOLUTE BASE_DIR ${dir})
    if(NOT EXISTS ${file})
        message(FATAL_ERROR "${VXR_ROSTER}: module ${target}: its ${what} ${rel} is missing (${file})")
    endif()
    set(${out} ${file} PARENT_SCOPE)
endfunction()

# One entry's module: add_gauge_module() with the entry's files, each of which
# must be there. Called in the folder's own build directory (build/gauges/<folder>),
# where the link runs as it always has: the linker's choice of image base hashes
# the output's path as given to it, so that path stays what it was.
function(vxr_add_roster_module i)
    vxr_roster_get(target ${i} target)
    vxr_roster_get(folder ${i} folder)
    set(dir ${CMAKE_SOURCE_DIR}/gauges/${folder})

    vxr_roster_list(sources_rel ${i} sources)
    set(sources "")
    foreach(rel IN LISTS sources_rel)
        _vxr_roster_file(file ${target} ${dir} ${rel} source)
        list(APPEND sources ${file})
    endforeach()

    set(bitmaps "")
    string(JSON nbitmaps LENGTH "${VXR_ROSTER_JSON}" modules ${i} bitmaps)
    math(EXPR lastbitmap "${nbitmaps} - 1")
    foreach(j RANGE ${lastbitmap})
        string(JSON id MEMBER "${VXR_ROSTER_JSON}" modules ${i} bitmaps ${j})
        vxr_roster_get(rel ${i} bitmaps ${id})
        _vxr_roster_file(file ${target} ${dir} ${rel} "bitmap ${id}")
        list(APPEND bitmaps ${id} ${file})
    endforeach()

    set(waves "")
    string(JSON nwaves LENGTH "${VXR_ROSTER_JSON}" modules ${i} waves)
    if(nwaves GREATER 0)
        math(EXPR lastwave "${nwaves} - 1")
        foreach(j RANGE ${lastwave})
            vxr_roster_get(name ${i} waves ${j} 0)
            vxr_roster_get(rel ${i} waves ${j} 1)
            vxr_roster_get(bits ${i} waves ${j} 2)
            _vxr_roster_file(file ${target} ${dir} ${rel} "wave ${name}")
            list(APPEND waves ${name} ${file} ${bits})
        endforeach()
    endif()

    set(rc_extra "")
    vxr_roster_get(rc ${i} rc_extra)
    if(NOT rc STREQUAL "")
        _vxr_roster_file(rc_extra ${target} ${dir} ${rc} "resource script")
    endif()

    # "engine4/crankswitch": the file crankswitch.gau in the sub-folder engine4.
    vxr_roster_get(file ${i} file)
    get_filename_component(output_name ${file} NAME)
    get_filename_component(subdir ${file} DIRECTORY)
    vxr_roster_get(language ${i} language)
    vxr_roster_list(size ${i} size)
    vxr_roster_list(defines ${i} defines)
    vxr_roster_list(libs ${i} libs)

    # Its facts (gauge name, names, tokens, key events) as its sources take
    # them: "roster_entry.h", written from the entry at configure.
    set(entry_dir ${CMAKE_BINARY_DIR}/roster_entries/${target})
    execute_process(
        COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/roster.py entry-header ${target} ${entry_dir}/roster_entry.h
        RESULT_VARIABLE failed ERROR_VARIABLE why)
    if(failed)
        message(FATAL_ERROR "${VXR_ROSTER}: module ${target}: ${why}")
    endif()

    add_gauge_module(${target}
        OUTPUT_NAME ${output_name} SUBDIR "${subdir}" SOURCES ${sources} LANGUAGE ${language}
        BITMAP_SIZE ${size} BITMAPS ${bitmaps} WAVES ${waves} RC_EXTRA "${rc_extra}"
        DEFINES ${defines} INCLUDES ${entry_dir} LIBS ${libs})
    set_target_properties(${target} PROPERTIES VXR_ROSTER_INDEX ${i})
endfunction()

function(vxr_add_roster_modules)
    vxr_roster_count(count)
    math(EXPR last "${count} - 1")
    set(all "")
    set(shipped "")
    set(extra "")
    set(test_folders "")
    set(folders "")
    foreach(i RANGE ${last})
        vxr_roster_get(target ${i} target)
        vxr_roster_get(folder ${i} folder)
        if(folder STREQUAL "" OR NOT IS_DIRECTORY ${CMAKE_SOURCE_DIR}/gauges/${folder})
            message(FATAL_ERROR "${VXR_ROSTER}: module ${target}: its folder gauges/${folder} is missing")
        endif()
        if(target IN_LIST all)
            message(FATAL_ERROR "${VXR_ROSTER}: module ${target} is listed twice")
        endif()
        if(NOT folder IN_LIST folders)
            list(APPEND folders ${folder})
        endif()
        list(APPEND indices_${folder} ${i})
        list(APPEND all ${target})
        vxr_roster_get(ships ${i} ships)
        if(ships)
            list(APPEND shipped ${target})
        else()
            list(APPEND extra ${target})
        endif()
        vxr_roster_get(tests ${i} tests folder)
        if(NOT tests STREQUAL "" AND NOT tests IN_LIST test_folders)
            list(APPEND test_folders ${tests})
        endif()
    endforeach()
    # One build directory per folder, whose entries it builds (cmake/roster_folder).
    foreach(folder IN LISTS folders)
        set(VXR_ROSTER_INDICES ${indices_${folder}})
        add_subdirectory(${CMAKE_SOURCE_DIR}/cmake/roster_folder ${CMAKE_BINARY_DIR}/gauges/${folder})
    endforeach()
    set(VXR_MODULE_TARGETS ${all} PARENT_SCOPE)
    set(VXR_SHIPPED_TARGETS ${shipped} PARENT_SCOPE)
    set(VXR_EXTRA_TARGETS ${extra} PARENT_SCOPE)
    set(VXR_MODULE_TESTS ${test_folders} PARENT_SCOPE)

    # Every build's name, file, gauge and shape for the tests: roster_entries.h.
    set(dir ${CMAKE_BINARY_DIR}/roster_entries)
    execute_process(
        COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/roster.py entries-header ${dir}/roster_entries.h
        RESULT_VARIABLE failed ERROR_VARIABLE why)
    if(failed)
        message(FATAL_ERROR "${VXR_ROSTER}: ${why}")
    endif()
    set(VXR_ROSTER_ENTRIES_DIR ${dir} PARENT_SCOPE)
endfunction()
