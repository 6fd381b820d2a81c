// A catalog library for the kernel's tests: the same exports and object as
// the real ones, over a small table that each fake library defines.
#pragma once

#include <cstdint>

#include "qx/catalog.h"

// The signature is handed out only by fakeLookupEnglish, so translated tables can leave it null.
struct FakeMessage {
    std::int64_t number;
    const char16_t* text;
    const char* signature;
};

// The count bounds the search, since the rows have no end marker; english picks the lookup
// function that makeFakeCatalog installs.
struct FakeTable {
    const FakeMessage* messages;
    std::int64_t count;
    bool english;
};

// Defined by each fake library.
extern const FakeTable kFakeTable;

// Null until qxextent has run, and until then makeFakeCatalog returns null, so qxextent must be
// called before the library's catalog entry.
inline QxKernel* fakeKernel = nullptr;

inline const FakeMessage* findFakeMessage(std::int64_t number) {
    for (std::int64_t i = 0; i < kFakeTable.count; ++i) {
        if (kFakeTable.messages[i].number == number) return &kFakeTable.messages[i];
    }
    return nullptr;
}

// A number not in the table sets *text to null and leaves *signature as it was. The signature
// pointer may be null, but text must not be.
inline StatusCode fakeLookupEnglish(MessageCatalog* catalog, std::int64_t number, const char16_t** text,
                                    const char** signature) {
    if (!catalog) return qx::kMissingObject;
    const FakeMessage* found = findFakeMessage(number);
    *text = found ? found->text : nullptr;
    if (!found) return qx::kMessageAbsent;
    if (signature) *signature = found->signature;
    return 0;
}

inline StatusCode fakeLookupTranslated(MessageCatalog* catalog, std::int64_t number, const char16_t** text) {
    if (!catalog) return qx::kMissingObject;
    const FakeMessage* found = findFakeMessage(number);
    *text = found ? found->text : nullptr;
    return found ? 0 : qx::kMessageAbsent;
}

inline std::int64_t fakeNextNumber(MessageCatalog*, std::int64_t) { return 0; }

inline StatusCode fakeClose(MessageCatalog* catalog) {
    if (!catalog) return qx::kMissingObject;
    // The catalog lies in the pool that it names, so destroying the pool frees the catalog too and
    // the caller must not touch it afterwards.
    QxPool* pool = catalog->pool;
    return pool->destroy(pool);
}

inline StatusCode fakeTriple(MessageCatalog*, std::int64_t* a, std::int64_t* b, std::int64_t* c) {
    *a = *b = *c = 1;
    return 0;
}

inline MessageCatalog* makeFakeCatalog(void* owner, QxContext* context) {
    if (!fakeKernel) return nullptr;
    const std::uint64_t options[3] = {};
    QxPool* pool = fakeKernel->createPool(fakeKernel, options, context, "QXMsg Pool");
    if (!pool) return nullptr;
    // The catalog is allocated from the pool it will own; if that fails, nothing else refers to
    // the pool, so it is destroyed here.
    auto* catalog = static_cast<MessageCatalog*>(pool->allocate(pool, sizeof(MessageCatalog), 0));
    if (!catalog) {
        pool->destroy(pool);
        return nullptr;
    }
    catalog->tag = kCatalogTag;
    catalog->queryCatalogTripleA = &fakeTriple;
    catalog->queryCatalogTripleB = &fakeTriple;
    catalog->owner = owner;
    catalog->closeCatalog = &fakeClose;
    catalog->pool = pool;
    // The two lookups differ in their parameters, so the slot holds an untyped pointer and the
    // caller must cast it back to the matching type: with signature for English, without it for
    // the others.
    catalog->lookupMessage = kFakeTable.english ? reinterpret_cast<void*>(&fakeLookupEnglish)
                                                : reinterpret_cast<void*>(&fakeLookupTranslated);
    catalog->getNextMessageNumber = &fakeNextNumber;
    return catalog;
}

// Each fake library is one translation unit, so this definition is its only one.
extern "C" __attribute__((visibility("default"))) std::uint64_t qxextent(QxKernel* kernel) {
    fakeKernel = kernel;
    return 0;
}
