#pragma once
// Finding the window of a program folder from a second start of the program, to bring it to the
// front (Windows: a property named after the folder on the top-level window; elsewhere there is
// no way without a local server, and these do nothing).

#include <QWidget>
#include <string>

namespace kestrova {

// Marks `window` as the window of `folder`; unmarkFolderWindow takes the mark off again.
void markFolderWindow(QWidget& window, const std::string& folder);
void unmarkFolderWindow(QWidget& window, const std::string& folder);

// Brings the marked window of `folder` to the front: false when none was found.
bool raiseFolderWindow(const std::string& folder);

}  // namespace kestrova
