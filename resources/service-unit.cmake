# Run by `cmake --install`: writes the systemd user unit for playback without a screen, for the program in
# the prefix given then. Set before it runs: VANTORIX_UNIT_TEMPLATE, VANTORIX_UNIT_FILE.
set(program "${CMAKE_INSTALL_PREFIX}/vantorix")

# ExecStart quotes the program, so a prefix with spaces works: inside the quotes \ and " take a backslash,
# and systemd's own specifiers % and $ are doubled.
set(exec "${program}")
foreach(special "\\" "\"")
  string(REPLACE "${special}" "\\${special}" exec "${exec}")
endforeach()
string(REPLACE "%" "%%" exec "${exec}")
string(REPLACE "$" "$$" exec "${exec}")
set(VANTORIX_UNIT_EXEC "\"${exec}\"")

configure_file("${VANTORIX_UNIT_TEMPLATE}" "${VANTORIX_UNIT_FILE}" @ONLY)
