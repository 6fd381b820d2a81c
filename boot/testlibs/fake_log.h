// How the fake kernel and the fake cradle tell what was asked of them: each
// call appends a line to the environment variable FAKE_KERNEL_LOG, which
// outlives the libraries and so can be read after they are unloaded.
#pragma once

#include <cstdlib>
#include <string>

inline void appendToFakeLog(const std::string& line) {
    const char* old = std::getenv("FAKE_KERNEL_LOG");
    std::string text = old ? old : "";
    text += line + "\n";
    setenv("FAKE_KERNEL_LOG", text.c_str(), 1);
}
