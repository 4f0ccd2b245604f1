// Edit and view commands: undo, the clipboard, crop, zoom, full screen.
#include "app/formmain.h"

namespace snapvane {

void TFormMain::BindEditCommands() {}

}  // namespace snapvane
