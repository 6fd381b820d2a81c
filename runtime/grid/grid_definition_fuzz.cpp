// Fuzz target of the grid definition parser: any bytes as the definition's
// text. The parse must never crash or overrun, and a definition it accepts
// must hold together: every server named once, each with a provider.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string_view>

#include "runtime/grid/grid_definition.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const qxgrid::DefinitionReading reading = qxgrid::parseGridDefinition(text);
    if (reading.failure != qxgrid::DefinitionReading::Failure::none) {
        check(!reading.reason.empty());
        check(reading.definition.servers.empty());
        return 0;
    }
    std::set<std::string> names;
    for (const qxgrid::ApplicationServer& server : reading.definition.servers) {
        check(!server.name.empty());
        check(!server.gridServer.provider.empty());
        check(names.insert(server.name).second);
        check(reading.definition.find(server.name) == &server);
        check(server.gridServer.forgetAfterSeconds >= 0);
    }
    return 0;
}
