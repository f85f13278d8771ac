#pragma once
// A stand-in for the crontab program, so that no test touches the real user's crontab: a shell
// script in a test folder that keeps "the user's crontab" in crontab.txt beside itself (-l
// prints it, or says "no crontab" with status 1; a file argument replaces it). The constructor
// points KESTROVA_CRONTAB at it; the destructor points it at a program that always fails.
#ifndef _WIN32
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "TestFolder.h"

namespace kestrova::test {

class FakeCrontab {
  public:
    FakeCrontab() {
        folder_.write("crontab",
                      "#!/bin/sh\n"
                      "f=\"$(dirname \"$0\")/crontab.txt\"\n"
                      "case \"$1\" in\n"
                      "  -l) [ -f \"$f\" ] && exec cat \"$f\"\n"
                      "      echo \"no crontab for tester\" >&2; exit 1 ;;\n"
                      "  *) cp \"$1\" \"$f\" ;;\n"
                      "esac\n");
        chmod(folder_.file("crontab").c_str(), 0755);
        setenv("KESTROVA_CRONTAB", folder_.file("crontab").c_str(), 1);
    }
    ~FakeCrontab() { setenv("KESTROVA_CRONTAB", "false", 1); }
    FakeCrontab(const FakeCrontab&) = delete;
    FakeCrontab& operator=(const FakeCrontab&) = delete;

    // "The user's crontab" as it is now; empty when there is none.
    std::string text() const {
        return folder_.exists("crontab.txt") ? folder_.read("crontab.txt") : std::string();
    }
    void set(const std::string& crontab) const { folder_.write("crontab.txt", crontab); }

  private:
    TestFolder folder_;
};

}  // namespace kestrova::test
#endif
