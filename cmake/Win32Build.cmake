# The Windows build (TASKCONV_PLATFORM win32): the two file converters as 32-bit DLLs and the
# parts they are made of, with the runtime linked statically so that a DLL needs only system
# DLLs; outlooktasks.dll with its dialog, drawing and automation on the system's own components.
enable_language(RC)
# The runtime's localtime_r, which the framework's dates call.
add_compile_definitions(_POSIX_THREAD_SAFE_FUNCTIONS)
add_link_options(-static -static-libgcc -static-libstdc++)
# GCC 12 warns of overlapping copies inside its own string code (a known false positive).
add_compile_options(-Wno-restrict)

# taskconv_add_plugin(NAME STATIC_LIB ENTRY_SOURCE DESCRIPTION)
# A plug-in DLL exports its entry points by their plain names (a .def file) and carries its
# version information as its one resource.
# IMPORT_ONLY: an importer alone (no CreateExportInterface). RESOURCES: resource scripts of its
# own, compiled with the version information as one script (the linker keeps one resource
# section).
function(taskconv_add_plugin name lib entry)
  set(TASKCONV_NAME ${name})
  set(TASKCONV_DESCRIPTION "${ARGV3}")
  set(def ${PROJECT_SOURCE_DIR}/plugin/win32/exports.def)
  if("IMPORT_ONLY" IN_LIST ARGN)
    set(def ${PROJECT_SOURCE_DIR}/plugin/win32/exports-import-only.def)
  endif()
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${name}.rc)
  configure_file(${PROJECT_SOURCE_DIR}/plugin/win32/version.rc.in ${rc} @ONLY)
  cmake_parse_arguments(P "IMPORT_ONLY" "" "RESOURCES" ${ARGN})
  if(P_RESOURCES)
    set(text "#include \"${rc}\"\n")
    set(scripts)
    foreach(script ${P_RESOURCES})
      get_filename_component(script ${script} ABSOLUTE)
      string(APPEND text "#include \"${script}\"\n")
      list(APPEND scripts ${script})
    endforeach()
    set(rc ${CMAKE_CURRENT_BINARY_DIR}/${name}-resources.rc)
    file(WRITE ${rc} "${text}")
    set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS "${scripts}")
  endif()
  add_library(${name} SHARED ${entry} ${def} ${rc})
  target_link_libraries(${name} PRIVATE ${lib})
  set_target_properties(${name} PROPERTIES PREFIX "")
  # stdcall decorations never reach the names: the .def file gives them.
  target_link_options(${name} PRIVATE "LINKER:--kill-at" "LINKER:--exclude-all-symbols")
endfunction()

# The JSON library is header-only: its folder alone, not the build machine's system headers.
set(TASKCONV_JSON_INCLUDE ${CMAKE_BINARY_DIR}/json-include)
file(MAKE_DIRECTORY ${TASKCONV_JSON_INCLUDE})
file(CREATE_LINK /usr/include/nlohmann ${TASKCONV_JSON_INCLUDE}/nlohmann SYMBOLIC)

add_subdirectory(platform)
add_subdirectory(plugin)
add_subdirectory(xml)
add_subdirectory(gantt)
add_subdirectory(mindmap)
add_subdirectory(servers)
add_subdirectory(outlook)

# The test suites that apply on Windows, cross-built with Debian's googletest sources and run
# under Wine by scripts/test-windows.sh.
if(TASKCONV_TESTS)
  set(TASKCONV_GTEST_SOURCE /usr/src/googletest CACHE PATH "googletest sources to cross-build")
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  add_subdirectory(${TASKCONV_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  if(NOT TARGET GTest::gtest)
    add_library(GTest::gtest ALIAS gtest)
    add_library(GTest::gtest_main ALIAS gtest_main)
    add_library(GTest::gmock ALIAS gmock)
  endif()
  enable_testing()
  add_subdirectory(tests/win32)
endif()

# taskhost.exe, the reference host, with the commands convert, import, export and info over
# file converters. Its dialog drivers, the Outlook import's services and the host's look at a
# refused file (pugixml) are the Linux build's only.
set(H ${PROJECT_SOURCE_DIR}/host)
add_executable(taskhost
  ${H}/main.cpp ${H}/TaskHost.cpp ${H}/ComThread.cpp
  ${H}/cli/CmdConvert.cpp ${H}/cli/CmdExport.cpp ${H}/cli/win32/CmdImport.cpp ${H}/cli/CmdInfo.cpp
  ${H}/cli/CommandLine.cpp ${H}/cli/CompletionScript.cpp ${H}/cli/HelpTexts.cpp ${H}/cli/OptionTable.cpp
  ${H}/cli/Progress.cpp ${H}/cli/TerminalText.cpp
  ${H}/tasks/HostTaskTree.cpp ${H}/tasks/IsoDate.cpp ${H}/tasks/TaskListFile.cpp ${H}/tasks/TaskListMerge.cpp
  ${H}/plugins/PluginLibrary.cpp ${H}/plugins/TaskConversion.cpp ${H}/plugins/win32/ImportDiagnosis.cpp
  ${H}/files/win32/InputFile.cpp ${H}/files/win32/ReplacingFile.cpp ${H}/profile/IniProfile.cpp)
target_include_directories(taskhost PRIVATE ${H} ${H}/cli ${H}/tasks ${H}/plugins ${H}/files ${H}/profile
  ${H}/dialogs SYSTEM ${TASKCONV_JSON_INCLUDE})
set_source_files_properties(${H}/cli/CommandLine.cpp PROPERTIES COMPILE_DEFINITIONS TASKHOST_VERSION="${PROJECT_VERSION}")
# The host's half of the profile exports it to the plug-ins (outlooktasks keeps its option there).
target_link_libraries(taskhost PRIVATE plugin platform taskconv_host_services ole32)
add_dependencies(taskhost ganttconv mindmapconv outlooktasks outlookserver)
