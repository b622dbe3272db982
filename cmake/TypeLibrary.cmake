# updater_embed_type_library(<target> <idl file>): compiles the IDL into a type
# library with mingw-w64's widl and embeds it in the target as its TYPELIB resource 1,
# where LoadTypeLibEx finds it in a library file.
find_program(UPDATER_WIDL NAMES ${UPDATER_MINGW_TRIPLE}-widl REQUIRED)

function(updater_embed_type_library TARGET IDL)
  get_filename_component(Name ${IDL} NAME_WE)
  set(Tlb ${CMAKE_CURRENT_BINARY_DIR}/${Name}.tlb)
  set(Rc ${CMAKE_CURRENT_BINARY_DIR}/${Name}_typelib.rc)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(Bits --win64)
  else()
    set(Bits --win32)
  endif()
  add_custom_command(OUTPUT ${Tlb}
    COMMAND ${UPDATER_WIDL} ${Bits} -t -o ${Tlb} ${IDL}
    DEPENDS ${IDL}
    COMMENT "widl ${Name}.idl"
    VERBATIM)
  file(WRITE ${Rc}.in "1 TYPELIB \"${Tlb}\"\n")
  configure_file(${Rc}.in ${Rc} COPYONLY)
  set_source_files_properties(${Rc} PROPERTIES OBJECT_DEPENDS ${Tlb})
  target_sources(${TARGET} PRIVATE ${Rc})
endfunction()
