/*
 * Turns a module name into a library path, opens that library and calls its entry function, which
 * makes the module object. Each step that fails records its own status in the given context and
 * ends the call with null, so the caller learns which step stopped it. A library joins the
 * loader's list only after its entry gave a module; on the earlier returns it stays with the local
 * variable.
 */
#include "runtime/kernel/modules.h"

#include <algorithm>
#include <string>

#include "runtime/kernel/context.h"
#include "runtime/kernel/diagnostics.h"
#include "runtime/kernel/kernel_parts.h"
#include "runtime/kernel/kernel_status.h"
#include "runtime/kernel/utf.h"

namespace qxrt {
namespace {

// A module name is a plain file name: no directory parts, nothing hidden.
bool isModuleName(std::u16string_view name) {
    // An embedded NUL would cut the name short wherever it is used as a C string, and a slash
    // would lead out of the searched directory.
    return !name.empty() && name.front() != u'.' &&
           std::none_of(name.begin(), name.end(), [](char16_t unit) { return unit == u'/' || unit == 0; });
}

}  // namespace

// Drops the last library loaded first; the vector's own destructor promises no order for its
// elements.
ModuleLoader::~ModuleLoader() {
    while (!libraries_.empty()) libraries_.pop_back();
}

QxModule* ModuleLoader::load(QxKernel* kernel, std::u16string_view name, QxContext* context) {
    // The view need not end in a NUL, but the status inserts are passed as C strings.
    const std::u16string wideName(name);
    if (!isModuleName(name)) {
        recordStatusIn(context, status::kModuleNameInvalid, wideName.c_str());
        return nullptr;
    }
    const std::string moduleName = utf16ToUtf8(name);
    const std::string path = findLibrary(moduleName);
    if (path.empty()) {
        const std::u16string searched = utf8ToUtf16(libraryPathText());
        recordStatusIn(context, status::kModuleNotFound, wideName.c_str(), searched.c_str());
        traceLine("loadModule " + moduleName + " -> not found");
        return nullptr;
    }
    const std::u16string widePath = utf8ToUtf16(path);

    std::string reason;
    SharedLibrary library = SharedLibrary::open(path, reason);
    if (!library) {
        const std::u16string wideReason = utf8ToUtf16(reason);
        recordStatusIn(context, status::kModuleLoadFailed, wideName.c_str(), widePath.c_str(),
                       wideReason.c_str());
        traceLine("loadModule " + moduleName + " -> " + path + " did not load");
        return nullptr;
    }
    auto entry = reinterpret_cast<QxModuleEntry>(library.symbol(kModuleEntryName));
    if (!entry) {
        recordStatusIn(context, status::kModuleEntryMissing, wideName.c_str(), widePath.c_str());
        traceLine("loadModule " + moduleName + " -> " + path + " has no entry");
        return nullptr;
    }
    QxModule* module = entry(kernel, context);
    if (!module) {
        recordStatusIn(context, status::kModuleStartFailed, wideName.c_str(), widePath.c_str());
        traceLine("loadModule " + moduleName + " -> " + path + " did not start");
        return nullptr;
    }
    traceLine("loadModule " + moduleName + " -> " + path);
    libraries_.push_back(std::move(library));
    return module;
}

}  // namespace qxrt
