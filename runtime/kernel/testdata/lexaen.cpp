// Fake English catalog of group 91, with signatures.
#include "runtime/kernel/testdata/fake_catalog.h"

namespace {
// A signature has one letter for each argument: %*s takes two, the width and the text, hence "fs".
constexpr FakeMessage kMessages[] = {
    {0, u"name: qxmjixo, lang: en, group#:    91, Msg Cnt: 99", ""},
    {8, u"Directory %s holds job %s.", "ss"},
    {30, u"Only in English: %d.", "i"},
    {31, u"Counted %*s here.", "fs"},
};
}  // namespace

// The extern declaration in the header gives this const table external linkage.
const FakeTable kFakeTable{kMessages, 4, true};

extern "C" __attribute__((visibility("default"))) MessageCatalog* lexaen(void* owner, QxContext* context) {
    return makeFakeCatalog(owner, context);
}
