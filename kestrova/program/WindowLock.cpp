/*
 * Takes the folder's window lock and words the message for a window that finds it held; both work
 * from the context's ProgramFolder.
 */
#include "program/WindowLock.h"

namespace kestrova {

std::optional<FileLock> takeWindowLock(const ProgramContext& context) {
    return FileLock::tryFor(context.path(kPencereKilidi), 0);
}

std::string pencereAcikMesaji(const ProgramContext& context) {
    std::string folder = context.ProgramFolder;
    // A folder that is just "/" is left whole rather than shown as an empty name.
    if (folder.size() > 1) folder.pop_back();  // the separator at its end
    return "Kestrova bu program klasöründe zaten açık: '" + folder +
           "'. Açık olan pencereyi kullanın; aynı klasörde iki pencere birbirinin değişikliklerini "
           "silebileceği için bu pencere kapanıyor.";
}

}  // namespace kestrova
