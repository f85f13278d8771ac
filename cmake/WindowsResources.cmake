# kestrova_windows_resources(TARGET DESCRIPTION MANIFEST): gives a Windows program the Kestrova
# icon, version information ("2.1") and its manifest.
function(kestrova_windows_resources target description manifest)
    set(KESTROVA_PROGRAM ${target})
    set(KESTROVA_DESCRIPTION "${description}")
    set(KESTROVA_ICON ${PROJECT_SOURCE_DIR}/kestrova/resources/kestrova.ico)
    set(KESTROVA_MANIFEST ${manifest})
    configure_file(${PROJECT_SOURCE_DIR}/kestrova/resources/VersionInfo.rc.in
                   ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc @ONLY)
    target_sources(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc)
endfunction()
