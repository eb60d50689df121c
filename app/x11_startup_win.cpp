#include "app/x11_startup.h"

namespace quendal {

// No X server to ask: the window is activated the usual way.
bool ActivateForStartup(QWidget&, const QByteArray&) { return false; }

}  // namespace quendal
