// The message catalog object that a catalog library hands to the kernel, and
// its build stamp. The kernel reads both by position.
#pragma once

#include <cstddef>
#include <cstdint>

#include "qx/kernel.h"
#include "qx/types.h"

extern "C" {

struct MessageCatalog;

using CatalogTripleQuery = StatusCode (*)(MessageCatalog* catalog, std::int64_t* a,
                                          std::int64_t* b, std::int64_t* c);
using CatalogClose = StatusCode (*)(MessageCatalog* catalog);
// The English libraries also hand out the argument signature; the translated
// ones take no signature output.
using CatalogLookupEnglish = StatusCode (*)(MessageCatalog* catalog, std::int64_t number,
                                            const char16_t** text, const char** signature);
using CatalogLookupTranslated = StatusCode (*)(MessageCatalog* catalog, std::int64_t number,
                                               const char16_t** text);
using CatalogNextNumber = std::int64_t (*)(MessageCatalog* catalog, std::int64_t number);

inline constexpr std::uint32_t kCatalogTag = 0x6F76656E;  // "nevo"

// Twelve 64-bit words; the words the catalog does not write are left as the
// pool hands them out.
struct MessageCatalog {
    std::uint32_t tag;
    std::uint32_t tagHigh;
    std::uint64_t word2;
    std::uint64_t word3;
    CatalogTripleQuery queryCatalogTripleA;
    CatalogTripleQuery queryCatalogTripleB;
    void* owner;
    CatalogClose closeCatalog;
    std::uint64_t word8;
    std::uint64_t word9;
    QxPool* pool;
    void* lookupMessage;  // CatalogLookupEnglish or CatalogLookupTranslated
    CatalogNextNumber getNextMessageNumber;
};
static_assert(sizeof(MessageCatalog) == 96);
static_assert(offsetof(MessageCatalog, queryCatalogTripleA) == 24);
static_assert(offsetof(MessageCatalog, owner) == 40);
static_assert(offsetof(MessageCatalog, closeCatalog) == 48);
static_assert(offsetof(MessageCatalog, pool) == 72);
static_assert(offsetof(MessageCatalog, lookupMessage) == 80);
static_assert(offsetof(MessageCatalog, getNextMessageNumber) == 88);

inline constexpr std::size_t kBuildStampWords = 26;

using CatalogConstructor = MessageCatalog* (*)(void* owner, QxContext* context);
using CatalogExtent = std::uint64_t (*)(QxKernel* kernel);
using CatalogBuildStamp = std::uint64_t (*)(std::uint64_t* buffer);

}  // extern "C"
