# markov-batch for Windows as a zip: the static markov-batch.exe with its manifest, and the README's part
# on markov-batch (from "## markov-batch" up to the next "## " heading). In the Windows build the target
# windows_zip makes it; in the Linux build with -DMARKOV_WINDOWS_ZIP=ON the package target makes it beside
# the .deb, from a Windows build of its own in windows/ under the build folder.
option(MARKOV_WINDOWS_ZIP "Let the package target make markov-batch's Windows zip too (needs mingw-w64)" OFF)
set(MARKOV_WINDOWS_ZIP_NAME markov-batch-${PROJECT_VERSION}-windows-x86_64.zip)

if(WIN32 AND TARGET markov-batch)
  find_program(MARKOV_ZIP zip REQUIRED)
  set(_stage ${CMAKE_BINARY_DIR}/windows-zip/markov-batch-${PROJECT_VERSION})
  add_custom_command(
    OUTPUT ${CMAKE_BINARY_DIR}/${MARKOV_WINDOWS_ZIP_NAME}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${_stage} ${CMAKE_BINARY_DIR}/${MARKOV_WINDOWS_ZIP_NAME}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_stage}
    COMMAND ${CMAKE_STRIP} -o ${_stage}/markov-batch.exe $<TARGET_FILE:markov-batch>
    # The sections whose heading starts with "markov-batch", with CR LF line ends.
    COMMAND awk "/^## /{keep = /^## markov-batch/} keep {printf \"%s\\r\\n\", $0}" ${CMAKE_SOURCE_DIR}/README.md
            > ${_stage}/README.txt
    COMMAND ${CMAKE_COMMAND} -E copy ${MARKOV_LIBCSV_SOURCE}/COPYING.LESSER ${_stage}/libcsv-COPYING.LESSER.txt
    COMMAND cd ${CMAKE_BINARY_DIR}/windows-zip && ${MARKOV_ZIP} -X -q -r ${CMAKE_BINARY_DIR}/${MARKOV_WINDOWS_ZIP_NAME}
            markov-batch-${PROJECT_VERSION}
    DEPENDS markov-batch ${CMAKE_SOURCE_DIR}/README.md
    VERBATIM)
  add_custom_target(windows_zip DEPENDS ${CMAKE_BINARY_DIR}/${MARKOV_WINDOWS_ZIP_NAME})
elseif(MARKOV_WINDOWS_ZIP)
  # cpack runs this after the .deb is made, in the package target.
  set(MARKOV_LIBCSV_SOURCE "" CACHE PATH "libcsv's source folder for the Windows build")
  configure_file(${CMAKE_CURRENT_LIST_DIR}/windows_zip_post_build.cmake.in
                 ${CMAKE_BINARY_DIR}/windows_zip_post_build.cmake @ONLY)
  list(APPEND CPACK_POST_BUILD_SCRIPTS ${CMAKE_BINARY_DIR}/windows_zip_post_build.cmake)
endif()
