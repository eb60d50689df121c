// The test CA and server certificates (make_certs.sh), made once per test process in a
// temporary folder that goes with the process.
#pragma once

#include <cstdlib>
#include <stdexcept>
#include <string>

#include "tests/support/temp_folder.h"

namespace quendal::testing {

class TestCertificates {
  public:
    static const TestCertificates& Get() {
        static const TestCertificates made;
        return made;
    }
    std::string ca() const { return folder_ / "ca.pem"; }
    std::string cert(const std::string& name) const { return folder_ / (name + ".pem"); }
    std::string key(const std::string& name) const { return folder_ / (name + ".key"); }

  private:
    TestCertificates() {
        const std::string command =
            "'" QUENDAL_SOURCE_DIR "/tests/support/make_certs.sh' '" + folder_.path() + "'";
        if (std::system(command.c_str()) != 0) throw std::runtime_error("make_certs.sh failed");
    }
    TempFolder folder_;
};

}  // namespace quendal::testing
