// The application: the command line, start-up with the single-instance rule, the main
// window, the end.
#pragma once

#include <string>

#include "platform/instance_lock.h"

namespace quendal {

class FormApp {
  public:
    // Runs the whole application and returns the process's exit code. A second start of the
    // same executable hands its file to the running window and returns at once.
    int Run(int& argc, char** argv);

  private:
    // The executable's base name and its instance lock. False when another copy under the
    // same base name runs.
    bool TakeInstanceLock();

    // The executable's file name without folder and extension ("quendal").
    std::string exeBaseName_;
    // Held until the process ends; the kernel lets it go however the process ends.
    InstanceLock instanceLock_;
};

}  // namespace quendal
