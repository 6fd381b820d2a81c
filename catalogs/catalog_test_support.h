// What the catalog library tests share: the fifteen libraries with the
// numbers each must hold, the built libraries loaded with dlopen, and a small
// fake kernel that provides pools and a context.
#pragma once

#include <dlfcn.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <ostream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "qx/catalog.h"
#include "qx/kernel.h"

namespace zeljixo::catalog::testing {

inline constexpr char kCatalogDir[] = ZELJIXO_CATALOG_DIR;

struct LibraryCase {
    const char* name;
    int group;
    const char* language;
    const char* held;  // the numbers it must hold, header included
};

inline constexpr LibraryCase kLibraries[] = {
    {"lexaen", 91, "en", "0-99"},
    {"lexazt", 91, "zt", "0-99"},
    {"lexait", 91, "it", "0-78"},
    {"lexaja", 91, "ja", "0-78"},
    {"lexazh", 91, "zh", "0-78"},
    {"lexaes", 91, "es", "0-57, 59-78"},
    {"lexako", 91, "ko",
     "0-4, 6-7, 9-39, 42-58, 60-61, 70, 72-77, 80-81, 83-86, 88-91, 93-98"},
    {"lexben", 92, "en", "0, 8-11, 16-20, 22-133"},
    {"lexbit", 92, "it",
     "0, 8-11, 16-20, 22-24, 27, 29-39, 41-48, 50-54, 56-61, 63-73, 75-129, 131-133"},
    {"lexbzt", 92, "zt", "0, 8-11, 16-20, 22-24, 27, 29, 41, 50, 56, 63, 75-133"},
    {"lexbes", 92, "es", "0, 8-11, 16-20, 22-24, 27, 29, 41, 50, 56, 63, 75-129, 131-133"},
    {"lexbzh", 92, "zh", "0, 8-11, 16-20, 22-24, 27, 29, 41, 50, 56, 63, 75-129, 131-133"},
    {"lexbko", 92, "ko",
     "0, 8-11, 16-20, 22-23, 27, 29, 41, 50, 56, 63, 76-101, 107-129, 131-133"},
    {"lexbja", 92, "ja",
     "0, 8-11, 16-20, 22-23, 27, 29, 41, 50, 56, 76-83, 85-94, 96-101, 109-129, 131-133"},
    {"lexbfr", 92, "fr", "0"},
};

// Test names and messages show the library by its name.
inline void PrintTo(const LibraryCase& library, std::ostream* out) { *out << library.name; }

inline bool isEnglish(const LibraryCase& library) {
    return std::string_view(library.language) == "en";
}
inline const char* catalogName(const LibraryCase& library) {
    return library.group == 91 ? "qxmjixo" : "zelmjixo";
}
inline int highestNumber(const LibraryCase& library) { return library.group == 91 ? 99 : 133; }

// "0, 8-11, 22" -> 0 8 9 10 11 22
inline std::vector<std::int64_t> heldNumbers(const LibraryCase& library) {
    std::vector<std::int64_t> numbers;
    const char* cursor = library.held;
    while (*cursor) {
        char* end = nullptr;
        const long first = std::strtol(cursor, &end, 10);
        long last = first;
        if (*end == '-') last = std::strtol(end + 1, &end, 10);
        for (long number = first; number <= last; ++number) numbers.push_back(number);
        cursor = end;
        while (*cursor == ',' || *cursor == ' ') ++cursor;
    }
    return numbers;
}

// What the lookup wrote; text and signature start as the sentinels below.
struct Lookup {
    StatusCode status;
    const char16_t* text;
    const char* signature;
};
inline constexpr char16_t kTextNotWritten[] = u"(not written)";
inline constexpr char kSignatureNotWritten[] = "(not written)";

// Looks a number up through the form of lookupMessage that the library has:
// the English form with a signature output, the translated form without.
// The operation is taken from `operations`; `catalog` is what it is handed.
inline Lookup lookUpWith(const MessageCatalog& operations, MessageCatalog* catalog,
                         const LibraryCase& library, std::int64_t number) {
    Lookup result{0, kTextNotWritten, kSignatureNotWritten};
    if (isEnglish(library)) {
        auto lookup = reinterpret_cast<CatalogLookupEnglish>(operations.lookupMessage);
        result.status = lookup(catalog, number, &result.text, &result.signature);
    } else {
        auto lookup = reinterpret_cast<CatalogLookupTranslated>(operations.lookupMessage);
        result.status = lookup(catalog, number, &result.text);
    }
    return result;
}
inline Lookup lookUp(MessageCatalog* catalog, const LibraryCase& library, std::int64_t number) {
    return lookUpWith(*catalog, catalog, library, number);
}

// A built catalog library, opened the way the kernel opens it. Loaded with
// RTLD_GLOBAL, the harsher way: an internal symbol that leaked out of one
// library would then be bound by the others.
class CatalogLibrary {
public:
    explicit CatalogLibrary(const std::string& name)
        : name_(name), handle_(dlopen(path().c_str(), RTLD_NOW | RTLD_GLOBAL)) {}
    ~CatalogLibrary() {
        if (handle_) dlclose(handle_);
    }
    CatalogLibrary(const CatalogLibrary&) = delete;
    CatalogLibrary& operator=(const CatalogLibrary&) = delete;

    std::string path() const { return std::string(kCatalogDir) + "/" + name_ + ".so"; }
    bool loaded() const { return handle_ != nullptr; }
    void* symbol(const char* symbolName) const { return dlsym(handle_, symbolName); }

    CatalogConstructor constructor() const {
        return reinterpret_cast<CatalogConstructor>(symbol(name_.c_str()));
    }
    CatalogExtent extent() const { return reinterpret_cast<CatalogExtent>(symbol("qxextent")); }
    CatalogBuildStamp buildStamp() const {
        return reinterpret_cast<CatalogBuildStamp>(symbol("qxbldrc1"));
    }

private:
    std::string name_;
    void* handle_;
};

// Each library is opened once for the whole test run.
inline CatalogLibrary& openLibrary(const std::string& name) {
    static std::map<std::string, std::unique_ptr<CatalogLibrary>> libraries;
    auto& library = libraries[name];
    if (!library) library = std::make_unique<CatalogLibrary>(name);
    return *library;
}

// The kernel services a catalog library uses: pool creation (recording what
// it was asked), pools whose memory is filled with a pattern (so that words
// the catalog must not write can be seen), and a context that records the
// statuses reported to it.
class FakeKernel {
public:
    static constexpr std::uint8_t kFillByte = 0xCD;

    struct Report {
        std::int64_t severity;
        std::int64_t status;
    };

    struct Pool {
        QxPool table{};
        FakeKernel* kernel = nullptr;
        bool destroyed = false;
        std::vector<std::unique_ptr<std::byte[]>> blocks;
    };

    FakeKernel() {
        kernel_.structSize = sizeof kernel_;
        kernel_.createPool = &createPool;
        context_.structSize = sizeof context_;
        context_.recordStatus = &recordStatus;
        all().push_back(this);
    }
    ~FakeKernel() { std::erase(all(), this); }
    FakeKernel(const FakeKernel&) = delete;
    FakeKernel& operator=(const FakeKernel&) = delete;

    QxKernel* kernel() { return &kernel_; }
    QxContext* context() { return &context_; }

    bool failPoolCreation = false;
    bool failAllocation = false;

    // What the library asked for.
    int poolsCreated = 0;
    std::vector<std::uint8_t> lastOptions;
    QxContext* lastContext = nullptr;
    std::string lastPoolName;
    std::vector<std::pair<std::uint64_t, std::uint32_t>> allocations;  // bytes, flags
    std::vector<Report> reports;

    int poolsDestroyed() const {
        int count = 0;
        for (const auto& pool : pools_) count += pool->destroyed ? 1 : 0;
        return count;
    }
    bool allPoolsDestroyed() const { return poolsDestroyed() == poolsCreated; }
    QxPool* lastPool() const { return pools_.empty() ? nullptr : &pools_.back()->table; }

private:
    static std::vector<FakeKernel*>& all() {
        static std::vector<FakeKernel*> kernels;
        return kernels;
    }
    static FakeKernel* owning(QxKernel* kernel) {
        for (FakeKernel* fake : all())
            if (&fake->kernel_ == kernel) return fake;
        return nullptr;
    }
    static FakeKernel* owning(QxContext* context) {
        for (FakeKernel* fake : all())
            if (&fake->context_ == context) return fake;
        return nullptr;
    }

    static QxPool* createPool(QxKernel* kernel, const std::uint64_t* options, QxContext* context,
                              const char* name) {
        FakeKernel* fake = owning(kernel);
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(options);
        fake->lastOptions.assign(bytes, bytes + 24);
        fake->lastContext = context;
        fake->lastPoolName = name;
        if (fake->failPoolCreation) return nullptr;
        ++fake->poolsCreated;
        auto pool = std::make_unique<Pool>();
        pool->table.structSize = sizeof pool->table;
        pool->table.destroy = &destroy;
        pool->table.allocate = &allocate;
        pool->kernel = fake;
        fake->pools_.push_back(std::move(pool));
        return &fake->pools_.back()->table;
    }

    static Pool* poolOf(QxPool* table) {
        for (FakeKernel* fake : all())
            for (const auto& pool : fake->pools_)
                if (&pool->table == table) return pool.get();
        return nullptr;
    }

    // Frees the pool's memory at once, so that a use after close is caught.
    static StatusCode destroy(QxPool* table) {
        Pool* pool = poolOf(table);
        pool->destroyed = true;
        pool->blocks.clear();
        return 0;
    }

    static void* allocate(QxPool* table, std::uint64_t bytes, std::uint32_t flags) {
        Pool* pool = poolOf(table);
        pool->kernel->allocations.emplace_back(bytes, flags);
        if (pool->kernel->failAllocation) return nullptr;
        auto block = std::make_unique<std::byte[]>(bytes);
        std::memset(block.get(), kFillByte, bytes);
        pool->blocks.push_back(std::move(block));
        return pool->blocks.back().get();
    }

    static StatusCode recordStatus(QxContext* context, std::int64_t severity, std::int64_t status,
                                   va_list) {
        owning(context)->reports.push_back({severity, status});
        return 0;
    }

    QxKernel kernel_{};
    QxContext context_{};
    std::vector<std::unique_ptr<Pool>> pools_;
};

}  // namespace zeljixo::catalog::testing
