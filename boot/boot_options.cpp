// The start-up options that act before the kernel exists: "-set NAME VALUE"
// sets an environment variable for the kernel, "-rtrace" turns its trace on.
#include <cstring>
#include <string_view>

#include "boot/kernel_boot.h"

namespace zeljixo {

// Several names lead to one variable; names are matched exactly, with case.
const BootOptionRow kBootOptionRows[14] = {
    {"qxopt", "QX_CMDLINE_OPTIONS"},
    {"QXPHAT", "QXPHAT"},
    {"qxphat", "QX_CMDLINE_OPTIONS"},
    {"QX_OPTIONS", "QX_OPTIONS"},
    {"qx_options", "QX_OPTIONS"},
    {"QXPATH", "QXPATH"},
    {"qxpath", "CMDLINE_QXPATH"},
    {"WHICHQX", "WHICHQX"},
    {"whichqx", "WHICHQX"},
    {"QXDEBUG", "QXDEBUG"},
    {"qxdebug", "QXDEBUG"},
    {"QXMKNAME", "QXMKNAME"},
    {"qxmkname", "QXMKNAME"},
    {nullptr, nullptr},
};

namespace {

bool isWord(const char* entry, std::string_view word) { return entry && entry == word; }

const BootOptionRow* findRow(const BootOptionRow* rows, const char* name) {
    for (const BootOptionRow* row = rows; row->optionName; ++row) {
        if (std::strcmp(row->optionName, name) == 0) return row;
    }
    return nullptr;
}

}  // namespace

bool setEnvironmentValue(const char* name, const char* value) {
    return platform::setEnvironment(name, value);
}

int applyBootOptions(std::int64_t argumentCount, char** argumentVector, const BootOptionRow* rows) {
    for (std::int64_t at = 0; at < argumentCount;) {
        const char* entry = argumentVector[at];
        if (isWord(entry, "-set")) {
            // Without a name, or a known name without a value, the rest of the
            // vector is not looked at.
            if (at + 1 >= argumentCount) break;
            const char* name = argumentVector[at + 1];
            const BootOptionRow* row = name ? findRow(rows, name) : nullptr;
            if (!row) {
                // The entry after an unknown name is an entry of its own.
                at += 2;
                continue;
            }
            if (at + 2 >= argumentCount) break;
            if (argumentVector[at + 2]) setEnvironmentValue(row->variableName, argumentVector[at + 2]);
            at += 3;
            continue;
        }
        if (isWord(entry, "-rtrace")) setEnvironmentValue("QX_RTRACE_ON", "YES");
        ++at;
    }
    return 0;
}

}  // namespace zeljixo
