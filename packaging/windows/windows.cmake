# The Windows edition as a user gets it: one folder holding both programs, the SMTP module, the
# Qt and C++ runtime DLLs they load and the sample template; packed as a per-user setup program
# (NSIS) and as a portable zip. Included from packaging/CMakeLists.txt for WIN32 builds.
find_package(Qt6 REQUIRED COMPONENTS Core Gui Widgets Network)

set(window_title "Zovaro 作者登録申請ﾌｫｰﾑ作成ﾂｰﾙ")

install(TARGETS quendal zrgtool RUNTIME DESTINATION .)
install(TARGETS quendal_smtp RUNTIME DESTINATION . LIBRARY DESTINATION .)

install(FILES $<TARGET_FILE:Qt6::Core> $<TARGET_FILE:Qt6::Gui> $<TARGET_FILE:Qt6::Widgets>
              $<TARGET_FILE:Qt6::Network>
        DESTINATION .)
# Qt looks for its plugins in these folders beside the executable.
install(FILES $<TARGET_FILE:Qt6::QWindowsIntegrationPlugin> DESTINATION platforms)
install(FILES $<TARGET_FILE:Qt6::QWindowsVistaStylePlugin> DESTINATION styles)
install(FILES $<TARGET_FILE:Qt6::QSchannelBackendPlugin> DESTINATION tls)

# The C++ and thread runtimes that Qt's DLLs were linked against.
foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
                    OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT IS_ABSOLUTE "${path}" OR NOT EXISTS "${path}")
        message(FATAL_ERROR "the mingw-w64 runtime ${dll} was not found")
    endif()
    install(FILES ${path} DESTINATION .)
endforeach()

# Qt's own Japanese texts (file dialogs, standard buttons) from Debian's translations; qt.conf
# tells the relocated Qt where its folders are.
find_file(QTBASE_JA_QM qtbase_ja.qm PATHS /usr/share/qt6/translations NO_DEFAULT_PATH
          NO_CMAKE_FIND_ROOT_PATH REQUIRED)
install(FILES ${QTBASE_JA_QM} DESTINATION translations)
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/windows/qt.conf DESTINATION .)

# The service publishes the real template; ours goes under a name the search never finds.
install(FILES ${PROJECT_SOURCE_DIR}/res/form_au.def DESTINATION . RENAME form_au.def.sample)

# The DLLs copied in carry their symbols (libstdc++-6.dll is 23 MB with them, 2 without);
# CPack strips only what this project builds.
string(CONFIGURE [[
    file(GLOB_RECURSE dlls "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/*.dll")
    foreach(dll IN LISTS dlls)
        execute_process(COMMAND "@CMAKE_STRIP@" --strip-unneeded "${dll}" COMMAND_ERROR_IS_FATAL ANY)
    endforeach()
]] strip_dlls @ONLY)
install(CODE "${strip_dlls}")

set(CPACK_GENERATOR NSIS ZIP)
set(CPACK_PACKAGE_NAME quendal)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "quendal developers")
set(CPACK_PACKAGE_FILE_NAME quendal-${PROJECT_VERSION}-win64)
set(CPACK_PACKAGE_INSTALL_DIRECTORY quendal)
set(CPACK_STRIP_FILES ON)
# Our own setup script (per-user, no administrator) in place of CPack's all-users one.
set(CPACK_MODULE_PATH ${CMAKE_CURRENT_SOURCE_DIR}/windows)
set(CPACK_QUENDAL_TITLE ${window_title})
set(CPACK_QUENDAL_FILE_TYPE "Zovaro 作者登録申請ﾌｫｰﾑ")
set(CPACK_QUENDAL_VERSION4 ${PROJECT_VERSION})
set(CPACK_QUENDAL_ICON ${PROJECT_BINARY_DIR}/windows/quendal.ico)
set(CPACK_QUENDAL_SIZE_KB 40000)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_SOURCE_DIR}/windows/package_names.cmake)
include(CPack)
