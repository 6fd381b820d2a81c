// The kernel instance: boot, the one-instance rule, the failure text, the
// members the program reads, the task and the system query.
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>

#include "runtime/kernel/test_support.h"

namespace {

using qxtest::BootedKernel;

TEST(KernelBoot, SecondBootWhileOneLivesFailsWithItsOwnText) {
    BootedKernel first;
    ASSERT_NE(first.get(), nullptr);

    char text[128];
    // The fill leaves no zero byte in the buffer, so the strlen check below holds only if the boot
    // wrote the terminator itself.
    std::memset(text, 'x', sizeof text);
    // Goes in as the capacity, 128, and comes back as the length of the text without its
    // terminator.
    std::int64_t length = sizeof text;
    char* argv[] = {const_cast<char*>("zeljixo"), nullptr};
    EXPECT_EQ(qxBoot(1, argv, text, &length), nullptr);
    ASSERT_GT(length, 0);
    EXPECT_EQ(std::strlen(text), static_cast<std::size_t>(length));
    EXPECT_EQ(std::string(text), "The runtime kernel is already started");
}

// The second round succeeds only if terminate cleared the live instance. The null text and length
// also show that a boot does not need a failure buffer.
TEST(KernelBoot, BootsAgainAfterTerminate) {
    for (int round = 0; round < 2; ++round) {
        char* argv[] = {const_cast<char*>("zeljixo"), nullptr};
        QxKernel* kernel = qxBoot(1, argv, nullptr, nullptr);
        ASSERT_NE(kernel, nullptr) << "round " << round;
        EXPECT_EQ(kernel->terminate(kernel), 0u);
    }
}

// The copy rule of the failure text: min(capacity, length + 1) bytes, the
// length that count less one; the text is 37 characters long.
TEST(KernelBoot, FailureTextFollowsTheCopyRule) {
    const std::string full = "The runtime kernel is already started";
    struct Case {
        std::int64_t capacity;
        std::int64_t length;
        bool terminated;
    };
    // Capacity 10 takes 10 characters but reports 9, and 37 takes the whole text yet reports 36,
    // because the rule counts the last byte as a terminator even when it is a character. From 38
    // on the terminator fits and the length stays 37. Capacity 0 reports 0, not -1.
    const Case cases[] = {
        {0, 0, false}, {1, 0, false}, {10, 9, false}, {37, 36, false}, {38, 37, true}, {200, 37, true},
    };
    BootedKernel live;
    for (const Case& c : cases) {
        char text[256];
        std::memset(text, '#', sizeof text);
        std::int64_t length = c.capacity;
        EXPECT_EQ(qxBoot(0, nullptr, text, &length), nullptr);
        EXPECT_EQ(length, c.length) << "capacity " << c.capacity;
        // 38 is the 37 characters plus the terminator, the most that is ever written. For capacity
        // 200 this gives 38, so the last check of the loop also shows that the rest of the buffer
        // is not padded.
        const auto copied = static_cast<std::size_t>(std::min<std::int64_t>(c.capacity, 38));
        // The compared part is cut at 37 characters, which keeps the terminator out of the string
        // and leaves it to its own check.
        EXPECT_EQ(std::string(text, std::min<std::size_t>(copied, full.size())), full.substr(0, copied))
            << "capacity " << c.capacity;
        if (c.terminated) {
            EXPECT_EQ(text[37], '\0');
        }
        EXPECT_EQ(text[copied], '#') << "a byte beyond the capacity was written, capacity " << c.capacity;
    }
}

TEST(KernelBoot, InstanceCarriesWhatTheProgramReads) {
    BootedKernel kernel;
    ASSERT_NE(kernel.get(), nullptr);
    EXPECT_EQ(kernel->structSize, sizeof(QxKernel));
    ASSERT_NE(kernel->taskContext, nullptr);
    EXPECT_NE(kernel->taskContext->getMessageText, nullptr);
    EXPECT_NE(kernel->taskContext->recordStatus, nullptr);
    ASSERT_NE(kernel->defaultMessageObject, nullptr);
    EXPECT_NE(*kernel->defaultMessageObject, nullptr) << "getKernelMessageText refuses an empty cell";
    ASSERT_NE(kernel->mainTask, nullptr);
    EXPECT_EQ(kernel->getCurrentTask(kernel.get()), kernel->mainTask);
    ASSERT_NE(kernel->systemServices, nullptr);
    EXPECT_EQ(kernel->systemServices->clock, qxrt::systemClock());
    EXPECT_EQ(kernel->systemServices->bootOptions, nullptr);
    EXPECT_NE(kernel->parseArguments, nullptr);

    // The program writes these right after the boot; they are plain fields.
    kernel->moduleHandle = &kernel;
    kernel->bootWord = 0;
    kernel->bootValue = 0;
    // These values stay set while the kernel closes at the end of the scope, so the shutdown has
    // to cope with them too.
    kernel->systemServices->bootOptions = &kernel;
}

TEST(KernelTask, WaitPausesForTheTimeOut) {
    BootedKernel kernel;
    QxTask* task = kernel->getCurrentTask(kernel.get());
    ASSERT_NE(task, nullptr);
    const auto start = std::chrono::steady_clock::now();
    // The last argument is the time-out in milliseconds. The lower bound is exact, while the upper
    // one is wide so that a busy machine does not fail the test.
    EXPECT_EQ(task->waitForEvents(task, nullptr, 0, 0, 1, 60), 0u);
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(60));
    EXPECT_LT(waited, std::chrono::seconds(5));

    const auto again = std::chrono::steady_clock::now();
    // A negative time-out returns at once and does not wait without end.
    EXPECT_EQ(task->waitForEvents(task, nullptr, 0, 0, 1, -1), 0u);
    EXPECT_LT(std::chrono::steady_clock::now() - again, std::chrono::milliseconds(50));
}

// Through the instance, as a module asks for one: a buffer that holds exactly
// the text and its terminator receives it whole; one unit less receives
// nothing and learns the room needed.
TEST(KernelNamedValues, ATextFitsABufferOfExactlyItsLengthAndTerminator) {
    BootedKernel kernel;
    const std::u16string_view name = u"OSENV.ZELGRIDPLUGINPATH";
    const auto nameLength = static_cast<std::int64_t>(name.size());
    // The size passed for the text is 0, yet nine characters are read back below, so the length of
    // a text value comes from its terminator.
    ASSERT_EQ(kernel->setNamedValue(kernel.get(), name.data(), nameLength, kScopeProcess, kValueText, u"/opt/jars",
                                    0, 0, 0),
              0u);
    // Sizes are in bytes: nine characters and a terminator make 10 units of 2 bytes, so 20 fits
    // exactly and 18 is one unit short.
    for (const std::int64_t capacity : {10 * 2, 9 * 2}) {
        char16_t out[10];
        std::fill(std::begin(out), std::end(out), u'#');
        std::int64_t size = capacity;
        const StatusCode status = kernel->getNamedValue(kernel.get(), name.data(), nameLength, kValueText, out, &size);
        if (capacity == 10 * 2) {
            EXPECT_EQ(status, 0u);
            EXPECT_EQ(std::u16string(out), u"/opt/jars");
            // On success the size leaves the terminator out, 18 bytes. On refusal it includes it,
            // 20 bytes, so the caller can allocate that amount and ask again.
            EXPECT_EQ(size, 9 * 2);
        } else {
            EXPECT_NE(status, 0u);
            EXPECT_EQ(size, 10 * 2) << "the room it needs";
            EXPECT_EQ(out[0], u'#');
        }
    }
}

std::string currentUser() {
    const passwd* entry = ::getpwuid(::geteuid());
    // An empty result means the user database has no entry for this user, and the identity test
    // then skips the comparison of names.
    return entry ? entry->pw_name : "";
}

std::string currentHost() {
    // The zero fill and the size of one less in the call keep the last byte zero, so the name ends
    // properly even if it was cut.
    char name[HOST_NAME_MAX + 1] = {};
    ::gethostname(name, sizeof name - 1);
    return name;
}

TEST(KernelSystemInfo, IdentityQueryFillsHostAndUserAtTheirOffsets) {
    BootedKernel kernel;
    unsigned char record[sizeof(QxSystemInfo)];
    // A known pattern in each byte shows afterwards which parts of the record the query wrote.
    std::memset(record, 0xAB, sizeof record);
    auto* info = reinterpret_cast<QxSystemInfo*>(record);
    ASSERT_EQ(kernel->querySystemInfo(kSystemInfoIdentity, info, kSystemInfoSelector), 0u);

    const char16_t* host;
    const char16_t* user;
    std::int64_t hostLength;
    std::int64_t userLength;
    // The fields are read by raw offset and not by name, so a change in the layout of the record
    // fails here even though the code would still compile.
    std::memcpy(&host, record + 32, 8);
    std::memcpy(&hostLength, record + 40, 8);
    std::memcpy(&user, record + 144, 8);
    std::memcpy(&userLength, record + 152, 8);
    ASSERT_NE(host, nullptr);
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(qxtest::narrow({host, static_cast<std::size_t>(hostLength)}), currentHost());
    if (!currentUser().empty()) {
        EXPECT_EQ(qxtest::narrow({user, static_cast<std::size_t>(userLength)}), currentUser());
    }
    // Holds even when the user has no database entry, so the identity must supply some name in
    // that case as well.
    EXPECT_GT(userLength, 0);
    EXPECT_EQ(host[hostLength], u'\0');
    EXPECT_EQ(user[userLength], u'\0');
    // Nothing but the two fields is written.
    EXPECT_EQ(record[0], 0xAB);
    // The host pointer and its length take bytes 32 to 47, so 48 is the first byte behind them.
    EXPECT_EQ(record[48], 0xAB);
    EXPECT_EQ(record[sizeof record - 1], 0xAB);
}

TEST(KernelSystemInfo, OtherQueriesAndNoRecordAreRefused) {
    BootedKernel kernel;
    QxSystemInfo info{};
    // Each of the two calls gets one value wrong and the other right, which shows that both are
    // checked. The null user name after them shows that a refusal wrote nothing there.
    EXPECT_NE(kernel->querySystemInfo(17, &info, kSystemInfoSelector), 0u);
    EXPECT_NE(kernel->querySystemInfo(kSystemInfoIdentity, &info, 0), 0u);
    EXPECT_EQ(info.userName, nullptr);
    EXPECT_NE(kernel->querySystemInfo(kSystemInfoIdentity, nullptr, kSystemInfoSelector), 0u);
}

TEST(KernelSystemInfo, NoKernelNoAnswer) {
    // The slot takes no kernel, so a copy of it kept past terminate must hold up.
    decltype(QxKernel::querySystemInfo) query = nullptr;
    {
        // The kernel ends with this inner scope, so the query below runs with no live instance.
        BootedKernel kernel;
        query = kernel->querySystemInfo;
    }
    QxSystemInfo info{};
    EXPECT_EQ(query(kSystemInfoIdentity, &info, kSystemInfoSelector), qx::kMissingObject);
}

}  // namespace

namespace {

TEST(KernelBootDeathTest, ACallWithAPointerThatIsNotTheKernel) {
    // In this style the child process starts the test program anew and runs only this test, so it
    // does not depend on threads the parent may have started.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    qxtest::BootedKernel kernel;
    // The copied slots still lead to the real functions, so the address is the only thing that can
    // give the copy away.
    QxKernel copy = *kernel.get();  // the same table at another address
    void* value = nullptr;
    std::int64_t size = 8;
    if (qxrt::isDebugKernel()) {
        EXPECT_DEATH(copy.getNamedValue(&copy, u"X", 1, kValuePointer, &value, &size), "not the live kernel");
    } else {
        EXPECT_EQ(copy.getNamedValue(&copy, u"X", 1, kValuePointer, &value, &size), qx::kMissingObject);
        EXPECT_EQ(copy.loadModule(&copy, u"qxecradl", 8, nullptr), nullptr);
        // The refusal matters for the cleanup too: the real kernel is still alive and is ended by
        // its holder when the scope closes.
        EXPECT_EQ(copy.terminate(&copy), qx::kMissingObject);
    }
}

}  // namespace
