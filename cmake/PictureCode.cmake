# The track pictures are kept on disk between runs, keyed by what they are drawn from: the track
# file and the code that draws them. This step hashes that code into a header at build time, so
# a change to the builder, the software renderer or the picture maker draws every picture anew
# while an unchanged build reads them back. The header must be listed among the sources of the
# target that includes it (in the directory calling this), so it is made before it is compiled.
function(mq_generate_picture_code_hash out_file)
  set(sources
    ${CMAKE_SOURCE_DIR}/src/tracks/TrackBuilder.cpp ${CMAKE_SOURCE_DIR}/src/tracks/TrackBuilder.h
    ${CMAKE_SOURCE_DIR}/src/tracks/TrackCourse.cpp ${CMAKE_SOURCE_DIR}/src/tracks/TrackCourse.h
    ${CMAKE_SOURCE_DIR}/src/tracks/TrackFormat.cpp ${CMAKE_SOURCE_DIR}/src/tracks/TrackFormat.h
    ${CMAKE_SOURCE_DIR}/src/tracks/TrackPictures.cpp ${CMAKE_SOURCE_DIR}/src/tracks/TrackPictures.h
    ${CMAKE_SOURCE_DIR}/src/platform/render/SoftwareRenderer.cpp ${CMAKE_SOURCE_DIR}/src/platform/render/SoftwareRenderer.h
    ${CMAKE_SOURCE_DIR}/src/platform/render/Painter.cpp ${CMAKE_SOURCE_DIR}/src/platform/render/Painter.h
    ${CMAKE_SOURCE_DIR}/src/platform/render/Mesh.cpp ${CMAKE_SOURCE_DIR}/src/platform/render/Mesh.h
    ${CMAKE_SOURCE_DIR}/src/platform/render/Environment.h)
  add_custom_command(
    OUTPUT ${out_file}
    COMMAND ${CMAKE_COMMAND} -DOUT=${out_file} "-DSOURCES=${sources}" -P ${CMAKE_SOURCE_DIR}/cmake/HashPictureCode.cmake
    DEPENDS ${sources} ${CMAKE_SOURCE_DIR}/cmake/HashPictureCode.cmake
    COMMENT "Hashing the track picture code"
    VERBATIM)
endfunction()
