; The installer of Quil for Windows, made by scripts/windows/package.sh:
;   makensis -DSTAGE=<folder> -DUNINSTALL_FILES=<file> -DVERSION=<x.yy> -DOUTFILE=<setup.exe> quil.nsi
; A 64-bit installer for a 64-bit program: it runs wherever quil.exe runs, 64-bit Wine included.
Target amd64-unicode

; For the user alone, in a folder of the user's own: Quil keeps its settings beside quil.exe, which
; must stay writable without administrator rights.
Name "Quil"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Quil"
RequestExecutionLevel user
SetCompressor /SOLID lzma

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Quil"

Section
    SetShellVarContext current
    SetOutPath "$INSTDIR"
    File /r "${STAGE}\*.*"
    WriteUninstaller "$INSTDIR\uninstall.exe"
    CreateShortcut "$SMPROGRAMS\Quil.lnk" "$INSTDIR\quil.exe"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Quil"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\quil.exe"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
    SetShellVarContext current
    Delete "$SMPROGRAMS\Quil.lnk"
!include "${UNINSTALL_FILES}"
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"
    DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
