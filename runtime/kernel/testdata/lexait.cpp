// Fake Italian catalog of group 91: it takes its arguments in another order
// than the English text, and lacks message 30.
#include "runtime/kernel/testdata/fake_catalog.h"

namespace {
constexpr FakeMessage kMessages[] = {
    {0, u"name: qxmjixo, lang: it, group#:    91, Msg Cnt: 99", nullptr},
    {8, u"Il lavoro %2$s sta nella cartella %1$s.", nullptr},
    {31, u"Qui %*s contato.", nullptr},
    {40, u"Solo in italiano.", nullptr},
};
}  // namespace

const FakeTable kFakeTable{kMessages, 4, false};

extern "C" __attribute__((visibility("default"))) MessageCatalog* lexait(void* owner, QxContext* context) {
    return makeFakeCatalog(owner, context);
}
