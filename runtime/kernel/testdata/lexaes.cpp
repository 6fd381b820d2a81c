// A broken Spanish catalog of group 91: its object lacks the catalog tag, so
// the kernel must refuse it and take the English texts.
#include "runtime/kernel/testdata/fake_catalog.h"

namespace {
constexpr FakeMessage kMessages[] = {
    {8, u"Texto que nunca debe verse.", nullptr},
};
}  // namespace

const FakeTable kFakeTable{kMessages, 1, false};

extern "C" __attribute__((visibility("default"))) MessageCatalog* lexaes(void* owner, QxContext* context) {
    MessageCatalog* catalog = makeFakeCatalog(owner, context);
    if (catalog) catalog->tag = 0;
    return catalog;
}
