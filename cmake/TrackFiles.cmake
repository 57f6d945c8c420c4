# The track files (assets/tracks/*.track) are compiled into the game as text, so a track is the
# same wherever the game runs from. Editing a file re-runs this step.
function(mq_generate_track_files out_file)
  file(GLOB track_files CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/assets/tracks/*.track)
  list(SORT track_files)
  set(body "")
  foreach(path IN LISTS track_files)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${path})
    get_filename_component(name ${path} NAME_WE)
    file(READ ${path} text)
    string(APPEND body "{\"${name}\", R\"mqtrack(${text})mqtrack\"},\n")
  endforeach()
  file(CONFIGURE OUTPUT ${out_file} CONTENT "${body}" @ONLY)
endfunction()
