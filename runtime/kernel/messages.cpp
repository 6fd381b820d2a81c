// The text of a message code: a catalog message of groups 91 and 92, one of
// the kernel's own messages, or a line that names a code nobody knows.
#include <new>

#include "runtime/kernel/catalogs.h"
#include "runtime/kernel/kernel_instance.h"
#include "runtime/kernel/kernel_messages.h"
#include "runtime/kernel/kernel_parts.h"
#include "runtime/kernel/wide_text.h"

namespace qxrt {
namespace {

struct MessageTemplate {
    std::u16string_view text;
    const char* signature;  // null: the text's own conversions say how to read
};

std::optional<MessageTemplate> findTemplate(QxKernel* kernel, StatusCode code) {
    if (MessageCatalogs::isCatalogCode(code)) {
        Kernel* instance = Kernel::from(kernel);
        if (!instance) return std::nullopt;
        const auto found = instance->catalogs().find(code);
        if (!found) return std::nullopt;
        return MessageTemplate{wideView(found->text, -1), found->signature};
    }
    if (const auto text = kernelMessageText(code)) return MessageTemplate{*text, nullptr};
    return std::nullopt;
}

}  // namespace

StatusCode formatCodeText(QxKernel* kernel, std::int64_t code, va_list args, std::u16string& out) {
    // Codes travel widened with their sign; the code is the low 32 bits.
    const auto wanted = static_cast<StatusCode>(code);
    out.clear();
    const auto found = findTemplate(kernel, wanted);
    if (!found) {
        out = unknownCodeLine(wanted);
        return qx::kMessageAbsent;
    }
    const StatusCode status = formatToString(found->text, found->signature, args, out);
    // Never an empty line: without a usable formatter the text stands as it is.
    if (status != 0 && out.empty()) out.assign(found->text);
    return status;
}

}  // namespace qxrt
