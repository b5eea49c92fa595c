# Source files compiled alone rather than in their target's unity batches, by file name (so the
# entry holds when a file moves to another folder): each defines a helper, constant or type that a
# neighbour in the same target defines too under the same name (in an anonymous namespace or as
# static), or one that makes a neighbour's call ambiguous. A new clash shows as a "redefinition"
# or "ambiguous" error (or one from an X11 macro such as `Status` or `None`, which SDL_syswm.h
# brings) in a build/.../Unity/unity_N_cxx.cxx: add the file named in it here.
set(MORVANE_UNITY_ALONE
  app_command_lane_test.cpp
  app_timeline_test.cpp
  app_views_test.cpp
  asm6502_test.cpp
  bar_grid_test.cpp
  clip_lane_show_test.cpp
  clip_ops.cpp
  controls_test.cpp
  dialogs_test.cpp
  export_page.cpp
  export_page_test.cpp
  export_test.cpp
  export_window_test.cpp
  file_host.cpp
  file_icons.cpp
  file_readers.cpp
  file_state.cpp
  freq_reach_test.cpp
  fuse_test.cpp
  fx_derived_forms_test.cpp
  gallery_test.cpp
  headers.cpp
  import_page_test.cpp
  key_capture.cpp
  key_queries_test.cpp
  keys_files_test.cpp
  keys_page_test.cpp
  keys_test.cpp
  keys_text_test.cpp
  lane_events.cpp
  lane_paint_test.cpp
  lib_engine_test.cpp
  lib_test.cpp
  markers_row.cpp
  page_widgets.cpp
  pages_screenshot_test.cpp
  pass_reports_test.cpp
  pass_test.cpp
  pass_timelines.cpp
  pitch_lines_test.cpp
  player_bind_test.cpp
  player_song_test.cpp
  prefix_next_forms_test.cpp
  program_test.cpp
  read_records_test.cpp
  refusal_place_test.cpp
  render_checksum_test.cpp
  retime_test.cpp
  runner_test.cpp
  section_test.cpp
  sequence_order_forms_test.cpp
  settings_page_test.cpp
  sf2_read.cpp
  shortcuts_page_test.cpp
  sidchip_bench.cpp
  small_pages_test.cpp
  song_clean.cpp
  song_clip_list_test.cpp
  song_clip_test.cpp
  song_compete_test.cpp
  song_curve_move.cpp
  song_drum_test.cpp
  song_lane.cpp
  song_order_test.cpp
  song_spans.cpp
  song_tempo_test.cpp
  switch.cpp
  swm_read_test.cpp
  window_test.cpp
  x_errors.cpp
  window_timeline_test.cpp
  windows_gl_test.cpp
  windows_test.cpp
)

# Marks the files above in every target of the build (a source property belongs to the folder
# whose target compiles the file).
function(morvane_unity_alone)
  if(NOT MORVANE_UNITY)
    return()
  endif()
  set(dirs ${CMAKE_SOURCE_DIR})
  while(dirs)
    list(POP_FRONT dirs d)
    get_property(sub DIRECTORY ${d} PROPERTY SUBDIRECTORIES)
    list(APPEND dirs ${sub})
    get_property(targets DIRECTORY ${d} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(t ${targets})
      get_target_property(srcs ${t} SOURCES)
      if(NOT srcs)
        continue()
      endif()
      foreach(s ${srcs})
        get_filename_component(n ${s} NAME)
        if(n IN_LIST MORVANE_UNITY_ALONE)
          set_source_files_properties(${s} TARGET_DIRECTORY ${t} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
        endif()
      endforeach()
    endforeach()
  endwhile()
endfunction()
