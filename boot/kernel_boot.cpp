// Booting the kernel found by the search and taking it down again.
#include "boot/kernel_boot.h"

#include <new>
#include <vector>

#include "boot/boot_text.h"
#include "kernelapi/kernel_pointer.h"

namespace zeljixo {
namespace {

constexpr std::string_view kNoBootOptions = "Malloc Failure for boot options";

// The boot-options block belongs to the kernel once handed over, and the
// program never frees it; it stays reachable here for the life of the process.
void keepBootOptions(void* block) {
    // Never destroyed, so that the blocks stay in view to the very end.
    static auto* const kept = new std::vector<void*>;
    try {
        kept->push_back(block);
    } catch (const std::bad_alloc&) {
        // Not kept: still never freed, only no longer in view.
    }
}

bool wantsText(const char* text, const std::int64_t* textLength) { return text && textLength; }

}  // namespace

std::int64_t qxextent(QxKernel* kernel) {
    storeGlobalKernel(kernel);
    return 0;
}

bool freeModule(platform::LibraryHandle module) { return platform::freeLibrary(module); }

QxKernel* bootKernel(std::int64_t argumentCount, char** argumentVector, char* text,
                     std::int64_t* textLength) {
    BootBlock block{};
    block.errorTextCapacity = textLength ? kSearchTextSize : 0;

    block.bootOptions = platform::allocateHeap(kBootOptionsSize);
    if (!block.bootOptions) {
        if (wantsText(text, textLength)) copyBootText(kNoBootOptions, text, textLength);
        return nullptr;
    }
    keepBootOptions(block.bootOptions);

    if (!findKernel(argumentCount, argumentVector, block)) {
        if (wantsText(text, textLength)) copyBootText(block.text(), text, textLength);
        return nullptr;
    }

    QxKernel* kernel = block.bootEntry(argumentCount, argumentVector, text, textLength);
    if (!kernel) {
        // The boot entry left its own text.
        freeModule(block.kernelLibrary);
        return nullptr;
    }
    kernel->moduleHandle = block.kernelLibrary;
    kernel->bootWord = 0;
    kernel->bootValue = 0;
    if (kernel->systemServices) kernel->systemServices->bootOptions = block.bootOptions;
    qxextent(kernel);
    return kernel;
}

std::int64_t shutdownKernel(QxKernel* kernel) {
    if (!kernel) return 0;
    // The handle is read before terminate, which ends the instance.
    platform::LibraryHandle library = kernel->moduleHandle;
    kernel->terminate(kernel);
    if (library) freeModule(library);
    storeGlobalKernel(nullptr);
    return 0;
}

}  // namespace zeljixo
