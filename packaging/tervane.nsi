; SPDX-License-Identifier: GPL-3.0-or-later
; The Windows installer: the VST3 plug-in where every host looks, the Standalone app and the decoder
; in a folder of their own, one entry in Apps & features, and an uninstaller that takes away exactly
; what was put down. It upgrades in place by running the installed version's own uninstaller first,
; so that whatever only the older version shipped goes with it.
;
; makensis -DVERSION=1.2.3.4 -DPAYLOAD=payload.nsh -DLICENSE=LICENSE.txt -DICON=tervane.ico
;          -DOUTFILE=setup.exe tervane.nsi
;
; Silent use:  setup.exe /S [/ADDTOPATH=yes|no] [/D=C:\folder]
;              "C:\Program Files\ORVA\Tervane 64bit\Uninstall.exe" /S
; Exit codes:  0 done, 1 cancelled by the user, 2 refused (a file in use, a PATH too long to
;              edit, an older version that would not uninstall): nothing was changed.

Unicode true
Target amd64-unicode
ManifestDPIAware true
RequestExecutionLevel admin
SetCompressor /SOLID lzma

!include MUI2.nsh
!include LogicLib.nsh
!include Sections.nsh
!include FileFunc.nsh
!include WinMessages.nsh

!define PRODUCT "ORVA Tervane 64bit"
!define PUBLISHER "ORVA"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\ORVATervane64bit"
!define ENVIRONMENT_KEY "SYSTEM\CurrentControlSet\Control\Session Manager\Environment"
!define VST3_FOLDER "$COMMONFILES64\VST3"
!define MODULE "ORVATervane64bit.vst3\Contents\x86_64-win\ORVATervane64bit.vst3"
!define APP "ORVATervane64bit.exe"
!define DECODER "tervane-decode.exe"
!define SHORTCUT "$SMPROGRAMS\${PRODUCT}.lnk"
; NSIS holds no string longer than this, the terminating zero included.
!define LONGEST_STRING ${NSIS_MAX_STRLEN}
!define EXIT_REFUSED 2

!include "${PAYLOAD}"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\ORVA\Tervane 64bit"
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${PRODUCT} ${VERSION}"
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${VERSION}"
VIAddVersionKey "ProductName" "${PRODUCT}"
VIAddVersionKey "CompanyName" "${PUBLISHER}"
VIAddVersionKey "FileDescription" "${PRODUCT} installer"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "LegalCopyright" "GNU General Public License, version 3"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_COMPONENTSPAGE_NODESC

!insertmacro MUI_PAGE_LICENSE "${LICENSE}"
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

Var previousLocation
Var vst3FolderCreated

;===============================================================================
; Helpers that installer and uninstaller share, defined once for each.

; Stops with a message (in a silent run, with the exit code alone) before anything is changed.
!macro Refuse message
    MessageBox MB_OK|MB_ICONSTOP "${message}" /SD IDOK
    SetErrorLevel ${EXIT_REFUSED}
    Quit
!macroend

; A file that a running program holds (a host with the plug-in loaded, the app, the decoder) can
; be neither replaced nor deleted: opening it for writing tells, and writes nothing.
!macro DEFINE_IN_USE_CHECK prefix
Function ${prefix}RefuseIfInUse
    Exch $0
    ${If} ${FileExists} "$0"
        ClearErrors
        FileOpen $1 "$0" a
        ${If} ${Errors}
            !insertmacro Refuse "$0 is in use.$\r$\n$\r$\nClose every host that has ${PRODUCT} loaded, the ${PRODUCT} app and tervane-decode, then run this again. Nothing was changed."
        ${EndIf}
        FileClose $1
    ${EndIf}
    Pop $0
FunctionEnd
!macroend
!insertmacro DEFINE_IN_USE_CHECK ""
!insertmacro DEFINE_IN_USE_CHECK "un."

!macro RefuseIfInUse prefix path
    Push "${path}"
    Call ${prefix}RefuseIfInUse
!macroend

; The system PATH as NSIS can hold it: $0 the value, $1 "ok", "absent", or "long" when it is too
; long to read without cutting it short.
!macro DEFINE_READ_PATH prefix
Function ${prefix}ReadSystemPath
    StrCpy $1 "ok"
    ClearErrors
    ReadRegStr $0 HKLM "${ENVIRONMENT_KEY}" "Path"
    ${If} ${Errors}
        ; Either there is no PATH, or it does not fit.
        StrCpy $1 "absent"
        StrCpy $2 0
        ${Do}
            ClearErrors
            EnumRegValue $3 HKLM "${ENVIRONMENT_KEY}" $2
            ${IfThen} ${Errors} ${|} ${ExitDo} ${|}
            ${IfThen} $3 == "" ${|} ${ExitDo} ${|}
            ${IfThen} $3 == "Path" ${|} StrCpy $1 "long" ${|}
            IntOp $2 $2 + 1
        ${Loop}
        StrCpy $0 ""
    ${EndIf}
FunctionEnd
!macroend
!insertmacro DEFINE_READ_PATH ""
!insertmacro DEFINE_READ_PATH "un."

!macro DEFINE_BROADCAST prefix
Function ${prefix}BroadcastEnvironment
    SendMessage ${HWND_BROADCAST} ${WM_SETTINGCHANGE} 0 "STR:Environment" /TIMEOUT=5000
FunctionEnd
!macroend
!insertmacro DEFINE_BROADCAST ""
!insertmacro DEFINE_BROADCAST "un."

;===============================================================================
Section "-Checks and the previous version"
    Call PrepareInstall
SectionEnd

Section "VST3 plug-in" SecVst3
    ${IfNot} ${FileExists} "${VST3_FOLDER}\*.*"
        StrCpy $vst3FolderCreated 1
    ${EndIf}

    !insertmacro InstallVst3Files "${VST3_FOLDER}"
SectionEnd

Section "Standalone app" SecApp
    SetOutPath "$INSTDIR"
    !insertmacro InstallAppFiles
    CreateShortcut "${SHORTCUT}" "$INSTDIR\${APP}"
SectionEnd

Section "Decoder (tervane-decode)" SecDecoder
    SetOutPath "$INSTDIR"
    !insertmacro InstallDecoderFiles
SectionEnd

Section /o "Add the decoder to PATH" SecPath
    ; Without the decoder there is nothing to find on the PATH.
    ${IfNot} ${SectionIsSelected} ${SecDecoder}
        Return
    ${EndIf}

    Call ReadSystemPath

    ; Put there already, by hand: left as it is, and left there on uninstall.
    Push $0
    Push "$INSTDIR"
    Call PathWithout
    Pop $2
    ${If} $2 != $0
        DetailPrint "$INSTDIR is on the PATH already"
        Return
    ${EndIf}

    ; Appended so that taking the entry out again gives back the value exactly, a trailing
    ; separator included.
    StrCpy $2 $0 "" -1
    ${If} $0 == ""
        StrCpy $0 "$INSTDIR"
    ${ElseIf} $2 == ";"
        StrCpy $0 "$0$INSTDIR;"
    ${Else}
        StrCpy $0 "$0;$INSTDIR"
    ${EndIf}

    WriteRegExpandStr HKLM "${ENVIRONMENT_KEY}" "Path" $0
    WriteRegStr HKLM "${UNINSTALL_KEY}" "PathEntry" "$INSTDIR"
    Call BroadcastEnvironment
SectionEnd

Section "-Licence, uninstaller and Apps & features"
    SetOutPath "$INSTDIR"
    !insertmacro InstallCommonFiles
    WriteUninstaller "$INSTDIR\Uninstall.exe"

    ; What Apps & features shows: the plug-in's bundle and the program folder, in KiB.
    StrCpy $0 0
    ${If} ${SectionIsSelected} ${SecVst3}
        SectionGetSize ${SecVst3} $0
    ${EndIf}
    ${GetSize} "$INSTDIR" "/S=0K" $2 $3 $4
    IntOp $0 $0 + $2

    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" '"$INSTDIR\Uninstall.exe",0'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "URLInfoAbout" "https://orvaaudio.com"
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1

    ${If} $vst3FolderCreated == 1
        WriteRegDWORD HKLM "${UNINSTALL_KEY}" "Vst3FolderCreated" 1
    ${EndIf}
SectionEnd

; The PATH without the first entry equal to the given one (as Windows compares names, whatever
; the case): every other entry exactly as it was, empty ones included.
; In: the PATH, then the entry, pushed. Out: the result, on the stack.
!macro DEFINE_PATH_WITHOUT prefix
Function ${prefix}PathWithout
    Exch $1 ; the entry
    Exch
    Exch $0 ; what is left of the PATH
    Push $2 ; the result
    Push $3 ; 1 once the entry is taken out
    Push $4
    Push $5
    Push $6 ; the separator after the current entry, "" at the end
    Push $7 ; 1 once the result holds an entry

    StrCpy $2 ""
    StrCpy $3 0
    StrCpy $7 0
    ${Do}
        StrCpy $5 0
        ${Do}
            StrCpy $6 $0 1 $5
            ${IfThen} $6 == "" ${|} ${ExitDo} ${|}
            ${IfThen} $6 == ";" ${|} ${ExitDo} ${|}
            IntOp $5 $5 + 1
        ${Loop}
        StrCpy $4 $0 $5
        IntOp $5 $5 + 1
        StrCpy $0 $0 "" $5

        ${If} $3 == 0
        ${AndIf} $4 == $1
            StrCpy $3 1
        ${ElseIf} $7 == 0
            StrCpy $2 $4
            StrCpy $7 1
        ${Else}
            StrCpy $2 "$2;$4"
        ${EndIf}
    ${LoopUntil} $6 == ""

    StrCpy $1 $2
    Pop $7
    Pop $6
    Pop $5
    Pop $4
    Pop $3
    Pop $2
    Pop $0
    Exch $1
FunctionEnd
!macroend
!insertmacro DEFINE_PATH_WITHOUT ""
!insertmacro DEFINE_PATH_WITHOUT "un."

;===============================================================================
; Refuses before anything is changed, then takes the installed version away.
Function PrepareInstall
    SetRegView 64
    SetShellVarContext all

    ; Every file this install would replace, and every one the previous install holds.
    !insertmacro RefuseIfInUse "" "${VST3_FOLDER}\${MODULE}"

    ${If} $previousLocation != ""
        !insertmacro RefuseIfInUse "" "$previousLocation\${APP}"
        !insertmacro RefuseIfInUse "" "$previousLocation\${DECODER}"
    ${EndIf}

    !insertmacro RefuseIfInUse "" "$INSTDIR\${APP}"
    !insertmacro RefuseIfInUse "" "$INSTDIR\${DECODER}"

    ${If} ${SectionIsSelected} ${SecPath}
    ${AndIf} ${SectionIsSelected} ${SecDecoder}
        Call ReadSystemPath
        StrLen $2 $0
        StrLen $3 "$INSTDIR;"
        IntOp $2 $2 + $3
        ${If} $1 == "long"
        ${OrIf} $2 >= ${LONGEST_STRING}
            !insertmacro Refuse "The system PATH is too long for this installer to add the decoder's folder without cutting it short.$\r$\n$\r$\nInstall without adding the decoder to PATH, and add $INSTDIR to it by hand. Nothing was changed."
        ${EndIf}
    ${EndIf}

    ; The previous version takes away what it put down, PATH entry and all; run here and now, with
    ; _? so that it runs in place and this installer waits for it.
    ${If} $previousLocation != ""
    ${AndIf} ${FileExists} "$previousLocation\Uninstall.exe"
        DetailPrint "Removing the installed version from $previousLocation"
        ClearErrors
        ExecWait '"$previousLocation\Uninstall.exe" /S _?=$previousLocation' $0
        ${If} ${Errors}
        ${OrIf} $0 != 0
            !insertmacro Refuse "The installed version of ${PRODUCT} could not be removed (exit code $0). Nothing was changed."
        ${EndIf}
        Delete "$previousLocation\Uninstall.exe"
        RMDir "$previousLocation"
    ${EndIf}
FunctionEnd

Function .onInit
    SetRegView 64
    SetShellVarContext all

    ReadRegStr $previousLocation HKLM "${UNINSTALL_KEY}" "InstallLocation"

    ; An upgrade keeps the PATH choice of the installed version unless told otherwise.
    ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "PathEntry"
    ${If} $0 != ""
        !insertmacro SelectSection ${SecPath}
    ${EndIf}

    ${GetParameters} $0
    ClearErrors
    ${GetOptions} $0 "/ADDTOPATH=" $1
    ${IfNot} ${Errors}
        ${If} $1 == "yes"
            !insertmacro SelectSection ${SecPath}
        ${ElseIf} $1 == "no"
            !insertmacro UnselectSection ${SecPath}
        ${Else}
            !insertmacro Refuse "/ADDTOPATH takes yes or no, not $1."
        ${EndIf}
    ${EndIf}
FunctionEnd

;===============================================================================
Function un.onInit
    SetRegView 64
    SetShellVarContext all

    ; Run from its folder, the uninstaller works from a copy of itself in the temporary folder,
    ; which NSIS leaves for Windows to delete at the next restart, its folder first and so never.
    ; Ask for the copy first and then its folder, so that the restart leaves nothing behind, even
    ; when the uninstall is refused.
    ${If} $EXEDIR != $INSTDIR
        Delete /REBOOTOK "$EXEPATH"
        RMDir /REBOOTOK "$EXEDIR"
    ${EndIf}
FunctionEnd

Section Uninstall
    !insertmacro RefuseIfInUse "un." "${VST3_FOLDER}\${MODULE}"
    !insertmacro RefuseIfInUse "un." "$INSTDIR\${APP}"
    !insertmacro RefuseIfInUse "un." "$INSTDIR\${DECODER}"

    ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "PathEntry"
    ${If} $0 != ""
        StrCpy $5 $0
        Call un.ReadSystemPath
        ${If} $1 == "ok"
            Push $0
            Push $5
            Call un.PathWithout
            Pop $2
            ${If} $2 != $0
                WriteRegExpandStr HKLM "${ENVIRONMENT_KEY}" "Path" $2
                Call un.BroadcastEnvironment
            ${EndIf}
        ${Else}
            MessageBox MB_OK|MB_ICONEXCLAMATION "The system PATH is too long for this uninstaller to edit without cutting it short: take $5 out of it by hand." /SD IDOK
        ${EndIf}
    ${EndIf}

    !insertmacro UninstallVst3Files "${VST3_FOLDER}"
    ReadRegDWORD $0 HKLM "${UNINSTALL_KEY}" "Vst3FolderCreated"
    ${If} $0 == 1
        RMDir "${VST3_FOLDER}"
    ${EndIf}

    Delete "${SHORTCUT}"
    !insertmacro UninstallAppFiles
    !insertmacro UninstallDecoderFiles
    !insertmacro UninstallCommonFiles
    Delete "$INSTDIR\Uninstall.exe"
    RMDir "$INSTDIR"

    ; The vendor folder goes with its last product; a folder of the user's own choosing stays.
    ${GetParent} "$INSTDIR" $0
    ${If} $0 == "$PROGRAMFILES64\ORVA"
        RMDir "$0"
    ${EndIf}

    DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
