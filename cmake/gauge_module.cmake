# add_gauge_module(<target>
#     OUTPUT_NAME <name>          the module's file name without extension ("warnlamp")
#     SOURCES <files...>
#     LANGUAGE <0xLLLL>           language of every resource
#     BITMAP_SIZE <w> <h>         size every bitmap must have
#     BITMAPS <id> <file> ...     bitmap resources by integer id
#     WAVES <NAME> <file> <bits> ...   RCDATA wave resources by name
#     [SUBDIR <dir>]              sub-folder of build/modules (two builds share a name)
#     [RC_EXTRA <file>]           more .rc text (the version block), win32 only
#     [DEFINES <defs...>] [INCLUDES <dirs...>] [LIBS <targets...>])
# The target's property VXR_WAVE_FILES lists its waves as NAME=file.
#
# One resource list feeds both targets: on win32 it becomes the module's .rc
# file, natively a NativeResourceDirectory compiled into the shared library
# (cmake/native_resources.cpp.in).
# Every picture and wave is format-checked before it is embedded. The module
# is written to build/modules[/SUBDIR].
set(VXR_ASSET_CHECK ${CMAKE_SOURCE_DIR}/tools/check_asset.py)
set(VXR_NATIVE_RESOURCES_TEMPLATE ${CMAKE_CURRENT_LIST_DIR}/native_resources.cpp.in)

# How all module code compiles: the gauges, the frame's module source and the
# sound library link this target. No exceptions and no RTTI. On win32 the
# shipped code is built for size: every function and datum in a section of
# its own, so that the link keeps only what the module uses; no unwind tables
# (nothing unwinds without exceptions); data aligned as the ABI asks, not
# padded for vector loads; -Os, as nothing in a gauge is hot enough to pay
# for -O3's larger code (its floating point is the same: each x87 sum goes
# straight to its integer conversion, each comparison reads exact doubles).
add_library(vxr_module_code INTERFACE)
target_compile_options(vxr_module_code INTERFACE -fno-exceptions -fno-rtti)
if(VXR_WIN32)
    target_compile_options(vxr_module_code INTERFACE
        -Os -ffunction-sections -fdata-sections -fno-asynchronous-unwind-tables -fno-unwind-tables
        -malign-data=abi)
    # No C++ run time DLLs: a module imports Windows system DLLs only. Linked
    # without a time stamp, so that a build is the same file every time.
    set(VXR_MODULE_LINK_OPTIONS -static -static-libgcc -static-libstdc++ -s -Wl,--no-insert-timestamp -Wl,--gc-sections)
endif()

function(add_gauge_module target)
    cmake_parse_arguments(PARSE_ARGV 1 M "" "OUTPUT_NAME;SUBDIR;LANGUAGE;RC_EXTRA"
                          "SOURCES;BITMAP_SIZE;BITMAPS;WAVES;DEFINES;INCLUDES;LIBS")
    set(gen ${CMAKE_CURRENT_BINARY_DIR}/${target}_gen)
    file(MAKE_DIRECTORY ${gen})

    # Collect the resources as (kind, key, absolute file, check arguments).
    set(entries "")
    set(wave_files "")
    string(REPLACE ";" " " bitmap_size "${M_BITMAP_SIZE}")
    list(LENGTH M_BITMAPS n)
    math(EXPR last "${n} - 1")
    foreach(i RANGE 0 ${last} 2)
        math(EXPR j "${i} + 1")
        list(GET M_BITMAPS ${i} id)
        list(GET M_BITMAPS ${j} file)
        get_filename_component(file ${file} ABSOLUTE)
        list(APPEND entries "bitmap|${id}|${file}|${bitmap_size}")
    endforeach()
    if(M_WAVES)
        list(LENGTH M_WAVES n)
        math(EXPR last "${n} - 1")
        foreach(i RANGE 0 ${last} 3)
            math(EXPR j "${i} + 1")
            math(EXPR k "${i} + 2")
            list(GET M_WAVES ${i} name)
            list(GET M_WAVES ${j} file)
            list(GET M_WAVES ${k} bits)
            get_filename_component(file ${file} ABSOLUTE)
            list(APPEND entries "wave|${name}|${file}|${bits}")
            list(APPEND wave_files "${name}=${file}")
        endforeach()
    endif()

    # A format check per embedded file; the module depends on all of them.
    set(stamps "")
    set(files "")
    foreach(e IN LISTS entries)
        string(REPLACE "|" ";" f "${e}")
        list(GET f 0 kind)
        list(GET f 1 key)
        list(GET f 2 file)
        list(GET f 3 check)
        string(REPLACE " " ";" check "${check}")
        list(APPEND files ${file})
        set(stamp ${gen}/check_${kind}_${key}.ok)
        add_custom_command(OUTPUT ${stamp}
            COMMAND ${Python3_EXECUTABLE} ${VXR_ASSET_CHECK} ${kind} ${file} ${check}
            COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
            DEPENDS ${file} ${VXR_ASSET_CHECK}
            COMMENT "Checking ${file}" VERBATIM)
        list(APPEND stamps ${stamp})
    endforeach()
    add_custom_target(${target}_assets DEPENDS ${stamps})

    # LANGUAGE <primary>, <sub>: a language id holds the primary language in
    # its low 10 bits and the sublanguage above them (0x0409 is 0x09, 0x01).
    set(primary_bits 10)
    math(EXPR lang_primary "${M_LANGUAGE} & ((1 << ${primary_bits}) - 1)" OUTPUT_FORMAT HEXADECIMAL)
    math(EXPR lang_sub "${M_LANGUAGE} >> ${primary_bits}" OUTPUT_FORMAT HEXADECIMAL)

    if(VXR_WIN32)
        set(rc "LANGUAGE ${lang_primary}, ${lang_sub}\n")
        foreach(e IN LISTS entries)
            string(REPLACE "|" ";" f "${e}")
            list(GET f 0 kind)
            list(GET f 1 key)
            list(GET f 2 file)
            if(kind STREQUAL "bitmap")
                string(APPEND rc "${key} BITMAP \"${file}\"\n")
            else()
                string(APPEND rc "${key} RCDATA \"${file}\"\n")
            endif()
        endforeach()
        if(M_RC_EXTRA)
            get_filename_component(extra ${M_RC_EXTRA} ABSOLUTE)
            string(APPEND rc "#include \"${extra}\"\n")
            list(APPEND files ${extra})
        endif()
        file(GENERATE OUTPUT ${gen}/resources.rc CONTENT "${rc}")
        set_source_files_properties(${gen}/resources.rc PROPERTIES OBJECT_DEPENDS "${files}")

        # Exactly two exports, both data, under the module's own file name.
        file(GENERATE OUTPUT ${gen}/exports.def CONTENT
"LIBRARY \"${M_OUTPUT_NAME}.gau\"
EXPORTS
    Linkage DATA
    ImportTable DATA
")
        add_library(${target} SHARED ${M_SOURCES} ${gen}/resources.rc ${gen}/exports.def)
        set_target_properties(${target} PROPERTIES PREFIX "" SUFFIX ".gau" OUTPUT_NAME ${M_OUTPUT_NAME})
        target_link_options(${target} PRIVATE ${VXR_MODULE_LINK_OPTIONS})
    else()
        # The directory from cmake/native_resources.cpp.in: one embed line and
        # one directory entry per resource.
        set(VXR_MODULE ${target})
        set(VXR_EMBEDS "")
        set(VXR_ENTRIES "")
        set(VXR_ENDS "")
        set(index 0)
        foreach(e IN LISTS entries)
            string(REPLACE "|" ";" f "${e}")
            list(GET f 0 kind)
            list(GET f 1 key)
            list(GET f 2 file)
            set(sym vxr_res_${target}_${index})
            if(kind STREQUAL "bitmap")
                string(APPEND VXR_EMBEDS "VXR_EMBED(${sym}, \"${file}\", VXR_BITMAP_FILE_HEADER_BYTES);\n")
                string(APPEND VXR_ENTRIES "    {kBitmapType, nullptr, ${key}, ${M_LANGUAGE}, ${sym}, 0},\n")
            else()
                string(APPEND VXR_EMBEDS "VXR_EMBED(${sym}, \"${file}\", VXR_WHOLE_FILE);\n")
                string(APPEND VXR_ENTRIES "    {kRawDataType, \"${key}\", 0, ${M_LANGUAGE}, ${sym}, 0},\n")
            endif()
            string(APPEND VXR_ENDS "    ${sym}_end,\n")
            math(EXPR index "${index} + 1")
        endforeach()
        foreach(var VXR_EMBEDS VXR_ENTRIES VXR_ENDS)
            string(REGEX REPLACE "\n$" "" ${var} "${${var}}")
        endforeach()
        configure_file(${VXR_NATIVE_RESOURCES_TEMPLATE} ${gen}/resources.cpp @ONLY)
        set_source_files_properties(${gen}/resources.cpp PROPERTIES OBJECT_DEPENDS "${files}")

        add_library(${target} SHARED ${M_SOURCES} ${gen}/resources.cpp)
        set_target_properties(${target} PROPERTIES PREFIX "" SUFFIX ".so" OUTPUT_NAME ${M_OUTPUT_NAME}
                              CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
    endif()

    target_compile_definitions(${target} PRIVATE ${M_DEFINES})
    target_include_directories(${target} PRIVATE ${M_INCLUDES})
    target_link_libraries(${target} PRIVATE vxr_module_code vxr_frame_module vxr_frame ${M_LIBS})
    # All modules land in one folder, where the tests, the bench and dist/ take them.
    set(out ${CMAKE_BINARY_DIR}/modules)
    if(M_SUBDIR)
        set(out ${out}/${M_SUBDIR})
    endif()
    set_target_properties(${target} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${out} RUNTIME_OUTPUT_DIRECTORY ${out})
    add_dependencies(${target} ${target}_assets)
    # NAME=file of each wave it embeds, for the checks of the built module.
    set_property(TARGET ${target} PROPERTY VXR_WAVE_FILES ${wave_files})
endfunction()
