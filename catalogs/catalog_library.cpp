// The code of every catalog library: the MessageCatalog object that the
// kernel reads by position, its operations, and the exports qxextent and the
// constructor's body. What differs between the fifteen libraries is only their
// generated data (catalog_data.h).
//
// The library has no start-up work: on this platform the loader calls no
// entry point of ours at load or unload (there is no counterpart of a DLL
// entry routine to write), so nothing runs before qxextent.
#include <cstdint>
#include <optional>

#include "catalogs/catalog_data.h"
#include "catalogs/message_ranges.h"
#include "kernelapi/kernel_calls.h"
#include "kernelapi/kernel_pointer.h"
#include "qx/catalog.h"
#include "qx/kernel.h"
#include "qx/types.h"

namespace zeljixo::catalog {
namespace {

constexpr char kPoolName[] = "QXMsg Pool";
constexpr std::int32_t kSeverityError = 4;
// The constant answers of the two triple queries.
constexpr std::int64_t kTripleA[] = {4, 1, 1};
constexpr std::int64_t kTripleB[] = {1, 1, 1};

StatusCode writeTriple(const std::int64_t (&triple)[3], std::int64_t* a, std::int64_t* b,
                       std::int64_t* c) {
    *a = triple[0];
    *b = triple[1];
    *c = triple[2];
    return 0;
}

StatusCode queryCatalogTripleA(MessageCatalog* catalog, std::int64_t* a, std::int64_t* b,
                               std::int64_t* c) {
    if (!catalog) return qx::kMissingObject;
    return writeTriple(kTripleA, a, b, c);
}

StatusCode queryCatalogTripleB(MessageCatalog* catalog, std::int64_t* a, std::int64_t* b,
                               std::int64_t* c) {
    if (!catalog) return qx::kMissingObject;
    return writeTriple(kTripleB, a, b, c);
}

// The object lives in its pool: destroying the pool ends the catalog.
StatusCode closeCatalog(MessageCatalog* catalog) {
    if (!catalog) return qx::kMissingObject;
    QxPool* pool = catalog->pool;
    pool->destroy(pool);
    return 0;
}

std::optional<std::int64_t> entryOf(std::int64_t number) {
    const std::optional<HeldNumber> held = findHeldNumber(kCatalog.ranges, number);
    if (!held) return std::nullopt;
    return held->entry;
}

StatusCode lookupEnglish(MessageCatalog* catalog, std::int64_t number, const char16_t** text,
                         const char** signature) {
    if (!catalog) return qx::kMissingObject;
    const std::optional<std::int64_t> entry = entryOf(number);
    if (!entry) {
        *text = nullptr;  // the signature output keeps what it held
        return qx::kMessageAbsent;
    }
    *text = kCatalog.texts[*entry];
    if (signature) *signature = kCatalog.signatures[*entry];
    return 0;
}

StatusCode lookupTranslated(MessageCatalog* catalog, std::int64_t number, const char16_t** text) {
    if (!catalog) return qx::kMissingObject;
    const std::optional<std::int64_t> entry = entryOf(number);
    *text = entry ? kCatalog.texts[*entry] : nullptr;
    return entry ? 0 : qx::kMessageAbsent;
}

std::int64_t getNextMessageNumber(MessageCatalog* catalog, std::int64_t number) {
    // The status, widened with its sign like every 32-bit status handed out as 64 bits.
    if (!catalog) return static_cast<std::int32_t>(qx::kMissingObject);
    return nextHeldNumber(kCatalog.ranges, number);
}

// Only the English libraries carry signatures, and only they take the
// signature output.
void* lookupForThisLibrary() {
    if (kCatalog.signatures) return reinterpret_cast<void*>(&lookupEnglish);
    return reinterpret_cast<void*>(&lookupTranslated);
}

// Writes the words the catalog owns; the others keep what the pool handed out.
void fillCatalog(MessageCatalog& catalog, void* owner, QxPool* pool) {
    catalog.tag = kCatalogTag;
    catalog.queryCatalogTripleA = &queryCatalogTripleA;
    catalog.queryCatalogTripleB = &queryCatalogTripleB;
    catalog.owner = owner;
    catalog.closeCatalog = &closeCatalog;
    catalog.pool = pool;
    catalog.lookupMessage = lookupForThisLibrary();
    catalog.getNextMessageNumber = &getNextMessageNumber;
}

}  // namespace

MessageCatalog* constructCatalog(void* owner, QxContext* context) {
    QxKernel* kernel = globalKernel();
    if (!kernel) return nullptr;  // the kernel always calls qxextent first
    const std::uint64_t options[3] = {};
    QxPool* pool = kernel->createPool(kernel, options, context, kPoolName);
    if (!pool) return nullptr;  // the kernel has recorded why
    void* memory = pool->allocate(pool, sizeof(MessageCatalog), 0);
    if (!memory) {
        if (context) reportStatus(context, kSeverityError, qx::kOutOfMemory);
        pool->destroy(pool);
        return nullptr;
    }
    auto* catalog = static_cast<MessageCatalog*>(memory);
    fillCatalog(*catalog, owner, pool);
    return catalog;
}

}  // namespace zeljixo::catalog

// The kernel hands the library its instance before it constructs a catalog;
// the library keeps it in its own kernel pointer.
extern "C" [[gnu::visibility("default")]] std::uint64_t qxextent(QxKernel* kernel) {
    zeljixo::storeGlobalKernel(kernel);
    return 0;
}
