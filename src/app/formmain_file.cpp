// File commands: open, save, save as, properties.
#include "app/formmain.h"

namespace snapvane {

void TFormMain::BindFileCommands() {}

}  // namespace snapvane
