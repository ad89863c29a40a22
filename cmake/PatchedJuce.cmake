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

    # The mended file's own relative includes still name the framework's
    # files, but for those mended before it.
    get_filename_component(original_folder "${MORVENT_JUCE_MODULES_DIR}/${file}" DIRECTORY)
    get_filename_component(folder_in_modules "${file}" DIRECTORY)
    get_property(mended GLOBAL PROPERTY MORVENT_PATCHED_JUCE_FILES)
    file(READ "${scratch}/${file}" text)
    string(REGEX MATCHALL "#include \"[^\"]+\"" includes "${text}")
    foreach(include IN LISTS includes)
        string(REGEX REPLACE "#include \"([^\"]+)\"" "\\1" name "${include}")
        cmake_path(SET included NORMALIZE "${folder_in_modules}/${name}")
        if(EXISTS "${original_folder}/${name}" AND NOT "${included}" IN_LIST mended)
            get_filename_component(absolute "${original_folder}/${name}" ABSOLUTE)
            string(REPLACE "${include}" "#include \"${absolute}\"" text "${text}")
        endif()
    endforeach()
    file(WRITE "${scratch}/${file}" "${text}")

    get_filename_component(folder "${MORVENT_PATCHED_JUCE_DIR}/${file}" DIRECTORY)
    file(MAKE_DIRECTORY "${folder}")
    file(COPY_FILE "${scratch}/${file}" "${MORVENT_PATCHED_JUCE_DIR}/${file}" ONLY_IF_DIFFERENT)
    file(REMOVE_RECURSE "${scratch}")
    set_property(GLOBAL APPEND PROPERTY MORVENT_PATCHED_JUCE_FILES "${file}")
endfunction()

# A file that a unity source includes by a relative path is mended by
# compiling that unity source from a copy beside the mended files, whose other
# includes point back at the framework's folder. Every target that uses the
# module then compiles the copy. A module can have several mended files.
#
#   morvent_patched_juce_module_file(<module> <file under the module> <patch>...)
#   morvent_patched_juce_wrapper_file(<format> <file under juce_audio_plugin_client> <patch>...)
#
# A plug-in format's wrapper is included by that format's source of
# juce_audio_plugin_client, which the format's own interface target carries.
function(morvent_patched_juce_module_file module file)
    _morvent_patched_included_file(${module} ${module} ${module}.cpp ${file} ${ARGN})
endfunction()

# A mended file that the module's own header includes reaches the code that
# includes the module through a copy of that header, which the module's unity
# source then includes too. Every module's users then look in the mended
# folder first, so that every file of a program sees the same header.
#
#   morvent_patched_juce_module_header(<module>)   (after the module's mended files)
function(morvent_patched_juce_module_header module)
    _morvent_patched_included_file(${module} ${module} ${module}.cpp ${module}.h)

    file(GLOB modules RELATIVE "${MORVENT_JUCE_MODULES_DIR}" "${MORVENT_JUCE_MODULES_DIR}/juce_*")
    foreach(each IN LISTS modules)
        if(TARGET ${each})
            get_target_property(folders ${each} INTERFACE_INCLUDE_DIRECTORIES)
            if(NOT "${MORVENT_PATCHED_JUCE_DIR}" IN_LIST folders)
                set_property(TARGET ${each} PROPERTY INTERFACE_INCLUDE_DIRECTORIES "${MORVENT_PATCHED_JUCE_DIR};${folders}")
            endif()
        endif()
    endforeach()
endfunction()

function(morvent_patched_juce_wrapper_file format file)
    _morvent_patched_included_file(juce_audio_plugin_client_${format} juce_audio_plugin_client
                                   juce_audio_plugin_client_${format}.cpp ${file} ${ARGN})
endfunction()

function(_morvent_patched_included_file target module unity_name file)
    morvent_patched_juce_file(${module}/${file} ${ARGN})
    set_property(GLOBAL APPEND PROPERTY MORVENT_PATCHED_FILES_${target} "${file}")
    get_property(mended GLOBAL PROPERTY MORVENT_PATCHED_FILES_${target})

    set(unity "${MORVENT_JUCE_MODULES_DIR}/${module}/${unity_name}")
    set(copy "${MORVENT_PATCHED_JUCE_DIR}/${module}/${unity_name}")
    file(READ "${unity}" text)
    string(REGEX REPLACE "#include \"([^\"]+)\"" "#include \"${MORVENT_JUCE_MODULES_DIR}/${module}/\\1\"" text "${text}")
    foreach(each IN LISTS mended)
        string(REPLACE "#include \"${MORVENT_JUCE_MODULES_DIR}/${module}/${each}\"" "#include \"${each}\"" text "${text}")
    endforeach()
    file(WRITE "${copy}.new" "${text}")
    file(COPY_FILE "${copy}.new" "${copy}" ONLY_IF_DIFFERENT)
    file(REMOVE "${copy}.new")

    get_target_property(sources ${target} INTERFACE_SOURCES)
    list(TRANSFORM sources REPLACE "^${unity}$" "${copy}")

    # Apple's builds compile such a module from its .mm instead, which only
    # includes the .cpp beside it: beside the copy, it includes the copy.
    string(REGEX REPLACE "\\.cpp$" ".mm" unity_mm "${unity}")
    if(APPLE AND EXISTS "${unity_mm}")
        string(REGEX REPLACE "\\.cpp$" ".mm" copy_mm "${copy}")
        file(COPY_FILE "${unity_mm}" "${copy_mm}" ONLY_IF_DIFFERENT)
        list(TRANSFORM sources REPLACE "^${unity_mm}$" "${copy_mm}")
    endif()

    set_property(TARGET ${target} PROPERTY INTERFACE_SOURCES "${sources}")
endfunction()
