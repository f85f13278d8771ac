; Kestrova's installer: the window program, kestrova-aktar and Kaydet into a folder that the
; operator can write without administrator rights (the programs keep their files beside
; themselves), Turkish shortcuts, and an uninstaller that leaves the operator's data.
; makensis -DVERSION=2.1 -DPROGRAMS=<folder of the .exe files> -DSOURCE=<source dir>
;          -DOUTFILE=<installer> kestrova.nsi

Unicode true
; 64-bit, like the programs it installs.
Target amd64-unicode
SetCompressor /SOLID lzma
!include "MUI2.nsh"
!include "LogicLib.nsh"

Name "Kestrova ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "C:\Kestrova"
; Per user: no elevation for the program itself; Kaydet asks for it on its own.
RequestExecutionLevel user
BrandingText "Kestrova ${VERSION}"
VIProductVersion "${VERSION}.0.0"
VIAddVersionKey /LANG=1055 "ProductName" "Kestrova"
VIAddVersionKey /LANG=1055 "FileDescription" "Kestrova ${VERSION} Kurulumu"
VIAddVersionKey /LANG=1055 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1055 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1055 "LegalCopyright" "Kestrova"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Kestrova"
!define MUI_ICON "${SOURCE}/kestrova/resources/kestrova.ico"
!define MUI_UNICON "${SOURCE}/kestrova/resources/kestrova.ico"
!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_RUN "$INSTDIR\kestrova.exe"
!define MUI_FINISHPAGE_RUN_TEXT "Kestrova'yı başlat"

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Turkish"

; The vendor's device-control files, installed by Kaydet when they lie beside the installer.
!macro CopyComponentFile NAME
    ${If} ${FileExists} "$EXEDIR\${NAME}"
        CopyFiles /SILENT "$EXEDIR\${NAME}" "$INSTDIR\${NAME}"
    ${EndIf}
!macroend

Section "Kestrova"
    SetOutPath "$INSTDIR"
    File "${PROGRAMS}/kestrova.exe"
    File "${PROGRAMS}/kestrova-aktar.exe"
    File "${PROGRAMS}/kaydet.exe"
    File "${SOURCE}/installer/Lisanslar.txt"
    File "/oname=LGPL-3.txt" "/usr/share/common-licenses/LGPL-3"
    File "/oname=GPL-3.txt" "/usr/share/common-licenses/GPL-3"
    ; The transfer's dated backup files go here.
    CreateDirectory "$INSTDIR\Backup"

    WriteUninstaller "$INSTDIR\Kaldir.exe"
    CreateDirectory "$SMPROGRAMS\Kestrova"
    CreateShortcut "$SMPROGRAMS\Kestrova\Kestrova.lnk" "$INSTDIR\kestrova.exe"
    CreateShortcut "$SMPROGRAMS\Kestrova\Kaydet (bileşen kurulumu).lnk" "$INSTDIR\kaydet.exe"
    CreateShortcut "$SMPROGRAMS\Kestrova\Kestrova'yı Kaldır.lnk" "$INSTDIR\Kaldir.exe"
    CreateShortcut "$DESKTOP\Kestrova.lnk" "$INSTDIR\kestrova.exe"

    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Kestrova ${VERSION}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "Kestrova"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\kestrova.exe"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Kaldir.exe"'
    WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Kaldir.exe" /S'
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1

    ${If} ${FileExists} "$EXEDIR\sbxpc.ocx"
        !insertmacro CopyComponentFile "SBPCCOMM.DLL"
        !insertmacro CopyComponentFile "sbxpc.ocx"
        !insertmacro CopyComponentFile "SBXPCDLL.dll"
        !insertmacro CopyComponentFile "GEN_FONT.dll"
        DetailPrint "Cihaz denetim bileşeni kuruluyor (Kaydet)..."
        ; Kaydet's manifest asks for administrator rights; "runas" lets Windows ask for them.
        ExecShellWait "runas" "$INSTDIR\kaydet.exe" "" SW_SHOWNORMAL
    ${EndIf}
SectionEnd

; The programs, the licences and the uninstaller go; Ayarlar.ini, Data, the output and backup
; files and every other file of the operator stay, and so does the folder then.
Section "Uninstall"
    Delete "$INSTDIR\kestrova.exe"
    Delete "$INSTDIR\kestrova-aktar.exe"
    Delete "$INSTDIR\kaydet.exe"
    Delete "$INSTDIR\Lisanslar.txt"
    Delete "$INSTDIR\LGPL-3.txt"
    Delete "$INSTDIR\GPL-3.txt"
    Delete "$INSTDIR\SBPCCOMM.DLL"
    Delete "$INSTDIR\sbxpc.ocx"
    Delete "$INSTDIR\SBXPCDLL.dll"
    Delete "$INSTDIR\GEN_FONT.dll"
    Delete "$INSTDIR\Kaldir.exe"
    Delete "$SMPROGRAMS\Kestrova\Kestrova.lnk"
    Delete "$SMPROGRAMS\Kestrova\Kaydet (bileşen kurulumu).lnk"
    Delete "$SMPROGRAMS\Kestrova\Kestrova'yı Kaldır.lnk"
    RMDir "$SMPROGRAMS\Kestrova"
    Delete "$DESKTOP\Kestrova.lnk"
    DeleteRegKey HKCU "${UNINSTALL_KEY}"
    RMDir "$INSTDIR\Backup"
    RMDir "$INSTDIR"
SectionEnd
