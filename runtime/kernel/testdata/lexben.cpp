// Fake English catalog of group 92.
#include "runtime/kernel/testdata/fake_catalog.h"

namespace {
constexpr FakeMessage kMessages[] = {
    {0, u"name: zelmjixo, lang: en, group#:    92, Msg Cnt: 133", ""},
    {26, u"Usage: zeljixo [options]", ""},
    {27, u".", ""},
};
}  // namespace

// The count must match the rows of kMessages, since findFakeMessage reads that many when a number
// is not found.
const FakeTable kFakeTable{kMessages, 3, true};

extern "C" __attribute__((visibility("default"))) MessageCatalog* lexben(void* owner, QxContext* context) {
    return makeFakeCatalog(owner, context);
}
