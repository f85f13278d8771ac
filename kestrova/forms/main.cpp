// kestrova: the window program. The data module comes first, then the main window with its
// device-control component, whose creation runs the start-up; then the message loop.

#include <QApplication>

#include "device/ControlsInHand.h"
#include "device/CreateDeviceControl.h"
#include "forms/AnaUnit.h"
#include "forms/PersonelUnit.h"
#include "program/ProgramContext.h"
#include "program/Startup.h"
#include "program/WindowLock.h"
#include "support/Error.h"
#include "support/Files.h"
#include "support/LibrarySearch.h"
#include "widgets/FolderWindow.h"
#include "widgets/QtDialogs.h"
#include "widgets/Style.h"
#include "widgets/TerminalWorker.h"
#include "widgets/WorkerDeviceControl.h"

int main(int argc, char** argv) {
    using namespace kestrova;
    restrictLibrarySearch();
    QApplication app(argc, argv);
    applyKestrovaLook(app);
    QtDialogs dialogs;

    ProgramContext context(executableFolder());
    // One window per program folder, held until the program ends.
    bool noLockFile = false;
    const std::optional<FileLock> windowLock = [&]() -> std::optional<FileLock> {
        try {
            return takeWindowLock(context);
        } catch (const Error& e) {
            // A folder where no lock file can be made cannot keep the program's files either;
            // start-up says so too. The program goes on as it would without the lock.
            dialogs.showError(withFullStop(e.what()));
            noLockFile = true;
            return std::nullopt;
        }
    }();
    if (!windowLock && !noLockFile) {
        raiseFolderWindow(context.ProgramFolder);  // where the system can: the first one in front
        dialogs.showMessage(pencereAcikMesaji(context));
        return 0;
    }
    // The device and personnel lists are read on threads of their own while the windows are
    // built.
    startTablePreloads(context);
    // The component lives on the terminal worker's thread, which makes every call to it; the
    // windows reach it through the worker and keep answering while a terminal replies.
    std::unique_ptr<TerminalWorker> worker;
    try {
        worker = std::make_unique<TerminalWorker>(
            [folder = context.ProgramFolder] { return createDeviceControl(folder); });
    } catch (const Error& e) {
        dialogs.showError(withFullStop(e.what()));
        return 1;
    }
    WorkerDeviceControl cc(*worker);
    TAnaForm form(context, cc, dialogs);
    form.setControlsInHand(controlsInHand(context.ProgramFolder));
    dialogs.setParent(&form);
    std::unique_ptr<TPersonelForm> personelForm;  // made when first opened
    form.setPersonelForm([&]() -> QDialog* {
        if (!personelForm)
            personelForm =
                std::make_unique<TPersonelForm>(context, cc, dialogs, form.cihazSecimForm(), &form);
        return personelForm.get();
    });
    form.show();
    markFolderWindow(form, context.ProgramFolder);
    const int status = QApplication::exec();
    unmarkFolderWindow(form, context.ProgramFolder);
    return status;
}
