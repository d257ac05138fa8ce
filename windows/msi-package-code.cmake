# Gives an MSI the package code its contents name: wixl draws one at random,
# which makes every build's bytes new. Windows Installer wants the code to
# change whenever the package does, and only then: so the code is a name-based
# UUID (version 5, under NAMESPACE) of the SHA-256 of the whole package with
# its code blanked, which covers every table, the summary and the cabinet.
# msibuild (msitools) rewrites the summary; it keeps the summary's times.
#   usage: cmake -DMSI=FILE -DNAMESPACE=UUID -DMSIINFO=msiinfo -DMSIBUILD=msibuild
#                -P msi-package-code.cmake
foreach(var MSI NAMESPACE MSIINFO MSIBUILD)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "msi-package-code: ${var} is not set")
  endif()
endforeach()

# msibuild -s sets the subject, author, template and code together: the first
# three as wixl wrote them.
execute_process(COMMAND ${MSIINFO} suminfo ${MSI} OUTPUT_VARIABLE suminfo COMMAND_ERROR_IS_FATAL ANY)
foreach(field Subject Author Template)
  if(NOT suminfo MATCHES "(^|\n)${field}: ([^\n]*)")
    message(FATAL_ERROR "msi-package-code: ${MSI} has no ${field} in its summary")
  endif()
  set(${field} "${CMAKE_MATCH_2}")
endforeach()

function(set_code code)
  execute_process(COMMAND ${MSIBUILD} ${MSI} -s "${Subject}" "${Author}" "${Template}" "{${code}}"
                  COMMAND_ERROR_IS_FATAL ANY)
endfunction()

set_code(00000000-0000-0000-0000-000000000000)
file(SHA256 ${MSI} blanked)
string(UUID code NAMESPACE ${NAMESPACE} NAME "package ${blanked}" TYPE SHA1 UPPER)
set_code(${code})

execute_process(COMMAND ${MSIINFO} suminfo ${MSI} OUTPUT_VARIABLE suminfo COMMAND_ERROR_IS_FATAL ANY)
if(NOT suminfo MATCHES "\nRevision number \\(UUID\\): {${code}}\n")
  message(FATAL_ERROR "msi-package-code: ${MSI} did not take the package code {${code}}")
endif()
message(STATUS "package code {${code}}")
