# Framework files that Morvent needs mended, copied into the build tree and
# patched there at configure time; the system's copy is never touched. A
# target that includes the folder before the framework's modules compiles
# against the mended files.
#
#   morvent_patched_juce_file(<file under the modules folder> <patch>...)   (applied in order)
#   MORVENT_PATCHED_JUCE_DIR: the folder to include first

find_program(MORVENT_PATCH_PROGRAM patch REQUIRED)
get_target_property(MORVENT_JUCE_MODULES_DIR juce::juce_audio_processors INTERFACE_JUCE_MODULE_PATH)
set(MORVENT_PATCHED_JUCE_DIR "${CMAKE_BINARY_DIR}/juce-patched")

function(morvent_patched_juce_file file)
    # Patched in a scratch folder and copied only when the result changes, so
    # a reconfigure recompiles nothing.
    set(scratch "${CMAKE_BINARY_DIR}/juce-patching")
    file(REMOVE_RECURSE "${scratch}")
    get_filename_component(folder "${scratch}/${file}" DIRECTORY)
    file(MAKE_DIRECTORY "${folder}")
    file(COPY_FILE "${MORVENT_JUCE_MODULES_DIR}/${file}" "${scratch}/${file}")

    # The framework's sources have CRLF line ends, and so have the patches.
    foreach(patch IN LISTS ARGN)
        execute_process(COMMAND "${MORVENT_PATCH_PROGRAM}" --forward --silent --binary -p1 -d "${scratch}" -i "${patch}"
                        RESULT_VARIABLE failed)
        if(failed)
            message(FATAL_ERROR "${patch} does not apply to ${MORVENT_JUCE_MODULES_DIR}/${file}")
        endif()
        set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${patch}")
    endforeach()

    get_filename_component(folder "${MORVENT_PATCHED_JUCE_DIR}/${file}" DIRECTORY)
    file(MAKE_DIRECTORY "${folder}")
    file(COPY_FILE "${scratch}/${file}" "${MORVENT_PATCHED_JUCE_DIR}/${file}" ONLY_IF_DIFFERENT)
    file(REMOVE_RECURSE "${scratch}")
endfunction()

# A file that a module's unity source includes by a relative path is mended by
# compiling that unity source from a copy beside the mended files, whose other
# includes point back at the framework's folder. Every target that uses the
# module then compiles the copy. A module can have several mended files.
#
#   morvent_patched_juce_module_file(<module> <file under the module> <patch>...)
function(morvent_patched_juce_module_file module file)
    morvent_patched_juce_file(${module}/${file} ${ARGN})
    set_property(GLOBAL APPEND PROPERTY MORVENT_PATCHED_FILES_${module} "${file}")
    get_property(mended GLOBAL PROPERTY MORVENT_PATCHED_FILES_${module})

    set(unity "${MORVENT_JUCE_MODULES_DIR}/${module}/${module}.cpp")
    set(copy "${MORVENT_PATCHED_JUCE_DIR}/${module}/${module}.cpp")
    file(READ "${unity}" text)
    string(REGEX REPLACE "#include \"([^\"]+)\"" "#include \"${MORVENT_JUCE_MODULES_DIR}/${module}/\\1\"" text "${text}")
    foreach(each IN LISTS mended)
        string(REPLACE "#include \"${MORVENT_JUCE_MODULES_DIR}/${module}/${each}\"" "#include \"${each}\"" text "${text}")
    endforeach()
    file(WRITE "${copy}.new" "${text}")
    file(COPY_FILE "${copy}.new" "${copy}" ONLY_IF_DIFFERENT)
    file(REMOVE "${copy}.new")

    get_target_property(sources ${module} INTERFACE_SOURCES)
    list(TRANSFORM sources REPLACE "^${unity}$" "${copy}")
    set_property(TARGET ${module} PROPERTY INTERFACE_SOURCES "${sources}")
endfunction()
