# The Windows installer's passive mode, for updates: run with /PASSIVE, it
# skips every page that asks something (welcome, folder, start menu, options,
# finish), shows only its progress page and closes by itself when done. Run
# without it, it asks as usual. CPack's own NSIS script gets a pre-function
# on each of those pages; the script found first in CMAKE_MODULE_PATH is the
# one CPack uses.
set(_jardinor_nsis_source "${CMAKE_ROOT}/Modules/Internal/CPack/NSIS.template.in")
set(_jardinor_nsis_dir "${CMAKE_BINARY_DIR}/packaging/windows")
file(READ "${_jardinor_nsis_source}" _jardinor_nsis)
set(_jardinor_nsis_ok TRUE)
macro(_jardinor_nsis_before marker code)
  string(FIND "${_jardinor_nsis}" "${marker}" _at)
  if(_at EQUAL -1)
    set(_jardinor_nsis_ok FALSE)
  else()
    string(REPLACE "${marker}" "${code}\n  ${marker}" _jardinor_nsis "${_jardinor_nsis}")
  endif()
endmacro()
foreach(page WELCOME DIRECTORY STARTMENU FINISH)
  _jardinor_nsis_before("!insertmacro MUI_PAGE_${page}" "!define MUI_PAGE_CUSTOMFUNCTION_PRE JardinorSkipWhenPassive")
endforeach()
_jardinor_nsis_before("!insertmacro MUI_PAGE_INSTFILES" "!define MUI_PAGE_CUSTOMFUNCTION_PRE JardinorCloseWhenPassive")
string(FIND "${_jardinor_nsis}" "Page custom InstallOptionsPage" _at)
if(_at EQUAL -1)
  set(_jardinor_nsis_ok FALSE)
else()
  string(REPLACE "Page custom InstallOptionsPage" "Page custom JardinorInstallOptionsPage" _jardinor_nsis "${_jardinor_nsis}")
endif()

if(_jardinor_nsis_ok)
  file(WRITE "${_jardinor_nsis_dir}/NSIS.template.in" "${_jardinor_nsis}")
  list(PREPEND CMAKE_MODULE_PATH "${_jardinor_nsis_dir}")
  # The licence page would be CMake's own text: the package has none to show.
  set(CPACK_NSIS_IGNORE_LICENSE_PAGE ON)
  # CPack writes this value unescaped into CPackConfig.cmake and reads it
  # back: "\${" keeps the NSIS macros from being read as CMake variables.
  set(CPACK_NSIS_DEFINES [=[
  !include FileFunc.nsh
  Var JardinorPassive
  # $JardinorPassive = 1 when the command line holds /PASSIVE.
  Function JardinorReadPassive
    Push $R8
    Push $R9
    StrCpy $JardinorPassive 0
    \${GetParameters} $R9
    ClearErrors
    \${GetOptions} $R9 /PASSIVE $R8
    IfErrors +2
      StrCpy $JardinorPassive 1
    Pop $R9
    Pop $R8
  FunctionEnd
  Function JardinorSkipWhenPassive
    Call JardinorReadPassive
    StrCmp $JardinorPassive 1 0 +2
      Abort
  FunctionEnd
  Function JardinorCloseWhenPassive
    Call JardinorReadPassive
    StrCmp $JardinorPassive 1 0 +2
      SetAutoClose true
  FunctionEnd
  Function JardinorInstallOptionsPage
    Call JardinorReadPassive
    StrCmp $JardinorPassive 1 0 +2
      Abort
    Call InstallOptionsPage
  FunctionEnd
]=])
else()
  message(WARNING "CPack's NSIS script has changed: the Windows installer built here has no passive mode (/PASSIVE)")
endif()
