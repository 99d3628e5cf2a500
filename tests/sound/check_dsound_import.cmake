# cmake -DOBJDUMP=<objdump> -DFILES=<a;b> -P check_dsound_import.cmake
# Fails unless every file imports from DSOUND.dll exactly ordinal 1 and no
# name (the sound code binds DirectSoundCreate by ordinal).
foreach(file IN LISTS FILES)
    execute_process(COMMAND ${OBJDUMP} -p ${file} OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "${OBJDUMP} failed on ${file}")
    endif()
    # The import block of DSOUND.dll runs to the next blank line.
    string(REGEX MATCH "DLL Name: DSOUND\\.dll\n[^\n]*\n([^\n]+\n)*" block "${dump}")
    if(block STREQUAL "")
        message(FATAL_ERROR "${file}: no import from DSOUND.dll")
    endif()
    string(REGEX MATCHALL "\n\t[0-9a-f]+\t +[0-9]+ +[^\n]*" entries "${block}")
    list(LENGTH entries count)
    if(NOT count EQUAL 1)
        message(FATAL_ERROR "${file}: ${count} imports from DSOUND.dll, want 1:\n${block}")
    endif()
    if(NOT entries MATCHES "\t +1 +<none>")
        message(FATAL_ERROR "${file}: DSOUND.dll import is not ordinal 1 without a name:\n${block}")
    endif()
    message(STATUS "${file}: DSOUND.dll ordinal 1")
endforeach()
