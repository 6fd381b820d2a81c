// Kernel search and boot: find the kernel library on disk, load it, call its
// boot entry, keep the instance in the program's kernel pointer, and take it
// all down again at the end.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/platform.h"
#include "qx/kernel.h"

namespace zeljixo {

// The failure text of the search: its buffer size in bytes.
inline constexpr std::int64_t kSearchTextSize = 256;
// The block handed to the kernel after the boot; its content is the kernel's.
inline constexpr std::size_t kBootOptionsSize = 88;
// A path assembled for a path-list entry, terminator included, must fit this.
inline constexpr std::size_t kKernelPathUnits = 1024;
// Environment values are read into buffers of this many units; one that does
// not fit counts as not set.
inline constexpr std::size_t kEnvironmentValueUnits = 2048;
inline constexpr std::size_t kKernelFileNameUnits = 259;

// One per boot, on bootKernel's stack.
struct BootBlock {
    QxBootEntry bootEntry;
    platform::LibraryHandle kernelLibrary;
    char errorText[kSearchTextSize];
    // kSearchTextSize when the caller wants a text, else 0: then none is built.
    std::int64_t errorTextCapacity;
    std::int64_t errorTextLength;
    void* bootOptions;
    char16_t kernelFileName[kKernelFileNameUnits];

    std::u16string_view fileName() const { return kernelFileName; }
    std::string_view text() const {
        return {errorText, static_cast<std::size_t>(errorTextLength)};
    }
};

// A start-up option "-set NAME VALUE": the NAME of a row sets its variable.
struct BootOptionRow {
    const char* optionName;
    const char* variableName;
};
// Thirteen rows and a terminating row of two nulls.
extern const BootOptionRow kBootOptionRows[14];

// Stores the program's kernel pointer; returns 0.
std::int64_t qxextent(QxKernel* kernel);

// Finds, loads and boots the kernel. On null the caller's buffer holds the
// failure text and *textLength (its capacity on entry) the text's length.
QxKernel* bootKernel(std::int64_t argumentCount, char** argumentVector, char* text,
                     std::int64_t* textLength);
// Ends the kernel, unloads its library and clears the kernel pointer; 0.
std::int64_t shutdownKernel(QxKernel* kernel);

// Acts on "-set NAME VALUE" and "-rtrace" anywhere in the vector.
int applyBootOptions(std::int64_t argumentCount, char** argumentVector, const BootOptionRow* rows);
// The four sources of the search in order; true when a library with the boot
// entry was found (bootEntry and kernelLibrary set).
bool findKernel(std::int64_t argumentCount, char** argumentVector, BootBlock& block);
// Tries each directory of a ';'-separated list; true on the first that yields
// the boot entry. Each failed attempt replaces the block's failure text.
bool loadKernelFromPathList(std::u16string_view pathList, BootBlock& block);

bool freeModule(platform::LibraryHandle module);
bool setEnvironmentValue(const char* name, const char* value);

}  // namespace zeljixo
