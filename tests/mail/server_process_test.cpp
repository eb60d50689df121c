// The test servers end with everything they forked, so that no late process writes into a
// test's folder after the folder has gone (exim's connection processes once did).
#include "tests/support/server_process.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

#include "tests/support/temp_folder.h"

namespace quendal::testing {
namespace {

TEST(ServerProcess, StopEndsWhatTheServerForked) {
    TempFolder folder;
    const std::string pidFile = folder / "child";
    ServerProcess server{SIGTERM};
    // A server that forks a worker which outlives it unless stopped with it.
    ASSERT_TRUE(server.Start({"/bin/sh", "-c", "sleep 300 & echo $! > " + pidFile + "; wait"}, {},
                             folder / "stderr"));
    for (int i = 0; i < 500 && ReadBytes(pidFile).empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const pid_t worker = std::stoi(ReadBytes(pidFile));
    server.Stop();
    // Reaped by init once killed; until then a zombie, which no longer writes anything.
    bool gone = false;
    for (int i = 0; i < 250 && !gone; ++i) {
        const std::string stat = ReadBytes("/proc/" + std::to_string(worker) + "/stat");
        gone = stat.empty() || stat.find(") Z ") != std::string::npos;
        if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(gone) << "the worker " << worker << " outlived its server";
    kill(worker, SIGKILL);
}

}  // namespace
}  // namespace quendal::testing
