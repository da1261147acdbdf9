# Run by `cmake --install`: writes the desktop entry for the program in the prefix given then (the
# --prefix, not the one configured). Set before it runs: VANTORIX_ENTRY_TEMPLATE, VANTORIX_ENTRY_FILE.
set(program "${CMAKE_INSTALL_PREFIX}/vantorix")

# A string value escapes its backslashes.
string(REPLACE "\\" "\\\\" VANTORIX_DESKTOP_TRYEXEC "${program}")

# Exec quotes the program, so a prefix with spaces works: inside the quotes \ " ` $ take a backslash and
# % is doubled; then, as in any string value, each backslash is escaped once more.
set(exec "${program}")
foreach(special "\\" "\"" "`" "$")
  string(REPLACE "${special}" "\\${special}" exec "${exec}")
endforeach()
string(REPLACE "%" "%%" exec "${exec}")
string(REPLACE "\\" "\\\\" exec "${exec}")
set(VANTORIX_DESKTOP_EXEC "\"${exec}\"")

configure_file("${VANTORIX_ENTRY_TEMPLATE}" "${VANTORIX_ENTRY_FILE}" @ONLY)
