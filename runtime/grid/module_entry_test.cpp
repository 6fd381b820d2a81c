// The built qxegrid.so as the grid job service gets it: loaded by name
// through a booted kernel from the runnable tree. Which grid definition it
// reads depends on the kernel's command line.
#include <gtest/gtest.h>

#include "qx/grid.h"
#include "runtime/grid/test_support.h"
#include "runtime/kernel/kernel_parts.h"
#include "runtime/kernel/test_support.h"
#include "runtime/kernel/utf.h"

namespace {

using qxgridtest::ScratchDirectory;
using qxgridtest::writeFile;
using qxtest::BootedKernel;
using qxtest::ScopedEnv;

// Holds one loaded module for a test. The destructor's body runs before the members go, so the
// module is released while its kernel still exists.
class LoadedGridModule {
public:
    // A failure here is only recorded and does not end the test: grid() may be null afterwards, so
    // each test asserts on it before it calls serverInfo, which uses the table unchecked.
    explicit LoadedGridModule(std::vector<std::string> arguments) : kernel_(std::move(arguments)) {
        if (!kernel_.get()) return;
        // 7 is the length of the name in UTF-16 units, without the terminating zero.
        QxModule* module = kernel_->loadModule(kernel_.get(), u"qxegrid", 7, kernel_->taskContext);
        if (!module) ADD_FAILURE() << "qxegrid was not loaded";
        // The table is used as a QxGridModule below; a shorter one would have its later entries
        // read from beyond its end.
        if (module && module->structSize < sizeof(QxGridModule)) ADD_FAILURE() << "the table is too small";
        grid_ = reinterpret_cast<QxGridModule*>(module);
    }
    ~LoadedGridModule() {
        if (grid_) grid_->base.release(&grid_->base);
    }
    LoadedGridModule(const LoadedGridModule&) = delete;
    LoadedGridModule& operator=(const LoadedGridModule&) = delete;

    // getServerInfo and freeServerInfo as the program calls them; the
    // server's name as the module reports it.
    StatusCode serverInfo(const std::u16string& name, std::string& serverName) {
        QxGridServerInfo info{};
        info.size = sizeof info;
        const StatusCode status = grid_->getServerInfo(grid_, name.data(), static_cast<std::int64_t>(name.size()),
                                                       &info, kernel_->taskContext);
        // The name is copied out before freeServerInfo gets the structure. When the module reports
        // no text, serverName keeps what the caller had in it.
        if (info.serverText.text) {
            serverName = qxrt::utf16ToUtf8({info.serverText.text, static_cast<std::size_t>(info.serverText.length)});
        }
        // Called after a failed query too, and expected to succeed on what that query left in
        // info.
        EXPECT_EQ(grid_->freeServerInfo(grid_, &info, kernel_->taskContext), 0u);
        return status;
    }
    QxGridModule* grid() const { return grid_; }
    QxKernel* kernel() const { return kernel_.get(); }

private:
    // Declared before kernel_, so that the search path is set by the time the kernel boots.
    ScopedEnv path_{"QXPATH", ZELJIXO_EXT_DIR};
    BootedKernel kernel_;
    QxGridModule* grid_ = nullptr;
};

TEST(LoadedGridModule, WithoutMetaProfileServesTheDefaultLocalGrid) {
    LoadedGridModule loaded({"zeljixo", "-GRIDAPPSERVER", "ZelApp - Local Grid"});
    ASSERT_NE(loaded.grid(), nullptr);
    std::string name;
    EXPECT_EQ(loaded.serverInfo(u"ZelApp - Local Grid", name), 0u);
    EXPECT_EQ(name, "ZelApp - Local Grid");
}

// A named definition replaces the default one instead of adding to it.
TEST(LoadedGridModule, MetaProfileNamesTheDefinition) {
    ScratchDirectory scratch;
    const auto definition = scratch.path() / "site.xml";
    writeFile(definition,
              "<gridDefinition><applicationServer name='Site'><gridServer provider='local'/>"
              "</applicationServer></gridDefinition>");
    LoadedGridModule loaded({"zeljixo", "-GRIDWORK", "/tmp", "-METAPROFILE", definition.string()});
    ASSERT_NE(loaded.grid(), nullptr);
    std::string name;
    EXPECT_EQ(loaded.serverInfo(u"Site", name), 0u);
    EXPECT_EQ(name, "Site");
    // The default server is not in the named definition.
    EXPECT_EQ(loaded.serverInfo(u"ZelApp - Local Grid", name), qx::kGridServerUnknown);
    // Three queries' worth of setup is not needed: the good query must record nothing and the
    // unknown server exactly one status, hence a count of 1.
    const auto recorded = qxrt::takeRecordedStatuses(loaded.kernel()->taskContext);
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0].status, qxtest::widened(qx::kGridServerUnknown));
}

}  // namespace
