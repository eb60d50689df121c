// The application object: start-up with the single-instance rule, the main window, the end.
#pragma once

#include <string>

#include "platform/instance_lock.h"

namespace quendal {

class CFormApp {
  public:
    // Runs the whole application and returns the process's exit code. A second start of the
    // same executable returns 0 at once, without a word and without a window.
    int Run(int& argc, char** argv);

    // Start-up: the executable's base name and its instance marker. False when another copy
    // under the same base name runs.
    bool InitInstance();

    // The executable's file name without folder and extension ("quendal").
    std::string exeBaseName;
    // Held until the process ends; the kernel lets it go however the process ends.
    InstanceLock instanceMutex;
};

}  // namespace quendal
