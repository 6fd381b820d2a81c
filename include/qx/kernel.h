// The runtime kernel: one instance per process, reached through operation
// tables. Every table starts with its own size so that slots can be appended
// and a caller can test for a newer slot.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "qx/types.h"

extern "C" {

struct QxKernel;
struct QxContext;
struct QxPool;
struct QxTask;
struct QxClock;
struct QxLocaleService;
struct QxLoggingSystem;
struct OptionDef;
struct QxArgvSet;

// {message object, 0}: built on the caller's stack for formatString and
// formatMessage.
struct QxObjectBlock {
    void* messageObject;
    std::uint64_t reserved;
};

struct QxContext {
    std::uint64_t structSize;
    // Non-zero when the code has no text.
    StatusCode (*getMessageText)(QxContext* context, std::int64_t code, char16_t* buffer,
                                 std::int64_t capacity, std::int64_t* outLength, va_list args);
    // Records a status (and its formatted text) for the logging system to flush.
    StatusCode (*recordStatus)(QxContext* context, std::int64_t severity, std::int64_t status,
                               va_list args);
};

inline constexpr std::uint32_t kPoolZeroFill = 0x80000000u;

struct QxPool {
    std::uint64_t structSize;
    StatusCode (*destroy)(QxPool* pool);
    void* (*allocate)(QxPool* pool, std::uint64_t bytes, std::uint32_t flags);
    void (*free)(QxPool* pool, void* memory);
};

struct QxTask {
    std::uint64_t structSize;
    // Waits up to timeoutMs for the events; the program only uses it as a pause.
    StatusCode (*waitForEvents)(QxTask* task, void* events, std::int64_t count, std::int64_t flags,
                                std::uint8_t anyEvent, std::int32_t timeoutMs);
};

// The Windows SYSTEMTIME shape, holding the local time.
struct QxDateTimeRecord {
    std::uint16_t year;
    std::uint16_t month;
    std::uint16_t dayOfWeek;
    std::uint16_t day;
    std::uint16_t hour;
    std::uint16_t minute;
    std::uint16_t second;
    std::uint16_t millisecond;
};
static_assert(sizeof(QxDateTimeRecord) == 16);

struct QxClock {
    std::uint64_t structSize;
    // The record comes first, the clock second.
    void (*getDateTime)(QxDateTimeRecord* record, QxClock* clock);
};

struct QxSystemServices {
    std::uint64_t structSize;
    QxClock* clock;
    void* bootOptions;  // the 88-byte block the program hands over after the boot
};

// Filled by querySystemInfo; the program reads only the host and the user.
struct QxSystemInfo {
    std::uint8_t reserved0[32];
    const char16_t* localHost;
    std::int64_t localHostLength;
    std::uint8_t reserved48[96];
    const char16_t* userName;
    std::int64_t userNameLength;
    std::uint8_t reserved160[96];
};
static_assert(offsetof(QxSystemInfo, localHost) == 32);
static_assert(offsetof(QxSystemInfo, localHostLength) == 40);
static_assert(offsetof(QxSystemInfo, userName) == 144);
static_assert(offsetof(QxSystemInfo, userNameLength) == 152);
inline constexpr std::int32_t kSystemInfoIdentity = 16;
inline constexpr std::uint32_t kSystemInfoSelector = 0x11200000u;

// Named-value types and scopes.
inline constexpr std::int32_t kValueByteFlag = 0;  // a byte, passed by address, size 0
inline constexpr std::int32_t kValueText = 4;      // UTF-16 text, size in bytes, 0 = to its NUL
inline constexpr std::int32_t kValuePointer = 5;   // bytes (copied), or a handle's pointer (".HANDLE")
inline constexpr std::int32_t kScopeProcess = 1;
inline constexpr std::int32_t kScopeRequest = 4;

// Every module starts with this header.
struct QxModule {
    std::uint64_t structSize;
    void (*release)(QxModule* module);
};

// The task routine table entry of a TaskDesc.
using QxTaskRoutine = StatusCode (*)();

// 40 bytes: 32 zero bytes, then the address of a one-entry routine table.
struct TaskDesc {
    std::uint64_t reserved[4];
    const QxTaskRoutine* routines;
};
static_assert(sizeof(TaskDesc) == 40);
static_assert(offsetof(TaskDesc, routines) == 32);

struct QxApplication {
    std::uint64_t structSize;
    // Runs the task routine to its end; returns the routine's status.
    StatusCode (*startTask)(QxApplication* application, const TaskDesc* task);
    QxKernel* kernel;
    // The outcome of the run that the cradle reports: the status of the last
    // task, or a failure the main routine left here when it ended the run
    // before any task. 0 while all went well.
    StatusCode runStatus;
};

struct QxKernel {
    std::uint64_t structSize;

    StatusCode (*terminate)(QxKernel* kernel);
    // options: three 64-bit zero words.
    QxPool* (*createPool)(QxKernel* kernel, const std::uint64_t* options, QxContext* context,
                          const char* name);
    // Loads a module by name (no suffix) from the directories of QXPATH.
    QxModule* (*loadModule)(QxKernel* kernel, const char16_t* name, std::int64_t nameLength,
                            QxContext* context);
    QxTask* (*getCurrentTask)(QxKernel* kernel);
    // 0 when found. Type 5 writes into *(void**)value the kept pointer (a
    // handle) or the address of the kernel's copy of the bytes, and their
    // count into *size; type 4 copies the text with its NUL into value, *size
    // its capacity in bytes on entry and the text's byte count on return;
    // type 0 writes one byte.
    StatusCode (*getNamedValue)(QxKernel* kernel, const char16_t* name, std::int64_t nameLength,
                                std::int32_t type, void* value, std::int64_t* size);
    // A null value removes the name (whatever its type). Type 5 of a name
    // that ends in ".HANDLE" keeps the pointer value itself; of any other
    // name, a copy of the size bytes at value.
    StatusCode (*setNamedValue)(QxKernel* kernel, const char16_t* name, std::int64_t nameLength,
                                std::int32_t scope, std::int32_t type, const void* value,
                                std::int64_t size, std::int64_t reserved1, std::int64_t reserved2);
    // Takes no kernel.
    StatusCode (*querySystemInfo)(std::int32_t what, QxSystemInfo* info, std::uint32_t selector);
    StatusCode (*formatString)(QxKernel* kernel, const QxObjectBlock* object, const char16_t* format,
                               std::int64_t formatLength, char16_t* buffer, std::int64_t capacity,
                               std::int64_t* outLength, std::int64_t reserved, va_list args);
    StatusCode (*formatMessage)(QxKernel* kernel, const QxObjectBlock* object, std::int64_t code,
                                char16_t* buffer, std::int64_t capacity, std::int64_t* outLength,
                                va_list args);

    QxContext* taskContext;
    QxLocaleService* localeService;
    QxLoggingSystem* loggingSystem;
    void** defaultMessageObject;  // a cell, or null when the kernel has none
    QxTask* mainTask;
    QxSystemServices* systemServices;

    // Written by the program right after the boot.
    void* moduleHandle;
    std::int32_t bootWord;
    std::int64_t bootValue;

    // --- Appended for the runtime's own modules; the program never calls these.
    // Parses an argument vector against an option table and the kernel's own
    // options (see qx/cradle.h, qx/argv.h). The first entry, the program, is
    // not parsed; a null vector stands for the one the kernel was booted with.
    // The records come from the pool and live as long as it does.
    StatusCode (*parseArguments)(QxKernel* kernel, std::int64_t argumentCount,
                                 char** argumentVector, const OptionDef* optionTable,
                                 std::uint32_t optionCount, const char16_t* setName,
                                 QxPool* pool, QxArgvSet** result);
};

// The boot entry that the kernel library exports.
using QxBootEntry = QxKernel* (*)(std::int64_t argumentCount, char** argumentVector, char* text,
                                  std::int64_t* textLength);

// The entry that every module library exports: the kernel calls it from loadModule.
using QxModuleEntry = QxModule* (*)(QxKernel* kernel, QxContext* context);
inline constexpr char kModuleEntryName[] = "qxModuleCreate";

}  // extern "C"
