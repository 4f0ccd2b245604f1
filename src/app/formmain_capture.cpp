// The four capture commands of the Capture menu.
#include "app/formmain.h"

namespace snapvane {

void TFormMain::BindCaptureCommands() {}

}  // namespace snapvane
