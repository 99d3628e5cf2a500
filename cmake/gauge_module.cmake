# add_gauge_module(<target>
#     OUTPUT_NAME <name>          the module's file name without extension ("warnlamp")
#     SOURCES <files...>
#     LANGUAGE <0xLLLL>           language of every resource
#     BITMAP_SIZE <w> <h>         size every bitmap must have
#     BITMAPS <id> <file> ...     bitmap resources by integer id
#     WAVES <NAME> <file> <bits> ...   RCDATA wave resources by name
#     [SUBDIR <dir>]              sub-folder of build/modules (two builds share a name)
#     [RC_EXTRA <file>]           more .rc text (the version block), win32 only
#     [DEFINES <defs...>] [LIBS <targets...>])
#
# One resource list feeds both targets: on win32 it becomes the module's .rc
# file, natively a NativeResourceDirectory compiled into the shared library.
# Every picture and wave is format-checked before it is embedded. The module
# is written to build/modules[/SUBDIR].
set(VXR_ASSET_CHECK ${CMAKE_SOURCE_DIR}/tools/check_asset.py)

function(add_gauge_module target)
    cmake_parse_arguments(PARSE_ARGV 1 M "" "OUTPUT_NAME;SUBDIR;LANGUAGE;RC_EXTRA"
                          "SOURCES;BITMAP_SIZE;BITMAPS;WAVES;DEFINES;LIBS")
    set(gen ${CMAKE_CURRENT_BINARY_DIR}/${target}_gen)
    file(MAKE_DIRECTORY ${gen})

    # Collect the resources as (kind, key, absolute file, check arguments).
    set(entries "")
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

    # LANGUAGE <primary>, <sub>: 0x0409 is 0x09, 0x01.
    math(EXPR lang_primary "${M_LANGUAGE} & 0x3FF" OUTPUT_FORMAT HEXADECIMAL)
    math(EXPR lang_sub "${M_LANGUAGE} >> 10" OUTPUT_FORMAT HEXADECIMAL)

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
        add_library(${target} SHARED ${M_SOURCES} ${VXR_FRAME_MODULE_SOURCE} ${gen}/resources.rc ${gen}/exports.def)
        set_target_properties(${target} PROPERTIES PREFIX "" SUFFIX ".gau" OUTPUT_NAME ${M_OUTPUT_NAME})
        # No C++ run time DLLs: the module imports Windows system DLLs only.
        target_link_options(${target} PRIVATE -static -static-libgcc -static-libstdc++ -s -Wl,--no-insert-timestamp)
    else()
        set(cpp "// Generated from the module's resource list.\n#include \"platform/resources.h\"\n\n")
        set(table "")
        set(index 0)
        foreach(e IN LISTS entries)
            string(REPLACE "|" ";" f "${e}")
            list(GET f 0 kind)
            list(GET f 1 key)
            list(GET f 2 file)
            set(sym vxr_res_${target}_${index})
            # Windows keeps a bitmap resource without its 14-byte file header.
            if(kind STREQUAL "bitmap")
                set(skip ", 14")
                set(name_field "nullptr, ${key}")
                set(type 2)
            else()
                set(skip "")
                set(name_field "\"${key}\", 0")
                set(type 10)
            endif()
            string(APPEND cpp "asm(\".section .rodata\\n.balign 4\\n.globl ${sym}\\n.hidden ${sym}\\n${sym}:\\n.incbin \\\"${file}\\\"${skip}\\n.globl ${sym}_end\\n.hidden ${sym}_end\\n${sym}_end:\\n.previous\\n\");\n")
            string(APPEND cpp "extern \"C\" __attribute__((visibility(\"hidden\"))) const unsigned char ${sym}[], ${sym}_end[];\n")
            string(APPEND table "    {${type}, ${name_field}, ${M_LANGUAGE}, ${sym}, 0},\n")
            math(EXPR index "${index} + 1")
        endforeach()
        string(APPEND cpp "\nnamespace {\nvxr::NativeResource entries[] = {\n${table}};\n}\n\n")
        string(APPEND cpp "extern \"C\" __attribute__((visibility(\"default\"))) const vxr::NativeResourceDirectory VxrResources = {\n")
        string(APPEND cpp "    vxr::kResourceMagic, sizeof(entries) / sizeof(entries[0]), entries};\n\n")
        # Sizes come from the linker, so they are filled in when the module loads.
        string(APPEND cpp "namespace {\nstruct FillSizes {\n    FillSizes() {\n")
        set(index 0)
        foreach(e IN LISTS entries)
            set(sym vxr_res_${target}_${index})
            string(APPEND cpp "        entries[${index}].size = static_cast<unsigned>(${sym}_end - ${sym});\n")
            math(EXPR index "${index} + 1")
        endforeach()
        string(APPEND cpp "    }\n} fill_sizes;\n}  // namespace\n")
        file(GENERATE OUTPUT ${gen}/resources.cpp CONTENT "${cpp}")
        set_source_files_properties(${gen}/resources.cpp PROPERTIES OBJECT_DEPENDS "${files}")

        add_library(${target} SHARED ${M_SOURCES} ${VXR_FRAME_MODULE_SOURCE} ${gen}/resources.cpp)
        set_target_properties(${target} PROPERTIES PREFIX "" SUFFIX ".so" OUTPUT_NAME ${M_OUTPUT_NAME}
                              CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
    endif()

    target_compile_options(${target} PRIVATE -fno-exceptions -fno-rtti)
    target_compile_definitions(${target} PRIVATE ${M_DEFINES})
    target_link_libraries(${target} PRIVATE vxr_frame ${M_LIBS})
    # All modules land in one folder, where the tests, the bench and dist/ take them.
    set(out ${CMAKE_BINARY_DIR}/modules)
    if(M_SUBDIR)
        set(out ${out}/${M_SUBDIR})
    endif()
    set_target_properties(${target} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${out} RUNTIME_OUTPUT_DIRECTORY ${out})
    if(EXISTS ${VXR_ASSET_CHECK})
        add_dependencies(${target} ${target}_assets)
    endif()
endfunction()
