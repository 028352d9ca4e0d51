# Shared build rules: warnings, module libraries and tests.

function(zelvani_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter)
endfunction()

# qmlcachegen through cmake/qmlcachegen-canonical.sh.in, which gives its C++ one canonical form
# (see there), so that the compile cache serves the QML modules to a clone in another folder too.
set(ZELVANI_QMLCACHEGEN "")
if(TARGET Qt6::qmlcachegen)
    get_target_property(QMLCACHEGEN Qt6::qmlcachegen LOCATION)
    set(ZELVANI_QMLCACHEGEN ${CMAKE_BINARY_DIR}/qmlcachegen-canonical)
    configure_file(${CMAKE_CURRENT_LIST_DIR}/qmlcachegen-canonical.sh.in ${ZELVANI_QMLCACHEGEN} @ONLY
                   FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endif()

# zelvani_add_module(name [URI uri] SOURCES ... [QML_FILES ...] [RESOURCES ...] LINKS ...
#                    [DEPENDENCIES uri ...])
# A static library per subsystem; with a URI it also carries that QML module. DEPENDENCIES names
# the QML modules whose types its C++ types use (QtQuick is always one), so that the QML tools
# resolve them.
function(zelvani_add_module name)
    cmake_parse_arguments(M "" "URI" "SOURCES;QML_FILES;RESOURCES;LINKS;DEPENDENCIES" ${ARGN})
    set(target zelvani_${name})
    add_library(${target} STATIC ${M_SOURCES})
    # Built a few sources at a time (one compile per batch): the files of a module share most of
    # their headers and template instances, and a batch costs about half what its files cost one
    # by one. A module's file-local helpers therefore need names of their own across the module.
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
    # In a batch every source is an included file to GCC, which then warns about a class of a
    # header that holds a file-local type: that is by design here.
    target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
    target_include_directories(${target} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/..)
    target_link_libraries(${target} PUBLIC ${M_LINKS})
    zelvani_warnings(${target})
    if(M_URI)
        string(REPLACE "." "/" uri_path ${M_URI})
        set(cachegen)
        if(NOT ZELVANI_QML_CACHEGEN)
            set(cachegen NO_CACHEGEN)
        endif()
        if(ZELVANI_QMLCACHEGEN)
            # Qt looks the program up with find_program, whose cached answer would outlive a change.
            unset(${target}_QMLCACHEGEN CACHE)
            set_target_properties(${target} PROPERTIES QT_QMLCACHEGEN_EXECUTABLE ${ZELVANI_QMLCACHEGEN})
        endif()
        qt_add_qml_module(${target}
            URI ${M_URI}
            VERSION 1.0
            RESOURCE_PREFIX /qt/qml
            OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/qml/${uri_path}
            QML_FILES ${M_QML_FILES}
            RESOURCES ${M_RESOURCES}
            DEPENDENCIES QtQuick ${M_DEPENDENCIES}
            NO_PLUGIN_OPTIONAL ${cachegen})
    endif()
endfunction()

# Compiler options of a test program's own sources. They hold no code under test, so they are
# built for debugging (-Og) rather than speed: at -O2 they took a third of the whole build.
function(zelvani_test_program target)
    zelvani_warnings(${target})
    target_compile_options(${target} PRIVATE $<$<NOT:$<CONFIG:Debug>>:-Og>)
endfunction()

# zelvani_unit_net_needs(target ...): what the unit_net_tests target builds (tests/CMakeLists.txt):
# the programs of those tests and the programs that they start.
function(zelvani_unit_net_needs)
    set_property(GLOBAL APPEND PROPERTY ZELVANI_UNIT_NET_TARGETS ${ARGN})
endfunction()

# zelvani_add_test(name SOURCES ... LINKS ... [LABELS ...] [GUI] [SERIAL])
# One GoogleTest program; its cases are registered with CTest one by one. SERIAL: its cases get
# the machine to themselves (a window driven by keys needs the keyboard focus of the display).
function(zelvani_add_test name)
    cmake_parse_arguments(T "GUI;SERIAL" "" "SOURCES;LINKS;LABELS" ${ARGN})
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE ${T_LINKS} zelvani_testsupport GTest::gtest GTest::gmock)
    zelvani_test_program(${name})
    if(NOT T_LABELS)
        set(T_LABELS unit)
    endif()
    if("gui" IN_LIST T_LABELS OR "video" IN_LIST T_LABELS)
        target_link_libraries(${name} PRIVATE zelvani_testmain_gui)
    else()
        target_link_libraries(${name} PRIVATE zelvani_testmain)
    endif()
    # The sanitized pass runs the unit and net tests that need no display and no wine: it builds
    # just these programs (the unit_net_tests target).
    if(NOT "gui" IN_LIST T_LABELS AND NOT "video" IN_LIST T_LABELS AND NOT "wine" IN_LIST T_LABELS
       AND ("unit" IN_LIST T_LABELS OR "net" IN_LIST T_LABELS))
        zelvani_unit_net_needs(${name})
    endif()
    # Programs that need a display list their cases when the tests run (under Xvfb), not at build time.
    set(discovery POST_BUILD)
    if("gui" IN_LIST T_LABELS OR "video" IN_LIST T_LABELS)
        set(discovery PRE_TEST)
    endif()
    # Real playback is timing-sensitive: those cases get the machine to themselves.
    set(serial FALSE)
    if("video" IN_LIST T_LABELS OR T_SERIAL)
        set(serial TRUE)
    endif()
    # Properties go on the discovered tests from a file of their own that CTest reads after the
    # discovery: gtest_discover_tests writes its PROPERTIES out as one flat list, so a second
    # label would take the next property's name and RUN_SERIAL and ENVIRONMENT would be lost.
    set(property_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_properties.cmake)
    file(WRITE ${property_file}
         "if(${name}_TESTS)\n"
         "    set_tests_properties(\${${name}_TESTS} PROPERTIES LABELS \"${T_LABELS}\"\n"
         "        ENVIRONMENT \"ZELVANI_TEST_DATA=${CMAKE_SOURCE_DIR}/tests/data\" RUN_SERIAL ${serial})\n"
         "endif()\n")
    gtest_discover_tests(${name}
        DISCOVERY_TIMEOUT 30 DISCOVERY_MODE ${discovery})
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${property_file})
endfunction()

# Every tests/<module>/test_*.cpp is one test program. Its labels come from a line
# "// test-labels: net gui" near the top (unit when absent).
function(zelvani_add_tests_in_dir)
    cmake_parse_arguments(D "" "" "LINKS;SERIAL" ${ARGN})
    file(GLOB files CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/test_*.cpp)
    foreach(file ${files})
        get_filename_component(base ${file} NAME_WE)
        get_filename_component(file_name ${file} NAME)
        set(serial)
        if(file_name IN_LIST D_SERIAL)
            set(serial SERIAL)
        endif()
        file(STRINGS ${file} label_line REGEX "^// test-labels:" LIMIT_COUNT 1)
        set(labels unit)
        if(label_line)
            string(REGEX REPLACE "^// test-labels:[ ]*" "" labels "${label_line}")
            string(REPLACE " " ";" labels "${labels}")
        endif()
        get_filename_component(dir ${CMAKE_CURRENT_SOURCE_DIR} NAME)
        zelvani_add_test(${dir}_${base} SOURCES ${file} LINKS ${D_LINKS} LABELS ${labels} ${serial})
    endforeach()
endfunction()
