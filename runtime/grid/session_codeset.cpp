#include "runtime/grid/session_codeset.h"

#include <cstddef>
#include <span>
#include <vector>

#include "qx/locale.h"
#include "runtime/kernel/locale/locale_service.h"

namespace qxgrid {

std::string sessionCodesetOf(QxKernel* kernel) {
    QxLocaleService* service = kernel ? kernel->localeService : nullptr;
    std::int32_t id = kEncodingUtf8;
    if (!service || service->getSessionEncoding(service, &id) != 0) return "UTF-8";
    // The fixed ids name the same codeset in every process; an id that the
    // kernel handed out for a further codeset is found again from the
    // session's locale, the way the kernel found it.
    qxrt::EncodingRegistry registry;
    if (const char* name = registry.iconvName(id)) return name;
    return registry.iconvName(registry.idForCodeset(qxrt::sessionCodeset()).value_or(kEncodingUtf8));
}

std::optional<std::string> toUtf8(std::string_view text, const std::string& codeset) {
    qxrt::EncodingRegistry registry;
    if (registry.idForCodeset(codeset) == kEncodingUtf8) return std::string(text);
    auto converter = qxrt::IconvConverter::open(codeset.c_str(), "UTF-8");
    if (!converter) return std::nullopt;
    const std::span<const std::byte> input(reinterpret_cast<const std::byte*>(text.data()), text.size());
    const auto needed = converter->measure(input);
    if (needed.status != 0) return std::nullopt;
    std::vector<std::byte> output(needed.bytes);
    const auto converted = converter->convert(input, output);
    if (converted.status != 0) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(output.data()), converted.bytes);
}

}  // namespace qxgrid
