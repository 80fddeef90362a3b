// Hands a web address to the desktop.
#pragma once

#include <string>

class TMisc {
public:
    // Asks the desktop's standard opener to open `sCommand`, without a shell
    // and without waiting; within two seconds of the last time, nothing is
    // started. Any failure is silent.
    static void Open(const std::string& sCommand);
};
