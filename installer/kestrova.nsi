; Kestrova's installer: the window program and kestrova-aktar into a folder that the operator
; can write without administrator rights (the programs keep their files beside themselves) and
; no other account can (see ProtectFolder), Turkish shortcuts, and an uninstaller that leaves the
; operator's data.
; makensis -INPUTCHARSET UTF8 -DVERSION=2.1 -DPROGRAMS=<folder of the .exe files>
;          -DSOURCE=<source dir> -DOUTFILE=<installer> kestrova.nsi   (in the C locale)
;
; The vendor's component, when its files lie beside the installer, is installed by Kaydet with
; administrator rights. Kaydet never runs from the install folder, which the operator can write
; (anything running as the operator could replace it and be started with administrator rights at
; the next prompt): the installer starts itself elevated (the very file the operator started,
; which Windows names in its prompt) with /BILESEN, and that instance puts Kaydet from its own
; data and the vendor's files into a folder under Program Files, which only administrators can
; write, and runs Kaydet from there. Its result goes back through HKLM, which only
; administrators can write. A silent install never prompts: it installs the component only when
; it already has administrator rights, and otherwise writes what it skipped to Kurulum.log.

Unicode true
; 64-bit, like the programs it installs.
Target amd64-unicode
SetCompressor /SOLID lzma
!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "FileFunc.nsh"

Name "Kestrova ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "C:\Kestrova"
; Per user: no elevation for the program itself; only the component's step asks for it.
RequestExecutionLevel user
BrandingText "Kestrova ${VERSION}"
VIProductVersion "${VERSION}.0.0"
VIAddVersionKey /LANG=1055 "ProductName" "Kestrova"
VIAddVersionKey /LANG=1055 "FileDescription" "Kestrova ${VERSION} Kurulumu"
VIAddVersionKey /LANG=1055 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1055 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1055 "LegalCopyright" "Kestrova"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Kestrova"
; Kaydet and the vendor's files for the elevated step: only administrators can write here.
!define COMPONENT_FOLDER "$PROGRAMFILES64\Kestrova\Kaydet"
; The elevated step's result: "<token> <Kaydet's exit code>", written where only administrators can.
!define RESULT_KEY "Software\Kestrova\Kurulum"
!define MUI_ICON "${SOURCE}/kestrova/resources/kestrova.ico"
!define MUI_UNICON "${SOURCE}/kestrova/resources/kestrova.ico"
!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_RUN "$INSTDIR\kestrova.exe"
!define MUI_FINISHPAGE_RUN_TEXT "Kestrova'yı başlat"

Var ComponentNote

!define MUI_WELCOMEPAGE_TEXT "Kestrova ${VERSION} bilgisayarınıza kurulacak.$\r$\n$\r$\n$ComponentNote$\r$\n$\r$\nDevam etmek için İleri'ye tıklayın."
!insertmacro MUI_PAGE_WELCOME
!define MUI_DIRECTORYPAGE_TEXT_TOP "Kestrova ayarlarını, cihaz listesini, çıktı ve yedek dosyalarını kendi klasöründe tutar: bu yüzden yönetici hakları olmadan yazabildiğiniz bir klasör seçin (Program Files olmaz; örneğin C:\Kestrova)."
!define MUI_PAGE_CUSTOMFUNCTION_LEAVE CheckFolderOnLeave
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!define MUI_UNCONFIRMPAGE_TEXT_TOP "Kestrova'nın programları, kısayolları ve kaldırma bilgisi silinecek. Verileriniz kalır: Ayarlar.ini, Data klasörü, cihaz listesi, çıktı ve yedek dosyaları klasörde olduğu gibi durur. Bu klasörün otomatik aktarım görevi kaldırılır. Cihaz denetim bileşeni Windows'ta kurulu kalır."
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Turkish"

; A line in the details and in Kurulum.log of the install folder (UTF-16, as Notepad reads it).
!macro Log TEXT
    DetailPrint "${TEXT}"
    Push "${TEXT}"
    Call WriteLog
!macroend

Function WriteLog
    Exch $R0
    Push $R1
    ClearErrors
    FileOpen $R1 "$INSTDIR\Kurulum.log" a
    ${IfNot} ${Errors}
        FileSeek $R1 0 END
        FileWriteUTF16LE /BOM $R1 "$R0$\r$\n"
        FileClose $R1
    ${EndIf}
    Pop $R1
    Pop $R0
FunctionEnd

; The folder's own access list: the scheduled transfer runs the programs from it with the
; operator's stored password, so no other account may write it. kestrova-aktar, from this
; installer's own temporary folder (the user's, never the install folder), makes the folder or
; takes an existing one of this user's (or the administrators'), and gives it full control for
; this user, SYSTEM and Administrators, nothing inherited from above. A junction, a folder
; another account made first (it could change the programs), or a file of that name is refused.
; $R8 says why when the folder cannot be used, and is empty otherwise.
Function ProtectFolder
    StrCpy $R8 ""
    InitPluginsDir
    File "/oname=$PLUGINSDIR\kestrova-aktar.exe" "${PROGRAMS}/kestrova-aktar.exe"
    nsExec::Exec '"$PLUGINSDIR\kestrova-aktar.exe" --protect-folder "$INSTDIR"'
    Pop $R0
    ${If} $R0 == 10
        StrCpy $R8 "$INSTDIR bir klasör değil, başka bir yere bağlantı (junction). Kestrova böyle bir yere kurulmaz: başka bir klasör seçin."
    ${ElseIf} $R0 == 11
        StrCpy $R8 "$INSTDIR klasörünü başka bir kullanıcı hesabı oluşturmuş: o hesap klasördeki programları değiştirebilir ve otomatik aktarım sizin hesabınızla çalışırken kendi programını çalıştırabilir. Başka bir klasör seçin ya da bu klasörü (bir yönetici) silip yeniden deneyin."
    ${ElseIf} $R0 == 12
        StrCpy $R8 "$INSTDIR bir dosya, klasör değil: başka bir klasör seçin."
    ${ElseIf} $R0 != 0
        StrCpy $R8 "$INSTDIR klasörü oluşturulamadı ya da erişim izinleri ayarlanamadı (kestrova-aktar: $R0). Kestrova dosyalarını kendi klasöründe tutar; yönetici hakları olmadan yazabildiğiniz bir klasör seçin (örneğin C:\Kestrova)."
    ${EndIf}
FunctionEnd

; $R8 says why when the folder cannot be used or written by this user, and is empty otherwise.
Function CheckFolder
    Call ProtectFolder
    ${If} $R8 != ""
        Return
    ${EndIf}
    ClearErrors
    FileOpen $R9 "$INSTDIR\kestrova-yazma-denemesi.tmp" w
    ${IfNot} ${Errors}
        FileClose $R9
        Delete "$INSTDIR\kestrova-yazma-denemesi.tmp"
        ${IfNot} ${Errors}
            Return
        ${EndIf}
    ${EndIf}
    StrCpy $R8 "Bu klasöre yazılamıyor: $INSTDIR$\r$\n$\r$\nKestrova dosyalarını kendi klasöründe tutar; yönetici hakları olmadan yazabildiğiniz bir klasör seçin (örneğin C:\Kestrova)."
FunctionEnd

Function CheckFolderOnLeave
    Call CheckFolder
    ${If} $R8 != ""
        MessageBox MB_OK|MB_ICONEXCLAMATION "$R8"
        Abort
    ${EndIf}
FunctionEnd

; Puts Kaydet and the vendor's files into the administrators' folder and runs Kaydet there,
; waited for; needs administrator rights. Pushes Kaydet's exit code (255: not started).
Function RunKaydet
    SetOutPath "${COMPONENT_FOLDER}"
    File "${PROGRAMS}/kaydet.exe"
    ; Files of an earlier install must not stand in for missing ones.
    Delete "${COMPONENT_FOLDER}\SBPCCOMM.DLL"
    Delete "${COMPONENT_FOLDER}\sbxpc.ocx"
    Delete "${COMPONENT_FOLDER}\SBXPCDLL.dll"
    Delete "${COMPONENT_FOLDER}\GEN_FONT.dll"
    CopyFiles /SILENT "$EXEDIR\SBPCCOMM.DLL" "${COMPONENT_FOLDER}"
    CopyFiles /SILENT "$EXEDIR\sbxpc.ocx" "${COMPONENT_FOLDER}"
    CopyFiles /SILENT "$EXEDIR\SBXPCDLL.dll" "${COMPONENT_FOLDER}"
    CopyFiles /SILENT "$EXEDIR\GEN_FONT.dll" "${COMPONENT_FOLDER}"
    ClearErrors
    ${If} ${Silent}
        ExecWait '"${COMPONENT_FOLDER}\kaydet.exe" /S' $R0
    ${Else}
        ExecWait '"${COMPONENT_FOLDER}\kaydet.exe"' $R0
    ${EndIf}
    ${If} ${Errors}
        StrCpy $R0 255
    ${EndIf}
    Push $R0
FunctionEnd

; What Kaydet's exit code means; Kaydet itself names the failure in its own message.
Function SayKaydetResult
    Exch $R0
    ${If} $R0 == 0
        !insertmacro Log "Cihaz denetim bileşeni kuruldu."
    ${Else}
        ${If} $R0 == 1
            StrCpy $R1 "bileşen dosyalarından biri kurulum programının yanında yok"
        ${ElseIf} $R0 == 2
            StrCpy $R1 "bir bileşen dosyası sistem klasörüne kopyalanamadı (kullanımda olabilir)"
        ${ElseIf} $R0 == 3
            StrCpy $R1 "regsvr32 başlatılamadı"
        ${ElseIf} $R0 == 4
            StrCpy $R1 "denetim regsvr32 ile kaydedilemedi"
        ${ElseIf} $R0 == 5
            StrCpy $R1 "COM vekil süreci kaydı yazılamadı"
        ${Else}
            StrCpy $R1 "Kaydet çalıştırılamadı (kod $R0)"
        ${EndIf}
        !insertmacro Log "Cihaz denetim bileşeni kurulamadı: $R1. Kestrova bileşen olmadan cihazlara bağlanamaz; kurulumu yönetici olarak yeniden çalıştırın."
        MessageBox MB_OK|MB_ICONEXCLAMATION "Cihaz denetim bileşeni kurulamadı: $R1.$\r$\n$\r$\nKestrova bileşen olmadan cihazlara bağlanamaz; kurulumu yeniden çalıştırın." /SD IDOK
    ${EndIf}
    Pop $R0
FunctionEnd

; The component's step: in this process when it already has administrator rights; else, with
; the operator at the screen, in this installer started again elevated; never a prompt in a
; silent install.
Function InstallComponent
    UserInfo::GetAccountType
    Pop $R0
    ${If} $R0 == "Admin"
        !insertmacro Log "Cihaz denetim bileşeni kuruluyor (Kaydet)..."
        Call RunKaydet
        Call SayKaydetResult
    ${ElseIf} ${Silent}
        !insertmacro Log "Cihaz denetim bileşeni kurulmadı: sessiz kurulum yönetici izni sormaz ve yönetici hakları yok. Kurulumu yönetici olarak çalıştırın (Kestrova-${VERSION}-Kurulum.exe /S)."
    ${Else}
        !insertmacro Log "Cihaz denetim bileşeni kuruluyor: Windows yönetici izni isteyecek..."
        System::Call "kernel32::GetTickCount() i .R1"
        DeleteRegValue HKLM "${RESULT_KEY}" "Sonuc"
        ClearErrors
        ExecShellWait "runas" "$EXEPATH" "/BILESEN=$R1"
        ${If} ${Errors}
            !insertmacro Log "Cihaz denetim bileşeni kurulmadı: yönetici izni verilmedi."
            MessageBox MB_OK|MB_ICONEXCLAMATION "Yönetici izni verilmediği için cihaz denetim bileşeni kurulmadı.$\r$\nKestrova bileşen olmadan cihazlara bağlanamaz; kurulumu yeniden çalıştırın."
            Return
        ${EndIf}
        ReadRegStr $R2 HKLM "${RESULT_KEY}" "Sonuc"
        StrLen $R3 "$R1 "
        StrCpy $R4 $R2 $R3
        ${If} $R4 != "$R1 "
            !insertmacro Log "Cihaz denetim bileşeni kurulmadı: yönetici olarak çalışan adım sonuç bildirmedi."
            MessageBox MB_OK|MB_ICONEXCLAMATION "Cihaz denetim bileşeninin kurulumu sonuç bildirmedi; bileşen kurulmamış olabilir."
            Return
        ${EndIf}
        StrCpy $R2 $R2 "" $R3
        Push $R2
        Call SayKaydetResult
    ${EndIf}
FunctionEnd

Function .onInit
    ${GetParameters} $R0
    ClearErrors
    ${GetOptions} $R0 "/BILESEN=" $R1
    ${IfNot} ${Errors}
        ; The elevated instance: the component's step alone, its result through HKLM.
        UserInfo::GetAccountType
        Pop $R2
        ${If} $R2 != "Admin"
            SetErrorLevel 254
            Quit
        ${EndIf}
        Call RunKaydet
        Pop $R2
        WriteRegStr HKLM "${RESULT_KEY}" "Sonuc" "$R1 $R2"
        SetErrorLevel $R2
        Quit
    ${EndIf}
    ${If} ${FileExists} "$EXEDIR\sbxpc.ocx"
        StrCpy $ComponentNote "Kurulum programının yanındaki cihaz denetim bileşeni (sbxpc.ocx ve DLL'leri) de Windows'a kurulacak: bunun için Windows yönetici izni isteyecek."
    ${Else}
        StrCpy $ComponentNote "Cihaz denetim bileşeninin dosyaları (sbxpc.ocx ve DLL'leri) kurulum programının yanında yok: Kestrova'nın cihazlara bağlanabilmesi için kurulumu bu dosyalarla yeniden çalıştırın (Windows yönetici izni isteyecek)."
    ${EndIf}
FunctionEnd

Section "Kestrova"
    ; A silent install has no folder page: the same check here.
    Call CheckFolder
    ${If} $R8 != ""
        DetailPrint "$R8"
        MessageBox MB_OK|MB_ICONSTOP "$R8" /SD IDOK
        Abort
    ${EndIf}
    SetOutPath "$INSTDIR"
    ; Made anew, so that they take the folder's access list (a file that stays keeps its own).
    Delete "$INSTDIR\kestrova.exe"
    Delete "$INSTDIR\kestrova-aktar.exe"
    Delete "$INSTDIR\kestrova-otomatik.exe"
    Delete "$INSTDIR\kestrova-cihaz.exe"
    File "${PROGRAMS}/kestrova.exe"
    File "${PROGRAMS}/kestrova-aktar.exe"
    File "${PROGRAMS}/kestrova-otomatik.exe"
    ; The host process of a terminal in hand, which the programs start: 32-bit, unlike them,
    ; because it loads the vendor's 32-bit control into its own process.
    File "${PROGRAMS}/kestrova-cihaz.exe"
    File "${SOURCE}/installer/Lisanslar.txt"
    File "/oname=LGPL-3.txt" "/usr/share/common-licenses/LGPL-3"
    File "/oname=GPL-3.txt" "/usr/share/common-licenses/GPL-3"
    ; Earlier versions put Kaydet and the vendor's files here, where every user can write.
    Delete "$INSTDIR\kaydet.exe"
    Delete "$INSTDIR\SBPCCOMM.DLL"
    Delete "$INSTDIR\sbxpc.ocx"
    Delete "$INSTDIR\SBXPCDLL.dll"
    Delete "$INSTDIR\GEN_FONT.dll"
    Delete "$SMPROGRAMS\Kestrova\Kaydet (bileşen kurulumu).lnk"
    ; The transfer's dated backup files go here.
    CreateDirectory "$INSTDIR\Backup"

    WriteUninstaller "$INSTDIR\Kaldir.exe"
    CreateDirectory "$SMPROGRAMS\Kestrova"
    CreateShortcut "$SMPROGRAMS\Kestrova\Kestrova.lnk" "$INSTDIR\kestrova.exe"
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
        Call InstallComponent
    ${EndIf}
    ; Kaydet again later, from the administrators' folder only.
    ${If} ${FileExists} "${COMPONENT_FOLDER}\kaydet.exe"
        CreateShortcut "$SMPROGRAMS\Kestrova\Kaydet (bileşen kurulumu).lnk" "${COMPONENT_FOLDER}\kaydet.exe"
    ${EndIf}
SectionEnd

; The programs, the licences and the uninstaller go; Ayarlar.ini, Data, the output and backup
; files and every other file of the operator stay, and so does the folder then.
Section "Uninstall"
    ; The folder's scheduled task first, while kestrova-aktar is still here: it would go on
    ; starting a deleted program.
    ${If} ${FileExists} "$INSTDIR\kestrova-aktar.exe"
        nsExec::Exec '"$INSTDIR\kestrova-aktar.exe" --unschedule --folder "$INSTDIR"'
        Pop $R0
        ${If} $R0 == 0
            DetailPrint "Bu klasörün otomatik aktarım görevi kaldırıldı."
        ${Else}
            DetailPrint "Otomatik aktarım görevi kaldırılamadı (kestrova-aktar: $R0); Görev Zamanlayıcı'dan elle silin."
            MessageBox MB_OK|MB_ICONEXCLAMATION "Bu klasörün otomatik aktarım görevi kaldırılamadı (kestrova-aktar: $R0). Görevi Windows Görev Zamanlayıcı'dan elle silin." /SD IDOK
        ${EndIf}
    ${EndIf}
    Delete "$INSTDIR\kestrova.exe"
    Delete "$INSTDIR\kestrova-aktar.exe"
    Delete "$INSTDIR\kestrova-otomatik.exe"
    Delete "$INSTDIR\kestrova-cihaz.exe"
    ; The programs' own lock files hold no data (a lock of a running program stays).
    Delete "$INSTDIR\Kestrova.kilit"
    Delete "$INSTDIR\Aktarim.kilit"
    Delete "$INSTDIR\kaydet.exe"
    Delete "$INSTDIR\Lisanslar.txt"
    Delete "$INSTDIR\LGPL-3.txt"
    Delete "$INSTDIR\GPL-3.txt"
    Delete "$INSTDIR\SBPCCOMM.DLL"
    Delete "$INSTDIR\sbxpc.ocx"
    Delete "$INSTDIR\SBXPCDLL.dll"
    Delete "$INSTDIR\GEN_FONT.dll"
    Delete "$INSTDIR\Kurulum.log"
    Delete "$INSTDIR\Kaldir.exe"
    Delete "$SMPROGRAMS\Kestrova\Kestrova.lnk"
    Delete "$SMPROGRAMS\Kestrova\Kaydet (bileşen kurulumu).lnk"
    Delete "$SMPROGRAMS\Kestrova\Kestrova'yı Kaldır.lnk"
    RMDir "$SMPROGRAMS\Kestrova"
    Delete "$DESKTOP\Kestrova.lnk"
    DeleteRegKey HKCU "${UNINSTALL_KEY}"
    RMDir "$INSTDIR\Backup"
    RMDir "$INSTDIR"
    DetailPrint "Verileriniz (Ayarlar.ini, Data, cihaz listesi, çıktı ve yedek dosyaları) $INSTDIR klasöründe duruyor."
SectionEnd
