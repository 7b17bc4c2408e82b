#include "zorv/file_dialog.h"

namespace Zorv::FileDialog {

bool initialize() { return true; }

void finish() {}

}  // namespace Zorv::FileDialog
